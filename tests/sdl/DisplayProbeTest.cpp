// A display that accepts the connection and never answers.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/backend/sdl/DisplayProbe.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Exception.h"

namespace {

// Sets a variable for one test and puts the old value back.
class TEnvVar {
public:
  TEnvVar(const char* AName, const char* AValue) : FName(AName) {
    // The old value is copied, because the pointer getenv returns may not survive the setenv or
    // unsetenv that follows. The optional keeps a variable that was unset apart from one that was
    // empty.
    if (const char* L = std::getenv(AName)) FOld = L;
    // A null value removes the variable for the test.
    AValue ? setenv(AName, AValue, 1) : unsetenv(AName);
  }
  ~TEnvVar() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* FName;
  std::optional<std::string> FOld;
};

// A loopback port in the X11 range whose connections the kernel accepts
// and nobody ever reads: an X server that hangs.
class TSilentServer {
public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    // Display numbers run from 100 to 799. Starting at a place taken from the process id keeps
    // parallel runs apart, and the step wraps 799 back to 100, so 700 rounds try each number once.
    for (int N = 100 + getpid() % 700, I = 0; I < 700; ++I, N = 100 + (N - 99) % 700) {
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      A.sin_port = htons(std::uint16_t(6000 + N));
      // Listening is enough for the kernel to complete a client's connection. As accept is never
      // called, the client's first request stays unanswered.
      if (bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 && listen(FSocket, 8) == 0) {
        FDisplay = "127.0.0.1:" + std::to_string(N);
        return;
      }
    }
  }
  ~TSilentServer() { close(FSocket); }
  const std::string& Display() const { return FDisplay; }

private:
  int FSocket = -1;
  // Stays empty if no port could be taken, which the timeout test checks before it goes on.
  std::string FDisplay;
};

TEST(DisplayProbe, AServerThatNeverAnswersFailsInOneLineAfterTheTimeout) {
  TSilentServer LServer;
  ASSERT_FALSE(LServer.Display().empty());
  TEnvVar LDisplay("DISPLAY", LServer.Display().c_str());
  // With both variables unset, nothing in the environment steers the choice away from X11 and the
  // silent server.
  TEnvVar LDriver("SDL_VIDEODRIVER", nullptr);
  TEnvVar LWayland("WAYLAND_DISPLAY", nullptr);
  const auto LStart = std::chrono::steady_clock::now();
  try {
    CreateSdlBackend();
    ADD_FAILURE() << "a backend on a silent display";
  } catch (const EBackendError& E) {
    EXPECT_EQ(E.Message(), "No display: the X server at '" + LServer.Display() + "' did not answer within " +
                               std::to_string(DisplayProbeTimeoutMs / 1000) + " seconds");
  }
  const auto LTook = std::chrono::steady_clock::now() - LStart;
  // The lower bound proves that the probe really waited, and the upper one leaves three seconds
  // for the rest of the start.
  EXPECT_GE(LTook, std::chrono::milliseconds(DisplayProbeTimeoutMs));
  EXPECT_LT(LTook, std::chrono::milliseconds(DisplayProbeTimeoutMs + 3000));
}

TEST(DisplayProbe, LeavesOtherFailuresAndOtherWindowSystemsAlone) {
  TSilentServer LServer;
  TEnvVar LDisplay("DISPLAY", LServer.Display().c_str());
  {
    // SDL was told to use something else: X11 is never asked.
    TEnvVar LDriver("SDL_VIDEODRIVER", "dummy");
    // DISPLAY still names the silent server here, so asking it would run into the 100 ms timeout
    // and throw.
    EXPECT_NO_THROW(ProbeDisplay(100));
  }
  {
    TEnvVar LDriver("SDL_VIDEODRIVER", nullptr);
    TEnvVar LWayland("WAYLAND_DISPLAY", "wayland-quenlo-probe-test");
    EXPECT_NO_THROW(ProbeDisplay(100));
  }
  // Nothing listens there: refused at once, which SDL then reports itself.
  TEnvVar LDriver("SDL_VIDEODRIVER", nullptr);
  TEnvVar LWayland("WAYLAND_DISPLAY", nullptr);
  // Display 5999 means TCP port 6000 + 5999 = 11999.
  TEnvVar LNowhere("DISPLAY", "127.0.0.1:5999");
  const auto LStart = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(ProbeDisplay(4000));
  // The bound lies below the 4000 ms timeout, so passing it shows that the refusal ended the probe
  // and not the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - LStart, std::chrono::milliseconds(3000));
}

// A bus socket in a folder of the test's own: mute (connections wait in the
// backlog, unread) or one that answers the first request, as a bus does.
class TBusSocket {
public:
  TBusSocket(const std::string& APath, bool AAnswers) : FPath(APath) {
    FSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", APath.c_str());
    // A socket file left at this path would make bind fail.
    unlink(APath.c_str());
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(FSocket, 8) != 0) ADD_FAILURE() << APath;
    if (AAnswers)
      FServer = std::thread([this] {
        // The thread serves a single connection and then ends, so a second client of the same
        // object would get no answer.
        const int L = accept(FSocket, nullptr, nullptr);
        if (L < 0) return;
        char LAsk[16];
        [[maybe_unused]] ssize_t N = read(L, LAsk, sizeof LAsk);
        // The array includes the terminating zero, which the write leaves out.
        static const char KNo[] = "REJECTED EXTERNAL\r\n";
        N = write(L, KNo, sizeof KNo - 1);
        close(L);
      });
  }
  ~TBusSocket() {
    // The shutdown comes first because it wakes an accept that no client ever reached; without it
    // the join would hang. The descriptor is closed only after the join, when the thread can no
    // longer use it.
    shutdown(FSocket, SHUT_RDWR);
    if (FServer.joinable()) FServer.join();
    close(FSocket);
    unlink(FPath.c_str());
  }

private:
  std::string FPath;
  int FSocket = -1;
  std::thread FServer;
};

// Each case points the bus address at a mix of sockets. A mute one must be replaced by "disabled:"
// and reported in one line; in the other cases the variable and the output stay untouched.
TEST(SessionBusProbe, AMuteBusIsHiddenWithOneLineAndOthersAreLeftAlone) {
  char LFolder[] = "/tmp/quenlo-bus-XXXXXX";
  ASSERT_TRUE(mkdtemp(LFolder));
  const std::string LMute = std::string(LFolder) + "/mute", LTalks = std::string(LFolder) + "/talks";
  struct TCase {
    const char* Name;
    std::string Address;
    bool X11 = true;
    bool Hidden = false;
  };
  // In the escaped case %6d stands for the letter m, so the path decodes to the mute socket, yet
  // the probe is expected not to touch it.
  const TCase Cases[] = {
      {"mute", "unix:path=" + LMute, true, true},
      {"mute after one nobody listens on", "unix:path=" + std::string(LFolder) + "/nobody;unix:path=" + LMute, true, true},
      {"mute, with a guid", "unix:path=" + LMute + ",guid=0123456789abcdef0123456789abcdef", true, true},
      {"answers", "unix:path=" + LTalks},
      {"nobody listens", "unix:path=" + std::string(LFolder) + "/nobody"},
      {"a transport not probed", "tcp:host=127.0.0.1,port=9"},
      {"an escaped path, left to the library", "unix:path=" + std::string(LFolder) + "/%6dute"},
      {"mute, but Wayland comes first", "unix:path=" + LMute, false},
  };
  TEnvVar LDriver("SDL_VIDEODRIVER", nullptr);
  TEnvVar LDisplay("DISPLAY", ":98");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Both sockets are made anew for each case, since the talking one answers only once.
    TBusSocket LMuteBus(LMute, false), LTalkingBus(LTalks, true);
    TEnvVar LWayland("WAYLAND_DISPLAY", C.X11 ? nullptr : "wayland-quenlo-probe-test");
    // Leaving the loop body restores the variable, so a "disabled:" from one case does not reach
    // the next.
    TEnvVar LBus("DBUS_SESSION_BUS_ADDRESS", C.Address.c_str());
    std::ostringstream LOut;
    const auto LStart = std::chrono::steady_clock::now();
    EXPECT_EQ(C.Hidden, ProbeSessionBus(LOut, 300));
    const auto LTook = std::chrono::steady_clock::now() - LStart;
    const std::string LSaid = LOut.str();
    if (C.Hidden) {
      // The expected text starts at the mute entry. An earlier entry that nobody listens on is not
      // named, while a guid after the path is.
      EXPECT_STREQ("disabled:", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
      // The line names the address it waited for.
      EXPECT_EQ(0u, LSaid.find("quenlo: the session bus at '" + C.Address.substr(C.Address.find("unix:path=" + LMute)) +
                                     "' did not answer within "));
      EXPECT_EQ(1, std::count(LSaid.begin(), LSaid.end(), '\n'));
      // Slightly under the 300 ms timeout, to allow for timer rounding.
      EXPECT_GE(LTook, std::chrono::milliseconds(290));
    } else {
      EXPECT_EQ(C.Address, std::getenv("DBUS_SESSION_BUS_ADDRESS"));
      EXPECT_EQ("", LSaid);
      EXPECT_LT(LTook, std::chrono::milliseconds(250));
    }
  }
  // This can succeed because the socket destructors have already unlinked their files; rmdir
  // removes only empty folders.
  rmdir(LFolder);
}

}  // namespace
