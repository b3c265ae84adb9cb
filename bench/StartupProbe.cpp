// The hub's kind of content drawn directly with Cairo and Pango into an SDL
// window surface: a dark ground, a header, three group titles and ten tiles
// with a caption strip and two lines each. Shows one frame, then waits until
// it is ended. A reference of bench/startup.sh.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

namespace {
// Rgb packs the channels as 0xRRGGBB; each byte is shifted out and divided by 255 because Cairo
// takes 0 to 1, so 0x1A1A1A gives 26 / 255, about 0.1, for each.
void Fill(cairo_t* C, double X, double Y, double W, double H, unsigned Rgb) {
  cairo_set_source_rgb(C, (Rgb >> 16 & 0xFF) / 255.0, (Rgb >> 8 & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0);
  cairo_rectangle(C, X, Y, W, H);
  cairo_fill(C);
}

// X, Y is the top left corner of the laid-out text, not its baseline.
void Text(cairo_t* C, double X, double Y, const char* AFamily, int APixels, const std::string& AText, unsigned Rgb) {
  PangoLayout* L = pango_cairo_create_layout(C);
  PangoFontDescription* F = pango_font_description_from_string(AFamily);
  pango_font_description_set_absolute_size(F, APixels * PANGO_SCALE);
  pango_layout_set_font_description(L, F);
  pango_layout_set_text(L, AText.c_str(), -1);
  cairo_set_source_rgb(C, (Rgb >> 16 & 0xFF) / 255.0, (Rgb >> 8 & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0);
  cairo_move_to(C, X, Y);
  pango_cairo_show_layout(C, L);
  pango_font_description_free(F);
  g_object_unref(L);
}
}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect R;
  if (SDL_GetDisplayUsableBounds(0, &R) != 0) return 1;
  SDL_Window* W = SDL_CreateWindow("probe", R.x, R.y, R.w, R.h, SDL_WINDOW_BORDERLESS);
  SDL_Surface* S = W ? SDL_GetWindowSurface(W) : nullptr;
  if (!S) return 1;
  // Cairo draws straight into the window surface's own memory, with S->pitch as the row stride, so
  // the present needs no copy first. RGB24 takes 32 bits a pixel.
  cairo_surface_t* T = cairo_image_surface_create_for_data(static_cast<unsigned char*>(S->pixels), CAIRO_FORMAT_RGB24,
                                                           S->w, S->h, S->pitch);
  cairo_t* C = cairo_create(T);
  Fill(C, 0, 0, S->w, S->h, 0x1A1A1A);
  Text(C, 120, 42, "Open Sans Light", 56, "Title", 0xFFFFFF);
  const int LGroupX[3] = {120, 710, 1060};
  const unsigned LFills[5] = {0xA0A0A0, 0xBFCDDB, 0xE3E3E3, 0x696969, 0xABABAB};
  const unsigned LStrips[4] = {0xB9D1EA, 0x000000, 0xD7E4F2, 0xABABAB};
  int LTile = 0;
  for (int G = 0; G < 3; ++G) {
    Text(C, LGroupX[G] + 10, 143 + 17, "Open Sans Light", 27, "Group Title: " + std::to_string(G + 1), 0xFFFFFF);
    const int LCount = G == 0 ? 3 : G == 1 ? 2 : 5;
    for (int I = 0; I < LCount; ++I, ++LTile) {
      // The first group fills a column of two before the next column, the others a row of three
      // before the next row: I = 2 of group 0 lands at 380, 225, I = 4 of group 2 at 1320, 475.
      const int X = LGroupX[G] + 10 + (G == 0 ? (I / 2) * 250 : (I % 3) * 250);
      const int Y = 225 + (G == 0 ? (I % 2) * 251 : (I / 3) * 250);
      Fill(C, X, Y, 240, 240, LFills[LTile % 5]);
      Fill(C, X, Y + 160, 240, 80, LStrips[LTile % 4]);
      Text(C, X + 4, Y + 170, "Open Sans", 15, "Item Title: " + std::to_string(I + 1), 0x000000);
      Text(C, X + 4, Y + 210, "Open Sans", 12, "Item subtitle: " + std::to_string(I + 1), 0x000000);
    }
  }
  // Cairo lets go of the pixels before SDL presents them.
  cairo_destroy(C);
  cairo_surface_destroy(T);
  if (SDL_UpdateWindowSurface(W) != 0) return 1;
  for (SDL_Event E; SDL_WaitEvent(&E);)
    if (E.type == SDL_QUIT) break;
  SDL_Quit();
  return 0;
}
