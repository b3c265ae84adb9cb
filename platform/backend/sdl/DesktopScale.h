#pragma once

// The factor the desktop asks for: GDK_SCALE when it holds a number, else
// Xft.dpi of the resource database text over 96, to the nearest quarter;
// 1 when neither says, within 1 to 8.
double DesktopScale(const char* AGdkScale, const char* AResources);
// The same for the X server DISPLAY names (its resource database).
double X11DesktopScale();
