// Drives Xorg's inputtest input driver: one connection per device, opened at
// start and kept for the whole run (the driver takes one per device for the
// server's lifetime), commands read from stdin one a line:
//   down ID X Y | move ID X Y | up ID X Y       a touch point, screen pixels
//   swipe ID X0 Y0 X1 Y1 STEPS STEP_MS REST_MS  down, moves, a rest, up
//   pointer X Y | button N 1|0 | key KEYCODE 1|0
//   sleep MS | sync (answers "synced" once the server has taken it all)
// usage: inputtest_client --touch SOCKET [--pointer SOCKET] [--keyboard SOCKET] [--width W --height H]
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xf86-input-inputtest-protocol.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// XI 2.2's touch event types, as the driver takes them.
constexpr std::uint32_t TouchBegin = 18, TouchUpdate = 19, TouchEnd = 20;

bool WriteAll(int AFd, const void* AData, std::size_t ASize) {
  const auto* P = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t N = write(AFd, P, ASize);
    if (N <= 0) return false;
    P += N;
    ASize -= std::size_t(N);
  }
  return true;
}

bool ReadAll(int AFd, void* AData, std::size_t ASize) {
  auto* P = static_cast<char*>(AData);
  while (ASize > 0) {
    const ssize_t N = read(AFd, P, ASize);
    if (N <= 0) return false;
    P += N;
    ASize -= std::size_t(N);
  }
  return true;
}

// One device's connection, past the version handshake.
class TDevice {
public:
  bool Open(const std::string& APath) {
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un LAddress{};
    LAddress.sun_family = AF_UNIX;
    if (FFd < 0 || APath.size() >= sizeof LAddress.sun_path) return false;
    std::memcpy(LAddress.sun_path, APath.c_str(), APath.size() + 1);
    if (connect(FFd, reinterpret_cast<sockaddr*>(&LAddress), sizeof LAddress) != 0) return false;
    xf86ITEventClientVersion LVersion{};
    LVersion.header.length = sizeof LVersion;
    LVersion.header.type = XF86IT_EVENT_CLIENT_VERSION;
    LVersion.major = XF86IT_PROTOCOL_VERSION_MAJOR;
    LVersion.minor = XF86IT_PROTOCOL_VERSION_MINOR;
    xf86ITResponseServerVersion LServer{};
    return WriteAll(FFd, &LVersion, sizeof LVersion) && ReadAll(FFd, &LServer, sizeof LServer) &&
           LServer.header.type == XF86IT_RESPONSE_SERVER_VERSION;
  }
  bool IsOpen() const { return FFd >= 0; }
  template <class T>
  bool Send(T& AEvent, xf86ITEventType AType) {
    AEvent.header.length = sizeof AEvent;
    AEvent.header.type = AType;
    return WriteAll(FFd, &AEvent, sizeof AEvent);
  }
  bool Sync() {
    xf86ITEventWaitForSync L{};
    xf86ITResponseSyncFinished R{};
    return Send(L, XF86IT_EVENT_WAIT_FOR_SYNC) && ReadAll(FFd, &R, sizeof R) &&
           R.header.type == XF86IT_RESPONSE_SYNC_FINISHED;
  }
  ~TDevice() {
    if (FFd >= 0) close(FFd);
  }

private:
  int FFd = -1;
};

void SetXY(xf86ITValuatorData& AData, double AX, double AY) {
  AData.mask[0] |= 0x3;
  AData.valuators[0] = AX;
  AData.valuators[1] = AY;
}

}  // namespace

int main(int AArgc, char** AArgv) {
  std::map<std::string, std::string> LArgs;
  for (int I = 1; I + 1 < AArgc; I += 2) LArgs[AArgv[I]] = AArgv[I + 1];
  // The driver's absolute axes span 0 to 0xffff over the screen.
  const double LWidth = LArgs.count("--width") ? std::stod(LArgs["--width"]) : 0;
  const double LHeight = LArgs.count("--height") ? std::stod(LArgs["--height"]) : 0;
  if (!LArgs.count("--touch") || LWidth <= 0 || LHeight <= 0) {
    std::cerr << "usage: inputtest_client --touch SOCKET [--pointer SOCKET] [--keyboard SOCKET] --width W --height H\n";
    return 2;
  }
  auto LToAxisX = [&](double X) { return (X + 0.5) * 65535.0 / LWidth; };
  auto LToAxisY = [&](double Y) { return (Y + 0.5) * 65535.0 / LHeight; };
  TDevice LTouch, LPointer, LKeyboard;
  for (auto [LName, LDevice] : {std::pair{"--touch", &LTouch}, {"--pointer", &LPointer}, {"--keyboard", &LKeyboard}})
    if (LArgs.count(LName) && !LDevice->Open(LArgs[LName])) {
      std::cerr << "inputtest_client: cannot connect to " << LArgs[LName] << ": " << std::strerror(errno) << "\n";
      return 1;
    }

  auto LTouchEvent = [&](std::uint32_t AType, std::uint32_t AId, double AX, double AY) {
    xf86ITEventTouch E{};
    E.touchid = AId;
    E.touch_type = AType;
    SetXY(E.valuators, LToAxisX(AX), LToAxisY(AY));
    return LTouch.Send(E, XF86IT_EVENT_TOUCH);
  };
  auto LSleep = [](int AMs) { std::this_thread::sleep_for(std::chrono::milliseconds(AMs)); };

  std::string LLine;
  int LNumber = 0;
  while (std::getline(std::cin, LLine)) {
    ++LNumber;
    std::istringstream L(LLine);
    std::string LCommand;
    if (!(L >> LCommand) || LCommand[0] == '#') continue;
    bool LOk = true;
    if (LCommand == "down" || LCommand == "move" || LCommand == "up") {
      std::uint32_t LId;
      double X, Y;
      LOk = bool(L >> LId >> X >> Y) &&
            LTouchEvent(LCommand == "down" ? TouchBegin : LCommand == "move" ? TouchUpdate : TouchEnd, LId, X, Y);
    } else if (LCommand == "swipe") {
      std::uint32_t LId;
      double X0, Y0, X1, Y1;
      int LSteps, LStepMs, LRestMs;
      LOk = bool(L >> LId >> X0 >> Y0 >> X1 >> Y1 >> LSteps >> LStepMs >> LRestMs) &&
            LTouchEvent(TouchBegin, LId, X0, Y0);
      for (int I = 1; LOk && I <= LSteps; ++I) {
        LSleep(LStepMs);
        LOk = LTouchEvent(TouchUpdate, LId, X0 + (X1 - X0) * I / LSteps, Y0 + (Y1 - Y0) * I / LSteps);
      }
      LSleep(LRestMs);
      LOk = LOk && LTouchEvent(TouchEnd, LId, X1, Y1);
    } else if (LCommand == "pointer" && LPointer.IsOpen()) {
      double X, Y;
      xf86ITEventMotion E{};
      E.is_absolute = 1;
      LOk = bool(L >> X >> Y);
      SetXY(E.valuators, LToAxisX(X), LToAxisY(Y));
      LOk = LOk && LPointer.Send(E, XF86IT_EVENT_MOTION);
    } else if (LCommand == "button" && LPointer.IsOpen()) {
      xf86ITEventButton E{};
      E.is_absolute = 1;
      LOk = bool(L >> E.button >> E.is_press) && LPointer.Send(E, XF86IT_EVENT_BUTTON);
    } else if (LCommand == "key" && LKeyboard.IsOpen()) {
      xf86ITEventKey E{};
      LOk = bool(L >> E.key_code >> E.is_press) && LKeyboard.Send(E, XF86IT_EVENT_KEY);
    } else if (LCommand == "sleep") {
      int LMs;
      LOk = bool(L >> LMs);
      if (LOk) LSleep(LMs);
    } else if (LCommand == "sync") {
      for (TDevice* D : {&LTouch, &LPointer, &LKeyboard})
        if (D->IsOpen()) LOk = LOk && D->Sync();
      std::cout << "synced" << std::endl;
    } else {
      LOk = false;
    }
    if (!LOk) {
      std::cerr << "inputtest_client: line " << LNumber << " failed: " << LLine << "\n";
      return 1;
    }
  }
  return 0;
}
