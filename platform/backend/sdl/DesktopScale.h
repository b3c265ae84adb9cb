#pragma once

// The factor the desktop asks for: GDK_SCALE when it holds a number, else
// Xft.dpi of the resource database text over 96, to the nearest quarter;
// 1 when neither says, within 1 to 8.
double DesktopScale(const char* AGdkScale, const char* AResources);
// The same for the X server DISPLAY names (its resource database).
double X11DesktopScale();
// How much larger than Xcursor's own size the cursor is drawn. Xcursor
// already follows Xft.dpi, so only a scale beyond it counts, as GDK_SCALE
// gives; never below 1.
double CursorScale(const char* AGdkScale, const char* AResources);

struct _XDisplay;
// Makes the cursors of the display follow GDK_SCALE, unless XCURSOR_SIZE
// names a size; before the first cursor is made.
void ScaleCursors(_XDisplay* ADisplay);
