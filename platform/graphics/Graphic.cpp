/*
 * Holds a reference to a picture's Cairo surface, released when another surface replaces it or the
 * picture is destroyed.
 */
#include "platform/graphics/Graphic.h"

TGraphic::~TGraphic() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

int TGraphic::Width() const { return FSurface ? cairo_image_surface_get_width(FSurface) : 0; }

int TGraphic::Height() const { return FSurface ? cairo_image_surface_get_height(FSurface) : 0; }

void TGraphic::SetSurface(cairo_surface_t* ASurface) {
  // Without this, handing back the surface already held would release it and keep the pointer.
  if (ASurface == FSurface) return;
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = ASurface;
}
