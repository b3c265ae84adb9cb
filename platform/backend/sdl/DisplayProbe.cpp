#include "platform/backend/sdl/DisplayProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "platform/backend/SharedMemory.h"
#include "platform/backend/sdl/X11Ahead.h"
#include "platform/core/Exception.h"

namespace {

bool X11TriedFirst() {
  const char* LDisplay = std::getenv("DISPLAY");
  if (!LDisplay || !*LDisplay) return false;
  if (const char* LDriver = std::getenv("SDL_VIDEODRIVER")) return std::strncmp(LDriver, "x11", 3) == 0;
  return !std::getenv("WAYLAND_DISPLAY");
}

int WaitReadable(int AFd, int ATimeoutMs) {
  pollfd LWait{AFd, POLLIN, 0};
  const auto LDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    const auto LLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(LDeadline - std::chrono::steady_clock::now()).count();
    const int LReady = poll(&LWait, 1, int(LLeft > 0 ? LLeft : 0));
    if (LReady >= 0 || errno != EINTR) return LReady;
  }
}

// Connecting to a "unix:" bus address: the descriptor, or why there is none.
constexpr int KNotThere = -1, KNotProbed = -2, KQueueFull = -3;
int ConnectUnixAddress(const std::string& AEntry) {
  std::string LPath;
  bool LAbstract = false;
  for (std::size_t LAt = 5; LAt < AEntry.size();) {
    const std::size_t LEnd = std::min(AEntry.find(',', LAt), AEntry.size());
    const std::string LPair = AEntry.substr(LAt, LEnd - LAt);
    if (LPair.rfind("path=", 0) == 0) LPath = LPair.substr(5);
    if (LPair.rfind("abstract=", 0) == 0) {
      LPath = LPair.substr(9);
      LAbstract = true;
    }
    LAt = LEnd + 1;
  }
  sockaddr_un LAddress{};
  LAddress.sun_family = AF_UNIX;
  // Escaped characters (%xx) are rare in bus paths: such an address is left to the library.
  if (LPath.empty() || LPath.find('%') != std::string::npos || LPath.size() + 1 >= sizeof LAddress.sun_path)
    return KNotProbed;
  std::memcpy(LAddress.sun_path + (LAbstract ? 1 : 0), LPath.data(), LPath.size());
  const socklen_t LLength = socklen_t(offsetof(sockaddr_un, sun_path) + LPath.size() + (LAbstract ? 1 : 0));
  const int LFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (LFd < 0) return KNotProbed;
  if (connect(LFd, reinterpret_cast<sockaddr*>(&LAddress), LLength) != 0) {
    const int LError = errno;
    close(LFd);
    // A listener that takes no connections: the library's connect would wait for ever.
    return LError == EAGAIN ? KQueueFull : KNotThere;
  }
  return LFd;
}

// The resource database, as Xlib's XResourceManagerString reads it: the
// first screen's root property.
bool ReadResources(xcb_connection_t* C, xcb_window_t ARoot, std::string& AResources) {
  xcb_get_property_reply_t* R = xcb_get_property_reply(
      C, xcb_get_property(C, 0, ARoot, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 100000000), nullptr);
  const bool L = R && R->type == XCB_ATOM_STRING && R->format == 8;
  if (L) AResources.assign(static_cast<const char*>(xcb_get_property_value(R)), xcb_get_property_value_length(R));
  std::free(R);
  return L;
}

std::vector<std::uint32_t> ReadCardinals(xcb_connection_t* C, xcb_window_t ARoot, xcb_atom_t AProperty,
                                         xcb_atom_t AType, std::uint32_t AMax) {
  std::vector<std::uint32_t> L;
  if (!AProperty) return L;
  xcb_get_property_reply_t* R =
      xcb_get_property_reply(C, xcb_get_property(C, 0, ARoot, AProperty, AType, 0, AMax), nullptr);
  if (R && R->type == AType && R->format == 32) {
    const auto* P = static_cast<const std::uint32_t*>(xcb_get_property_value(R));
    L.assign(P, P + xcb_get_property_value_length(R) / 4);
  }
  std::free(R);
  return L;
}

// RandR's monitors (version 1.5), -1 when the server cannot tell. Two small
// requests, written here rather than bringing in a library for them.
int Monitors(xcb_connection_t* C, xcb_window_t ARoot) {
  static xcb_extension_t KRandr = {"RANDR", 0};
  const xcb_query_extension_reply_t* E = xcb_get_extension_data(C, &KRandr);
  if (!E || !E->present) return -1;
  auto LAsk = [&](std::uint8_t AMinor, const std::uint32_t (&ABody)[2]) -> std::uint8_t* {
    const xcb_protocol_request_t LRequest = {2, &KRandr, AMinor, 1};
    struct {
      std::uint8_t Major, Minor;
      std::uint16_t Length;
    } LHead{};
    // The library uses the two parts before the request's own.
    iovec LParts[4] = {{}, {}, {&LHead, sizeof LHead}, {const_cast<std::uint32_t*>(ABody), sizeof ABody}};
    xcb_generic_error_t* LError = nullptr;
    void* L = xcb_wait_for_reply(C, xcb_send_request(C, XCB_REQUEST_CHECKED, LParts + 2, &LRequest), &LError);
    std::free(LError);
    return static_cast<std::uint8_t*>(L);
  };
  // QueryVersion (0) of 1.5: the reply's major and minor at bytes 8 and 12;
  // GetMonitors (42) of the active ones: their count at byte 12.
  std::uint8_t* V = LAsk(0, {1, 5});
  const bool LNew = V && (*reinterpret_cast<std::uint32_t*>(V + 8) > 1 || *reinterpret_cast<std::uint32_t*>(V + 12) >= 5);
  std::free(V);
  if (!LNew) return -1;
  std::uint8_t* M = LAsk(42, {ARoot, 1});
  const int L = M ? int(*reinterpret_cast<std::uint32_t*>(M + 12)) : -1;
  std::free(M);
  return L;
}

// The size of the first window's frame as the backend will find it: a
// maximised window on the one monitor, less the window manager's panels.
// 0 where that cannot be told beforehand (several monitors, say).
std::size_t FirstFrameBytes(xcb_connection_t* C, const xcb_screen_t& AScreen) {
  if (Monitors(C, AScreen.root) != 1) return 0;
  xcb_atom_t LAtoms[3] = {};
  const char* const KNames[3] = {"_NET_SUPPORTING_WM_CHECK", "_NET_CURRENT_DESKTOP", "_NET_WORKAREA"};
  xcb_intern_atom_cookie_t LAsked[3];
  for (int I = 0; I < 3; ++I) LAsked[I] = xcb_intern_atom(C, 1, std::uint16_t(std::strlen(KNames[I])), KNames[I]);
  for (int I = 0; I < 3; ++I)
    if (xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, LAsked[I], nullptr)) {
      LAtoms[I] = R->atom;
      std::free(R);
    }
  int LWidth = AScreen.width_in_pixels, LHeight = AScreen.height_in_pixels;
  const std::vector<std::uint32_t> LManager = ReadCardinals(C, AScreen.root, LAtoms[0], XCB_ATOM_WINDOW, 1);
  const std::vector<std::uint32_t> LDesk = ReadCardinals(C, AScreen.root, LAtoms[1], XCB_ATOM_CARDINAL, 1);
  const std::uint32_t LIndex = LDesk.empty() ? 0 : LDesk[0];
  const std::vector<std::uint32_t> LArea =
      ReadCardinals(C, AScreen.root, LAtoms[2], XCB_ATOM_CARDINAL, 4 * (LIndex + 1));
  if (!LManager.empty() && LManager[0] && LArea.size() >= 4 * (std::size_t(LIndex) + 1)) {
    const std::uint32_t* P = &LArea[4 * std::size_t(LIndex)];
    const long LRight = std::min<long>(LWidth, long(P[0]) + long(P[2])), LBottom = std::min<long>(LHeight, long(P[1]) + long(P[3]));
    if (LRight > long(P[0]) && LBottom > long(P[1])) {
      LWidth = int(LRight - long(P[0]));
      LHeight = int(LBottom - long(P[1]));
    }
  }
  return std::size_t(LWidth) * std::size_t(LHeight) * 4;
}

// Closed once both the probe's thread is done with it and the start has let it go.
class TProbeConnection {
public:
  explicit TProbeConnection(xcb_connection_t* C) : FConnection(C), FHeld(!xcb_connection_has_error(C)) {}
  void Done() { End(FInUse); }
  void Release() { End(FHeld); }

private:
  void End(bool& AFlag) {
    const std::lock_guard LGuard(FLock);
    AFlag = false;
    if (!FInUse && !FHeld && FConnection) xcb_disconnect(std::exchange(FConnection, nullptr));
  }
  std::mutex FLock;
  xcb_connection_t* FConnection;
  bool FInUse = true, FHeld;
};

}  // namespace

bool ProbeSessionBus(std::ostream& AErrors, int ATimeoutMs) {
  if (!X11TriedFirst()) return false;
  const char* LAddresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!LAddresses || !*LAddresses) return false;
  const std::string LAll = LAddresses;
  // The library takes the first address it can connect to.
  for (std::size_t LAt = 0; LAt < LAll.size();) {
    const std::size_t LEnd = std::min(LAll.find(';', LAt), LAll.size());
    const std::string LEntry = LAll.substr(LAt, LEnd - LAt);
    LAt = LEnd + 1;
    if (LEntry.empty()) continue;
    if (LEntry.rfind("unix:", 0) != 0) return false;  // a transport not probed here
    const int LFd = ConnectUnixAddress(LEntry);
    if (LFd == KNotThere) continue;
    if (LFd == KNotProbed) return false;
    if (LFd >= 0) {
      // A bus answers an authentication request naming no mechanism at once.
      static const char KAsk[] = "\0AUTH\r\n";
      const bool LSent = send(LFd, KAsk, sizeof KAsk - 1, MSG_NOSIGNAL) == ssize_t(sizeof KAsk - 1);
      const int LReady = LSent ? WaitReadable(LFd, ATimeoutMs) : -1;
      close(LFd);
      if (LReady != 0) return false;
    }
    AErrors << "quenlo: the session bus at '" << LEntry << "' did not answer within " << ATimeoutMs / 1000
            << " seconds; going on without it\n";
    // Unset, the library would start a bus of its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return true;
  }
  return false;
}

TDisplayProbe ProbeDisplay(int ATimeoutMs) {
  if (!X11TriedFirst()) return {};
  // A thread rather than a child process: a fork of the whole process costs
  // more than the connection itself. One that never ends is left behind.
  struct TShared {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    TDisplayProbe Result;
  };
  auto LShared = std::make_shared<TShared>();
  try {
    std::thread([LShared] {
      TDisplayProbe L;
      const char* LName = std::getenv("DISPLAY");
      xcb_connection_t* C = xcb_connect(nullptr, nullptr);
      auto LConnection = std::make_shared<TProbeConnection>(C);
      const xcb_screen_t* LScreen = nullptr;
      if (!xcb_connection_has_error(C)) {
        L.Connected = true;
        LScreen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
        X11Ahead::Ask(C);
        if (LScreen) L.HasResources = ReadResources(C, LScreen->root, L.Resources);
        X11Ahead::Collect(C, LName);
        L.Hold = std::shared_ptr<void>(nullptr, [LConnection](void*) { LConnection->Release(); });
      }
      {
        const std::lock_guard LGuard(LShared->Lock);
        LShared->Result = std::move(L);
        LShared->Done = true;
        LShared->Ended.notify_one();
      }
      // Beside SDL's start, the memory of the first window's frame is made and touched.
#if defined(__SANITIZE_ADDRESS__)
      // Not under AddressSanitizer, whose allocator does not survive the fork SDL's start may take meanwhile.
      const std::size_t LFrame = 0;
#else
      const std::size_t LFrame = LScreen ? FirstFrameBytes(C, *LScreen) : 0;
#endif
      LConnection->Done();
      if (LFrame) TSharedMemory::MakeAhead(LFrame);
    }).detach();
  } catch (const std::system_error&) {
    return {};  // SDL connects unwatched
  }
  std::unique_lock LGuard(LShared->Lock);
  if (LShared->Ended.wait_for(LGuard, std::chrono::milliseconds(ATimeoutMs), [&] { return LShared->Done; }))
    return std::exchange(LShared->Result, {});
  throw EBackendError("No display: the X server at '" + std::string(std::getenv("DISPLAY")) + "' did not answer within " +
                      std::to_string(ATimeoutMs / 1000) + " seconds");
}
