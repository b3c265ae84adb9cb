#include "platform/backend/sdl/DisplayProbe.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>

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
      if (Display* LConnection = XOpenDisplay(nullptr)) {
        L.Connected = true;
        if (const char* R = XResourceManagerString(LConnection)) {
          L.HasResources = true;
          L.Resources = R;
        }
        XCloseDisplay(LConnection);
      }
      const std::lock_guard LGuard(LShared->Lock);
      LShared->Result = std::move(L);
      LShared->Done = true;
      LShared->Ended.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return {};  // SDL connects unwatched
  }
  std::unique_lock LGuard(LShared->Lock);
  if (LShared->Ended.wait_for(LGuard, std::chrono::milliseconds(ATimeoutMs), [&] { return LShared->Done; }))
    return LShared->Result;
  throw EBackendError("No display: the X server at '" + std::string(std::getenv("DISPLAY")) + "' did not answer within " +
                      std::to_string(ATimeoutMs / 1000) + " seconds");
}
