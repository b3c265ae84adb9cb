// The least an SDL program does to show a frame: one window, one fill, one
// present; then it waits until it is ended. The reference of bench/startup.sh.
#include <SDL.h>

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect R;
  if (SDL_GetDisplayUsableBounds(0, &R) != 0) return 1;
  SDL_Window* W = SDL_CreateWindow("bare", R.x, R.y, R.w, R.h, SDL_WINDOW_BORDERLESS);
  SDL_Surface* S = W ? SDL_GetWindowSurface(W) : nullptr;
  if (!S || SDL_FillRect(S, nullptr, SDL_MapRGB(S->format, 0xA0, 0xA0, 0xA0)) != 0 || SDL_UpdateWindowSurface(W) != 0)
    return 1;
  for (SDL_Event E; SDL_WaitEvent(&E);)
    if (E.type == SDL_QUIT) break;
  SDL_Quit();
  return 0;
}
