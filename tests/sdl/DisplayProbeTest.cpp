// A display that accepts the connection and never answers.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/backend/sdl/DisplayProbe.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Exception.h"

namespace {

// Sets a variable for one test and puts the old value back.
class TEnvVar {
public:
  TEnvVar(const char* AName, const char* AValue) : FName(AName) {
    if (const char* L = std::getenv(AName)) FOld = L;
    AValue ? setenv(AName, AValue, 1) : unsetenv(AName);
  }
  ~TEnvVar() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
  const char* FName;
  std::optional<std::string> FOld;
};

// A loopback port in the X11 range whose connections the kernel accepts
// and nobody ever reads: an X server that hangs.
class TSilentServer {
public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    for (int N = 100 + getpid() % 700, I = 0; I < 700; ++I, N = 100 + (N - 99) % 700) {
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      A.sin_port = htons(std::uint16_t(6000 + N));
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
  std::string FDisplay;
};

TEST(DisplayProbe, AServerThatNeverAnswersFailsInOneLineAfterTheTimeout) {
  TSilentServer LServer;
  ASSERT_FALSE(LServer.Display().empty());
  TEnvVar LDisplay("DISPLAY", LServer.Display().c_str());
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
  EXPECT_GE(LTook, std::chrono::milliseconds(DisplayProbeTimeoutMs));
  EXPECT_LT(LTook, std::chrono::milliseconds(DisplayProbeTimeoutMs + 3000));
}

TEST(DisplayProbe, LeavesOtherFailuresAndOtherWindowSystemsAlone) {
  TSilentServer LServer;
  TEnvVar LDisplay("DISPLAY", LServer.Display().c_str());
  {
    // SDL was told to use something else: X11 is never asked.
    TEnvVar LDriver("SDL_VIDEODRIVER", "dummy");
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
  TEnvVar LNowhere("DISPLAY", "127.0.0.1:5999");
  const auto LStart = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(ProbeDisplay(4000));
  EXPECT_LT(std::chrono::steady_clock::now() - LStart, std::chrono::milliseconds(3000));
}

}  // namespace
