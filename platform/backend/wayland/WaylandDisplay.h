#pragma once
#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/MainContextPoll.h"

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;

// The monotonic clock in ms that events are stamped with.
std::uint64_t WaylandMonotonicMs();

// The connection to the compositor: the registry and the globals every
// window needs, the output, the quit signals, and the one poll that waits on
// the compositor, GLib and whoever else adds descriptors.
class TWaylandDisplay {
public:
  // As long as X11 waits for its server.
  static constexpr int ConnectTimeoutMs = 5000;

  TWaylandDisplay() = default;
  ~TWaylandDisplay() { Close(); }
  TWaylandDisplay(const TWaylandDisplay&) = delete;
  TWaylandDisplay& operator=(const TWaylandDisplay&) = delete;

  // Globals that are not the display's own: true when one was bound.
  std::function<bool(wl_registry*, std::uint32_t, const std::string&, std::uint32_t)> OnGlobal;
  // Descriptors of others to poll with the compositor's, and their service
  // after a poll in which they were there.
  std::function<void(std::vector<pollfd>&)> AddPollFds;
  std::function<void()> ServicePollFds;

  // Connects and waits for the globals' first events; throws EBackendError
  // with one line when no usable compositor answers.
  void Connect();
  // Sends quit signals to the poll; until Close.
  void CatchQuitSignals();
  // True once for each request to quit.
  bool TakeQuit();
  void Close();

  wl_display* Handle() const { return FDisplay; }
  wl_compositor* Compositor() const { return FCompositor; }
  wl_shm* Shm() const { return FShm; }
  xdg_wm_base* WmBase() const { return FWmBase; }
  // Both bound only where fractional scaling is chosen; else nullptr.
  wp_viewporter* Viewporter() const { return FViewporter; }
  wp_fractional_scale_manager_v1* FractionalManager() const { return FFractionalManager; }
  int OutputScale() const { return FScale; }
  int OutputWidth() const { return FOutputWidth; }
  int OutputHeight() const { return FOutputHeight; }

  bool Failed() const { return FFailed; }
  void Flush();
  // Dispatches what was read already; false once the connection failed.
  bool DispatchPending();
  // Dispatches what the compositor has sent so far, without waiting.
  void ReadWaiting();
  // Waits for the compositor's next events; false once the connection failed.
  bool DispatchBlocking();
  // Waits up to AWaitMs (-1: no limit) on the compositor, the quit signals,
  // GLib and the others' descriptors; dispatches what came. True when GLib
  // ran anything.
  bool Poll(int AWaitMs);

private:
  static void OnRegistryGlobal(void* AData, wl_registry* ARegistry, std::uint32_t AName, const char* AInterface,
                               std::uint32_t AVersion);
  static void OnRegistryRemove(void*, wl_registry*, std::uint32_t) {}
  static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t) {}
  static void OnOutputMode(void* AData, wl_output*, std::uint32_t AFlags, int32_t AWidth, int32_t AHeight, int32_t);
  static void OnOutputDone(void*, wl_output*) {}
  static void OnOutputScale(void* AData, wl_output*, int32_t AFactor);

  wl_display* FDisplay = nullptr;
  wl_registry* FRegistry = nullptr;
  wl_compositor* FCompositor = nullptr;
  wl_shm* FShm = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  wp_viewporter* FViewporter = nullptr;
  wp_fractional_scale_manager_v1* FFractionalManager = nullptr;
  wl_output* FOutput = nullptr;
  std::uint32_t FViewporterName = 0, FFractionalManagerName = 0;
  int FScale = 1;
  int FOutputWidth = 0, FOutputHeight = 0;

  int FSignalPipe[2] = {-1, -1};
  bool FCatching = false;
  std::vector<pollfd> FPollFds;
  TMainContextPoll FMainContext;
  bool FFailed = false;
};
