#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Types.h"

struct wl_display;
struct wl_resource;

// A compositor of just what the Wayland backend asks for, on its own socket
// and thread: shared-memory surfaces, xdg toplevels given one size, an
// output, a pointer and a keyboard, the clipboard, and at will the
// viewporter, the fractional scale, the primary selection and decorations.
// It answers every commit at once and writes down what it was sent.
class TFakeCompositor {
public:
  struct TOptions {
    bool Viewporter = false;
    bool FractionalScale = false;
    int OutputScale = 1;
    int Width = 800, Height = 600;   // the toplevel's size, logical
    std::uint32_t PreferredScale = 0;  // in 120ths, for each new fractional-scale object; 0: none
    int RepeatDelayMs = 600;
    bool DataDevice = true;            // the clipboard
    bool PrimarySelection = false;
    bool XdgDecoration = false;        // zxdg_decoration_manager_v1
    bool KdeDecoration = false;        // org_kde_kwin_server_decoration_manager
    bool ServerSide = false;           // answers every decoration request: the compositor draws them
    bool Touch = false;                // a touch screen on the seat
    bool PointerGestures = false;      // zwp_pointer_gestures_v1 3, for the touchpad's hold
    // Frame callbacks come on a steady clock of this period (a display's
    // refresh); 0: at each commit.
    int FrameIntervalMs = 0;
  };
  // What a client asked to own the clipboard or the primary selection with.
  struct TSelection {
    std::vector<std::string> Types;
    std::uint32_t Serial = 0;
  };
  struct TCommit {
    int BufferWidth = 0, BufferHeight = 0;
    int BufferScale = 1;
    bool Viewport = false;
    int DestinationWidth = -1, DestinationHeight = -1;
    std::vector<TRect> Damage;
    std::uint64_t AtUs = 0;  // when, on the steady clock
  };
  // The toplevel's last buffer, premultiplied ARGB a pixel.
  struct TFrame {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int AX, int AY) const {
      return AX >= 0 && AY >= 0 && AX < Width && AY < Height ? Pixels[std::size_t(AY) * Width + AX] : 0;
    }
  };
  struct TCounts {
    int ViewporterBinds = 0, FractionalBinds = 0, Viewports = 0, FractionalScales = 0;
    // Selection sources: [0] the clipboard's, [1] the primary selection's.
    int Sources[2] = {0, 0}, SourcesDestroyed[2] = {0, 0};
    // Decoration objects made through each protocol, asks for client-side ones, fullscreen requests.
    int XdgDecorations = 0, KdeDecorations = 0, ClientSideAsked = 0, Fullscreens = 0;
  };

  explicit TFakeCompositor(const TOptions& AOptions);
  ~TFakeCompositor();
  TFakeCompositor(const TFakeCompositor&) = delete;
  TFakeCompositor& operator=(const TFakeCompositor&) = delete;

  // For WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  const std::string& Socket() const { return FSocket; }
  const std::string& RuntimeDir() const { return FRuntimeDir; }

  // The toplevel's commits with a buffer, oldest first.
  std::vector<TCommit> Commits();
  // The newest toplevel's state sent again, unchanged: its serial; and the
  // serial of the latest configure that an ack and a commit applied.
  std::uint32_t ResendConfigure();
  std::uint32_t AppliedConfigure();
  TFrame LastFrame();
  TCounts Counts();
  // A new preferred scale for every fractional-scale object.
  void SendPreferredScale(std::uint32_t AScale120);
  // The pointer goes here on the newest toplevel (logical) and clicks the left button.
  void SendPointerClick(double AX, double AY);
  // A key (evdev code) goes down or up on the newest toplevel, which gets the keyboard first.
  void SendKey(std::uint32_t AKey, bool ADown);
  // The keyboard's modifier masks (depressed), as a compositor sends them with keys.
  void SendModifiers(std::uint32_t ADepressed);
  // The serial of the latest key or button press sent.
  std::uint32_t LastPressSerial();
  // A touch point on the newest toplevel (logical), each in a frame of its
  // own; a cancel takes back every touch.
  enum class TTouch { Down, Motion, Up, Cancel };
  void SendTouch(TTouch AKind, int AId, double AX, double AY);
  // The pointer on the newest toplevel: a touchpad's scroll of (ADX, ADY)
  // surface pixels (source finger) and, with AStop, its fingers lifting, in
  // one frame; a wheel's turn in 120ths of a notch (axis_value120), or whole
  // notches the old way (axis_discrete and 10 units a notch); a hold of fingers.
  void SendTouchpadScroll(double AX, double AY, double ADX, double ADY, bool AStop);
  void SendWheel(double AX, double AY, int AValue120);
  void SendHold(double AX, double AY, int AFingers);
  // Asks the toplevel to close, as a title bar's close button does.
  void SendClose();
  // Every selection set, oldest first; a replaced source is told it is cancelled.
  std::vector<TSelection> Selections(bool APrimary);
  // Asks the current source to write AType into AFd, which this then closes;
  // AFd is closed at once when nothing is selected.
  void SendSelection(bool APrimary, const std::string& AType, int AFd);

  // Server side only.
  struct TSurface;
  void Run(std::function<void()> ATask);
  void Record(wl_resource* ASurface, const TCommit& ACommit, TFrame AFrame);
  void AddToplevel(wl_resource* ASurface);
  void Forget(wl_resource* ASurface);
  void Count(int TCounts::*AField);
  void Applied(std::uint32_t ASerial);
  std::uint32_t FConfigureSerial = 0;
  struct TSource;
  void SetSelection(bool APrimary, TSource* ASource, std::uint32_t ASerial);
  void SourceMade(bool APrimary);
  void SourceGone(TSource* ASource);
  TSource* FCurrent[2] = {nullptr, nullptr};
  TOptions FOptions;
  wl_display* FDisplay = nullptr;
  std::vector<wl_resource*> FFractionalScales, FPointers, FKeyboards, FTouches, FHolds;
  std::vector<wl_resource*> FWaitingFrames;  // for the next tick of the frame clock
  void PointerTo(wl_resource* APointer, wl_resource* ASurface, double AX, double AY);
  std::vector<wl_resource*> FToplevelSurfaces;  // the newest, which input goes to, last
  wl_resource* FEnteredSurface = nullptr, *FFocusedSurface = nullptr;
  std::uint32_t FSerial = 1;

private:
  void Loop();

  TCounts FCounts;

  std::string FRuntimeDir, FSocket;
  std::mutex FLock;
  std::vector<TCommit> FCommits;
  std::vector<TSelection> FSelections[2];
  std::uint32_t FLastPressSerial = 0;
  std::uint32_t FAppliedConfigure = 0;
  std::map<wl_resource*, TFrame> FFrames;  // a toplevel surface's last
  std::vector<std::function<void()>> FTasks;
  bool FStop = false;
  std::thread FThread;
};
