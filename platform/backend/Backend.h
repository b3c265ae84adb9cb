#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

using TWindowId = std::uint32_t;  // 0: none

enum class TEventKind {
  None, MouseDown, MouseUp, MouseMove, MouseWheel, KeyDown, KeyUp,
  FingerDown, FingerUp, FingerMove, WindowResized, WindowExposed, WindowClose, Quit,
  // A touch the window system took back; a touchpad's scroll in pixels,
  // its fingers lifting, resting; the window system is ready for a frame;
  // the keyboard went to Window (0: to none of ours).
  FingerCancel, PixelScroll, ScrollStop, ScrollHold, FrameReady, KeyboardFocus
};

struct TBackendEvent {
  TEventKind Kind = TEventKind::None;
  TWindowId Window = 0;
  int X = 0, Y = 0;          // window coordinates (pointer, finger)
  TMouseButton Button = TMouseButton::mbLeft;
  float WheelX = 0, WheelY = 0;  // notches; positive: right, up
  float ScrollX = 0, ScrollY = 0;  // PixelScroll: device pixels the content moves; positive: right, down
  std::uint16_t Key = 0;     // virtual key code
  TShiftState Shift = 0;
  std::int64_t FingerId = 0;
  int Width = 0, Height = 0; // WindowResized
  std::uint64_t TimeMs = 0;
};

struct TWindowParams {
  std::string Caption;
  TRect Bounds;
  bool OnTaskbar = true;
  // Kept at the work area's size by the window system where it can.
  bool Maximized = false;
  // The window this one is owned by: kept above it, shown and hidden with it.
  TWindowId Owner = 0;
  // The window system's class (X11) or application id (Wayland).
  std::string AppId;
};

// A view of 32-bit premultiplied ARGB pixels (Cairo's ARGB32).
struct TPixelView {
  const std::uint8_t* Data = nullptr;
  int Width = 0, Height = 0, Stride = 0;
};

// A window's own pixels, which its form paints into.
struct TWindowSurface {
  std::uint8_t* Data = nullptr;
  int Width = 0, Height = 0, Stride = 0;
};

enum TMsgDlgBtn : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8, mbClose = 16, mbRetry = 32, mbAbort = 64, mbIgnore = 128 };
using TMsgDlgButtons = unsigned;
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Modal results, as the platform numbers them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8 };

// Where forms become windows and input comes from. Chosen at start-up;
// nothing above this folder knows which one runs.
class TBackend {
public:
  virtual ~TBackend() = default;
  virtual const char* Name() const = 0;
  // The display's usable area, where maximised windows go, in device pixels.
  virtual TRect WorkArea() = 0;
  // Device pixels per 96-dpi layout unit. Window bounds, surfaces and input
  // coordinates are in device pixels; forms convert.
  virtual double Scale() { return 1; }
  virtual TWindowId CreateWindow(const TWindowParams& AParams) = 0;
  virtual void DestroyWindow(TWindowId AWindow) = 0;
  virtual void SetWindowVisible(TWindowId AWindow, bool AVisible) = 0;
  virtual void RaiseWindow(TWindowId AWindow) = 0;
  virtual void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) = 0;
  virtual void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) = 0;
  // The picture the window system shows for the window (task bar, switcher).
  virtual void SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) { (void)AWindow; (void)APixels; }
  // The window's own pixels (premultiplied ARGB32, Cairo's format) at its
  // current size; the form paints straight into them. They keep the last
  // frame between presents. Empty while the window is hidden.
  virtual TWindowSurface LockSurface(TWindowId AWindow) = 0;
  // Shows these rectangles of the surface.
  virtual void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) = 0;
  // Asks for a FrameReady event when the window system wants the window's
  // next frame; false where it cannot tell, and animations then step every
  // 16 ms.
  virtual bool RequestFrame(TWindowId AWindow) { (void)AWindow; return false; }
  // Waits up to ATimeoutMs (-1: until something happens); false on timeout.
  virtual bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) = 0;
  virtual std::uint64_t NowMs() = 0;
  // A backend that answers message boxes itself (tests) returns a
  // TModalResult; mrNone lets the platform show its own message form.
  virtual int MessageBox(const std::string& ACaption, const std::string& AText, TMsgDlgType AType,
                         TMsgDlgButtons AButtons) {
    (void)ACaption; (void)AText; (void)AType; (void)AButtons;
    return mrNone;
  }
  // The same picture at several sizes, so the window system need not scale
  // one; a backend that takes only one gets the largest.
  virtual void SetWindowIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) {
    const TPixelView* LLargest = nullptr;
    for (const TPixelView& L : AImages)
      if (!LLargest || L.Width > LLargest->Width) LLargest = &L;
    if (LLargest) SetWindowIcon(AWindow, *LLargest);
  }
  // Offers text to other programs: the clipboard, or with APrimary the
  // selection a middle click pastes (X11).
  virtual void SetClipboardText(const std::string& AText, bool APrimary) { (void)AText; (void)APrimary; }
  // Whether WaitEvent runs GLib's default main context in its poll
  // (TMainContextPoll), which the accessibility bridge needs.
  virtual bool RunsMainContext() { return false; }
  // True once the window system went away; WaitEvent then gives Quit.
  virtual bool ConnectionLost() const { return false; }
};
