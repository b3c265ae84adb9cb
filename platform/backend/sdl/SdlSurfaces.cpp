#include "platform/backend/sdl/SdlSurfaces.h"

#include <SDL.h>

#include <utility>

#include "platform/backend/sdl/X11Frame.h"
#include "platform/backend/sdl/X11Session.h"

namespace {
// XRGB8888 shares ARGB8888's byte order; premultiplied opaque pixels are right as they are.
bool PaintsDirectly(const SDL_Surface* ASurface) {
  const Uint32 F = ASurface->format->format;
  return (F == SDL_PIXELFORMAT_ARGB8888 || F == SDL_PIXELFORMAT_RGB888) && !SDL_MUSTLOCK(ASurface);
}
}  // namespace

TWindowSurface TSdlSurfaces::Lock(TSdlWindow& AWindow) {
  TSdlWindow* W = &AWindow;
  // Waiting for its first frame to map with, a window is still hidden but painted.
  if (W->Gone || !W->Shown) return {};
  // On X11 the pixels are shared with the server, at the window's current size.
  if (TX11Session* X = X11(); X && W->XWindow && !X->NoFrames()) {
    int LWidth = 0, LHeight = 0;
    SDL_GetWindowSize(W->Handle, &LWidth, &LHeight);
    if (!W->Frame || W->Frame->Width() != LWidth || W->Frame->Height() != LHeight) {
      // The background may be the old frame's memory; the server lets it go with it.
      if (W->BackgroundSet) {
        XSetWindowBackgroundPixmap(X->Dpy(), W->XWindow, None);
        W->BackgroundSet = W->BackgroundLive = false;
      }
      W->Frame.reset();
      // Memory already touched on both sides of the connection: no page of it is new to either.
      if (!BorrowFrame || !BorrowFrame(*W, LWidth, LHeight)) {
        W->Frame = TX11Frame::Create(X->Dpy(), W->XWindow, LWidth, LHeight);
        X->SetNoFrames(!W->Frame);
      }
    }
    if (W->Frame) return {W->Frame->Data(), W->Frame->Width(), W->Frame->Height(), W->Frame->Stride()};
  }
  // Fetched every time: a resize invalidates the previous surface.
  SDL_Surface* S = SDL_GetWindowSurface(W->Handle);
  if (!S) return {};
  if (PaintsDirectly(S)) {
    W->Shadow = {};
    return {static_cast<std::uint8_t*>(S->pixels), S->w, S->h, S->pitch};
  }
  if (W->ShadowWidth != S->w || W->ShadowHeight != S->h) {
    W->Shadow.assign(std::size_t(S->w) * S->h, 0);
    W->ShadowWidth = S->w;
    W->ShadowHeight = S->h;
  }
  return {reinterpret_cast<std::uint8_t*>(W->Shadow.data()), S->w, S->h, S->w * 4};
}

void TSdlSurfaces::Present(TSdlWindow& AWindow, const std::vector<TRect>& ARects) {
  TSdlWindow* W = &AWindow;
  if (W->Gone) return;
  if (W->Frame) {
    if (W->MapPending) {
      const TPixelView LFrame{W->Frame->Data(), W->Frame->Width(), W->Frame->Height(), W->Frame->Stride()};
      Map(*W, &LFrame);
      if (W->BackgroundSet) return;  // the background is this frame
    }
    if (TX11Session* X = X11(); std::exchange(W->BackgroundDue, false) && X && !W->BackgroundSet) {
      bool LShared = false;
      if (Pixmap LPixmap = W->Frame->MakePixmap(LShared)) {
        XSetWindowBackgroundPixmap(X->Dpy(), W->XWindow, LPixmap);
        XFreePixmap(X->Dpy(), LPixmap);
        W->BackgroundSet = true;
        W->BackgroundLive = LShared;
      }
    }
    W->Frame->Put(ARects);
    return;
  }
  SDL_Surface* LTarget = SDL_GetWindowSurface(W->Handle);
  if (!LTarget) return;
  if (W->MapPending) {
    const TPixelView LFrame =
        PaintsDirectly(LTarget)
            ? TPixelView{static_cast<const std::uint8_t*>(LTarget->pixels), LTarget->w, LTarget->h, LTarget->pitch}
        : W->ShadowWidth == LTarget->w && W->ShadowHeight == LTarget->h
            ? TPixelView{reinterpret_cast<const std::uint8_t*>(W->Shadow.data()), W->ShadowWidth, W->ShadowHeight,
                         W->ShadowWidth * 4}
            : TPixelView{};
    Map(*W, &LFrame);
  }
  const TRect LLimit{0, 0, LTarget->w, LTarget->h};
  std::vector<SDL_Rect> LRects;
  LRects.reserve(ARects.size());
  for (const TRect& R : ARects) {
    const TRect C = R.Intersect(LLimit);
    if (!C.IsEmpty()) LRects.push_back({C.Left, C.Top, C.Width(), C.Height()});
  }
  if (LRects.empty()) return;
  if (!PaintsDirectly(LTarget)) {
    if (W->ShadowWidth != LTarget->w || W->ShadowHeight != LTarget->h) return;  // painted before a resize
    SDL_Surface* LSource = SDL_CreateRGBSurfaceWithFormatFrom(W->Shadow.data(), W->ShadowWidth, W->ShadowHeight, 32,
                                                              W->ShadowWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!LSource) return;
    SDL_SetSurfaceBlendMode(LSource, SDL_BLENDMODE_NONE);
    for (SDL_Rect R : LRects) {
      SDL_Rect LDstRect = R;
      SDL_BlitSurface(LSource, &R, LTarget, &LDstRect);
    }
    SDL_FreeSurface(LSource);
  }
  SDL_UpdateWindowSurfaceRects(W->Handle, LRects.data(), static_cast<int>(LRects.size()));
}
