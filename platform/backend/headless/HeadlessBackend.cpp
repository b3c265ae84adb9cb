/*
 * Simulates a display in memory, with windows, clock and input all driven by the caller. The input
 * helpers mostly build events with At, which picks the target window and converts to its
 * coordinates, and Queue stores them until WaitEvent hands them out and advances the clock.
 * Drawing goes through LockSurface and PresentSurface, and the pixel readers look into the same
 * buffers. FWindows holds the windows and FZ their order, so both change together; FQueue and
 * FDelays are parallel and must stay equally long.
 */
#include "platform/backend/headless/HeadlessBackend.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

THeadlessBackend::THeadlessBackend(int ADisplayWidth, int ADisplayHeight)
    : FDisplayWidth(ADisplayWidth), FDisplayHeight(ADisplayHeight) {}

THeadlessBackend::TWindow* THeadlessBackend::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

const THeadlessBackend::TWindow* THeadlessBackend::Window(TWindowId AWindow) const {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TWindowId THeadlessBackend::CreateWindow(const TWindowParams& AParams) {
  TWindow W;
  W.Id = FNextId++;
  W.Caption = AParams.Caption;
  W.Bounds = AParams.Bounds;
  W.OnTaskbar = AParams.OnTaskbar;
  W.Maximized = AParams.Maximized;
  W.Owner = AParams.Owner;
  W.AppId = AParams.AppId;
  FWindows[W.Id] = W;
  // New windows go on top of the order, but Stack skips them until they are made visible.
  FZ.push_back(W.Id);
  return W.Id;
}

void THeadlessBackend::SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) {
  auto It = FWindows.find(AWindow);
  if (It == FWindows.end()) return;
  It->second.IconWidth = APixels.Width;
  // Zero here means the icon came before the first frame; the field's initial -1 means none came.
  It->second.IconAtPresent = It->second.PresentCount;
}

void THeadlessBackend::DestroyWindow(TWindowId AWindow) {
  FWindows.erase(AWindow);
  std::erase(FZ, AWindow);
}

void THeadlessBackend::SetWindowVisible(TWindowId AWindow, bool AVisible) {
  if (TWindow* W = Find(AWindow)) {
    W->Visible = AVisible;
    if (AVisible) {
      RaiseWindow(AWindow);
    } else {
      // A hidden window keeps no frame.
      W->Pixels.clear();
      // clear() alone would keep the capacity allocated.
      W->Pixels.shrink_to_fit();
    }
  }
}

void THeadlessBackend::RaiseWindow(TWindowId AWindow) {
  // Without this check an unknown id would be added to FZ.
  if (!Find(AWindow)) return;
  std::erase(FZ, AWindow);
  FZ.push_back(AWindow);
}

void THeadlessBackend::SetWindowBounds(TWindowId AWindow, const TRect& ABounds) {
  TWindow* W = Find(AWindow);
  if (!W || W->Bounds == ABounds) return;
  // The old pixels are set aside because a new width moves every row. The common top left part is
  // copied back: from 100x50 to 80x60, 80 columns of 50 rows survive and the last 10 rows are 0. A
  // window without pixels stays so until LockSurface.
  std::vector<std::uint32_t> LOld = std::move(W->Pixels);
  int LOldW = W->Bounds.Width(), LOldH = W->Bounds.Height();
  W->Bounds = ABounds;
  W->Pixels.clear();
  if (LOld.empty()) return;
  W->Pixels.assign(static_cast<std::size_t>(std::max(0, ABounds.Width()) * std::max(0, ABounds.Height())), 0);
  for (int Y = 0; Y < std::min(LOldH, ABounds.Height()); ++Y)
    for (int X = 0; X < std::min(LOldW, ABounds.Width()); ++X)
      W->Pixels[Y * ABounds.Width() + X] = LOld[Y * LOldW + X];
}

void THeadlessBackend::SetWindowCaption(TWindowId AWindow, const std::string& ACaption) {
  if (TWindow* W = Find(AWindow)) W->Caption = ACaption;
}

TWindowSurface THeadlessBackend::LockSurface(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W || !W->Visible) return {};
  const int LW = std::max(0, W->Bounds.Width()), LH = std::max(0, W->Bounds.Height());
  // Reallocated only when the size differs, so the last frame's content is still there for partial
  // repaints.
  if (W->Pixels.size() != static_cast<std::size_t>(LW) * LH) W->Pixels.assign(static_cast<std::size_t>(LW) * LH, 0);
  if (W->Pixels.empty()) return {};
  // The surface points into Pixels, so hiding, resizing or destroying the window makes it invalid.
  return {reinterpret_cast<std::uint8_t*>(W->Pixels.data()), LW, LH, LW * 4};
}

void THeadlessBackend::PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  ++W->PresentCount;
  W->LastPresent = ARects;
}

bool THeadlessBackend::WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) {
  // Only an endless wait on an empty queue asks OnIdle. A missing callback or a false answer
  // becomes Quit; after a true answer the queue is looked at again, and if still empty the call
  // returns false.
  if (FQueue.empty() && ATimeoutMs < 0) {
    if (!OnIdle || !OnIdle()) {
      ++FIdleQuits;
      AEvent = TBackendEvent{};
      AEvent.Kind = TEventKind::Quit;
      return true;
    }
  }
  if (FQueue.empty()) {
    // Nothing sleeps: a wait of 50 ms just adds 50 to the clock.
    if (ATimeoutMs > 0) FNow += static_cast<std::uint64_t>(ATimeoutMs);
    return false;
  }
  AEvent = FQueue.front();
  FQueue.pop_front();
  // The delay counts from the previous point on the clock, not from queueing: events with delays 1
  // and 20, taken in turn from time 0, are stamped 1 and 21.
  FNow += static_cast<std::uint64_t>(FDelays.front());
  FDelays.pop_front();
  AEvent.TimeMs = FNow;
  return true;
}

int THeadlessBackend::MessageBox(const std::string& ACaption, const std::string& AText, TMsgDlgType AType,
                                 TMsgDlgButtons AButtons) {
  int LAnswer = mrOk;
  // Tested first, so prepared answers stay in their queue while forms are shown.
  if (ShowMessageForms) {
    LAnswer = mrNone;
  } else if (!FAnswers.empty()) {
    LAnswer = FAnswers.front();
    FAnswers.pop_front();
  } else {
    // The order of this table decides which button counts as first: with Yes, No and Cancel
    // offered, the answer is mrYes. If none of these is offered, mrOk remains.
    static const std::pair<TMsgDlgBtn, int> Order[] = {{mbOK, mrOk},       {mbYes, mrYes},     {mbNo, mrNo},
                                                       {mbRetry, mrRetry}, {mbAbort, mrAbort}, {mbIgnore, mrIgnore},
                                                       {mbCancel, mrCancel}, {mbClose, mrClose}};
    for (auto [B, R] : Order)
      if (AButtons & B) {
        LAnswer = R;
        break;
      }
  }
  FBoxes.push_back({ACaption, AText, AType, AButtons, LAnswer});
  return LAnswer;
}

void THeadlessBackend::SetDisplaySize(int AWidth, int AHeight) {
  FDisplayWidth = AWidth;
  FDisplayHeight = AHeight;
  for (auto& [Id, W] : FWindows) {
    TBackendEvent E;
    E.Kind = TEventKind::WindowResized;
    E.Window = Id;
    E.Width = AWidth;
    E.Height = AHeight;
    // The bounds change before the event is queued, so a handler already finds the new size.
    SetWindowBounds(Id, {0, 0, AWidth, AHeight});
    Queue(E);
  }
}

std::vector<const THeadlessBackend::TWindow*> THeadlessBackend::Stack() const {
  std::vector<const TWindow*> L;
  for (TWindowId Id : FZ) {
    const TWindow* W = Window(Id);
    if (W && W->Visible) L.push_back(W);
  }
  return L;
}

const THeadlessBackend::TWindow* THeadlessBackend::TopmostAt(TPoint AScreen) const {
  auto L = Stack();
  // Stack runs bottom to top, so the search goes backwards to meet the uppermost window first.
  for (auto It = L.rbegin(); It != L.rend(); ++It)
    if ((*It)->Bounds.Contains(AScreen)) return *It;
  return nullptr;
}

TBackendEvent THeadlessBackend::At(TEventKind AKind, int X, int Y) {
  TBackendEvent E;
  E.Kind = AKind;
  // While a button is held, events go to the pressed window even when the pointer has left it, and
  // X or Y may then be negative. If that window was destroyed meanwhile, the one under the pointer
  // is used.
  const TWindow* W = FCapture ? Window(FCapture) : TopmostAt({X, Y});
  if (!W) W = TopmostAt({X, Y});
  if (W) {
    E.Window = W->Id;
    E.X = X - W->Bounds.Left;
    E.Y = Y - W->Bounds.Top;
  } else {
    E.X = X;
    E.Y = Y;
  }
  return E;
}

void THeadlessBackend::MouseDown(int X, int Y, TMouseButton AButton) {
  // Dropped first, so that a new press is aimed at the window under the pointer and not at an
  // earlier holder.
  FCapture = 0;
  TBackendEvent E = At(TEventKind::MouseDown, X, Y);
  E.Button = AButton;
  FCapture = E.Window;
  Queue(E);
}

void THeadlessBackend::MouseMove(int X, int Y) { Queue(At(TEventKind::MouseMove, X, Y)); }

void THeadlessBackend::MouseUp(int X, int Y, TMouseButton AButton) {
  // Built before the capture ends, so the release reaches the window that got the press.
  TBackendEvent E = At(TEventKind::MouseUp, X, Y);
  E.Button = AButton;
  FCapture = 0;
  Queue(E);
}

void THeadlessBackend::Tap(int X, int Y) {
  MouseDown(X, Y);
  MouseUp(X, Y);
}

void THeadlessBackend::DoubleClick(int X, int Y) {
  Tap(X, Y);
  FCapture = 0;
  // Built by hand because MouseDown sets no Shift flags.
  TBackendEvent E = At(TEventKind::MouseDown, X, Y);
  E.Shift = ssDouble | ssLeft;
  FCapture = E.Window;
  Queue(E);
  MouseUp(X, Y);
}

void THeadlessBackend::Drag(TPoint AFrom, TPoint ATo, int ASteps) {
  MouseDown(AFrom.X, AFrom.Y);
  // Multiplying before dividing makes the last step land exactly on the target: from 0 to 25 in 10
  // steps gives 2, 5, 7 and so on up to 25. With no steps there is only a press and a release.
  for (int I = 1; I <= ASteps; ++I)
    MouseMove(AFrom.X + (ATo.X - AFrom.X) * I / ASteps, AFrom.Y + (ATo.Y - AFrom.Y) * I / ASteps);
  MouseUp(ATo.X, ATo.Y);
}

void THeadlessBackend::Wheel(int X, int Y, float ADeltaX, float ADeltaY, TShiftState AShift) {
  TBackendEvent E = At(TEventKind::MouseWheel, X, Y);
  E.WheelX = ADeltaX;
  E.WheelY = ADeltaY;
  E.Shift = AShift;
  Queue(E);
}

void THeadlessBackend::Key(std::uint16_t AKey, TShiftState AShift) {
  TBackendEvent E;
  E.Kind = TEventKind::KeyDown;
  auto L = Stack();
  // Keys go to the uppermost visible window, or to 0 when there is none.
  E.Window = L.empty() ? 0 : L.back()->Id;
  E.Key = AKey;
  E.Shift = AShift;
  Queue(E);
  E.Kind = TEventKind::KeyUp;
  Queue(E);
}

void THeadlessBackend::Swipe(TPoint AFrom, TPoint ATo, int ASteps, int AStepMs, std::int64_t AFinger) {
  // Fingers set no capture, so without a held mouse button each event goes to the window under its
  // own point. Five steps of 16 ms take 1 + 80 + 1 = 82 ms of virtual time.
  auto LFinger = [&](TEventKind K, TPoint P, int ADelay) {
    TBackendEvent E = At(K, P.X, P.Y);
    E.FingerId = AFinger;
    Queue(E, ADelay);
  };
  LFinger(TEventKind::FingerDown, AFrom, 1);
  for (int I = 1; I <= ASteps; ++I)
    LFinger(TEventKind::FingerMove,
            {AFrom.X + (ATo.X - AFrom.X) * I / ASteps, AFrom.Y + (ATo.Y - AFrom.Y) * I / ASteps}, AStepMs);
  LFinger(TEventKind::FingerUp, ATo, 1);
}

TBackendEvent& THeadlessBackend::QueueAt(TEventKind AKind, TPoint P, int ADelayMs) {
  Queue(At(AKind, P.X, P.Y), ADelayMs);
  // The reference is good only until WaitEvent removes the event.
  return FQueue.back();
}

void THeadlessBackend::CloseWindow(TWindowId AWindow) {
  TBackendEvent E;
  E.Kind = TEventKind::WindowClose;
  E.Window = AWindow;
  Queue(E);
}

void THeadlessBackend::Quit() {
  TBackendEvent E;
  E.Kind = TEventKind::Quit;
  Queue(E);
}

std::uint32_t THeadlessBackend::WindowPixel(TWindowId AWindow, int X, int Y) const {
  const TWindow* W = Window(AWindow);
  if (!W || X < 0 || Y < 0 || X >= W->Bounds.Width() || Y >= W->Bounds.Height() || W->Pixels.empty()) return 0;
  return W->Pixels[Y * W->Bounds.Width() + X];
}

std::uint32_t THeadlessBackend::ScreenPixel(int X, int Y) const {
  const TWindow* W = TopmostAt({X, Y});
  if (!W) return 0xFF000000u;
  // Alpha is forced to opaque, not blended with windows below; a visible window not yet drawn
  // reads as black.
  return WindowPixel(W->Id, X - W->Bounds.Left, Y - W->Bounds.Top) | 0xFF000000u;
}

bool THeadlessBackend::SaveScreenPng(const std::string& APath) const {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_RGB24, FDisplayWidth, FDisplayHeight);
  unsigned char* D = cairo_image_surface_get_data(S);
  int LStride = cairo_image_surface_get_stride(S);
  for (int Y = 0; Y < FDisplayHeight; ++Y)
    for (int X = 0; X < FDisplayWidth; ++X) {
      std::uint32_t P = ScreenPixel(X, Y);
      // RGB24 also takes four bytes a pixel, the upper one unused, so a pixel is copied whole.
      std::memcpy(D + Y * LStride + X * 4, &P, 4);
    }
  // Cairo must be told that the pixels were changed without it.
  cairo_surface_mark_dirty(S);
  bool LOk = cairo_surface_write_to_png(S, APath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(S);
  return LOk;
}
