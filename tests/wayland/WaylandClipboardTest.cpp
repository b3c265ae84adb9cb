#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/backend/wayland/WaylandClipboard.h"
#include "tests/wayland/FakeCompositor.h"

namespace {

constexpr std::uint32_t KShiftMask = 1, KCtrlMask = 4;  // the us keymap's Shift and Control
const std::vector<std::string> KTextTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"};

// The program itself on the stand-in compositor, driven by its input; ended
// by close requests at the end of each test.
class TProgramOnFake {
public:
  explicit TProgramOnFake(const TFakeCompositor::TOptions& AOptions) {
    for (auto& [LName, LValue] : FSaved)
      if (const char* L = std::getenv(LName)) LValue = L;
    Compositor.emplace(AOptions);
    setenv("WAYLAND_DISPLAY", Compositor->Socket().c_str(), 1);
    std::packaged_task<int()> LTask([this] { return QuenloMain(CreateWaylandBackend, FErrors); });
    FExit = LTask.get_future();
    FThread = std::thread(std::move(LTask));
  }
  ~TProgramOnFake() {
    Stop();
    Compositor.reset();
    for (auto& [LName, LValue] : FSaved)
      if (LValue) setenv(LName, LValue->c_str(), 1); else unsetenv(LName);
  }
  TProgramOnFake(const TProgramOnFake&) = delete;
  TProgramOnFake& operator=(const TProgramOnFake&) = delete;

  bool Running() { return FExit.valid() && FExit.wait_for(std::chrono::seconds(0)) != std::future_status::ready; }
  // Waits up to 10 s for AHolds while the program runs.
  template <typename F>
  bool Until(F AHolds) {
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!AHolds()) {
      if (std::chrono::steady_clock::now() > LEnd || !Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The detail screen shows: a tap on a tile, then its caption in the newest window.
  bool OpenDetail() {
    if (!Until([&] { return Compositor->LastFrame().Width > 0; })) return false;
    Compositor->SendPointerClick(840, 305);
    return Until([&] { return CaptionShows(); });
  }
  bool CaptionShows() {
    const TFakeCompositor::TFrame F = Compositor->LastFrame();
    if (F.Width == 0) return false;
    for (int Y = 45; Y < 115; ++Y)
      for (int X = 240; X < 640; ++X)
        if (F.At(X, Y) != 0xFF1A1A1Au) return true;
    return false;
  }
  // A key pressed and released with these modifier keys held.
  void Press(std::uint32_t AKey, std::initializer_list<std::uint32_t> AModifierKeys = {}) {
    std::uint32_t LMask = 0;
    for (std::uint32_t M : AModifierKeys) {
      Compositor->SendKey(M, true);
      LMask |= M == KEY_LEFTCTRL ? KCtrlMask : KShiftMask;
      Compositor->SendModifiers(LMask);
    }
    Compositor->SendKey(AKey, true);
    Compositor->SendKey(AKey, false);
    for (std::uint32_t M : AModifierKeys) Compositor->SendKey(M, false);
    if (LMask) Compositor->SendModifiers(0);
  }
  void CopyAll() {
    Press(KEY_A, {KEY_LEFTCTRL});
    Press(KEY_C, {KEY_LEFTCTRL});
  }
  // Ctrl+Home, then "Sed" selected and copied.
  // AHoldMs: how long the C key is held down, repeating.
  void CopyFirstWord(int AHoldMs = 0) {
    Press(KEY_HOME, {KEY_LEFTCTRL});
    for (int I = 0; I < 3; ++I) Press(KEY_RIGHT, {KEY_LEFTSHIFT});
    Compositor->SendKey(KEY_LEFTCTRL, true);
    Compositor->SendModifiers(KCtrlMask);
    Compositor->SendKey(KEY_C, true);
    if (AHoldMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AHoldMs));
    Compositor->SendKey(KEY_C, false);
    Compositor->SendKey(KEY_LEFTCTRL, false);
    Compositor->SendModifiers(0);
  }
  // What the current source writes for AType, or nullopt when the write does not end.
  std::optional<std::string> Paste(bool APrimary, const std::string& AType = KTextTypes[0]) {
    int LPipe[2];
    if (pipe2(LPipe, O_CLOEXEC) != 0) return std::nullopt;
    Compositor->SendSelection(APrimary, AType, LPipe[1]);
    std::optional<std::string> L = ReadToEnd(LPipe[0]);
    close(LPipe[0]);
    return L;
  }
  static std::optional<std::string> ReadToEnd(int AFd) {
    std::string L;
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd P = {AFd, POLLIN, 0};
      if (std::chrono::steady_clock::now() > LEnd || poll(&P, 1, 100) < 0) return std::nullopt;
      if (!P.revents) continue;
      char LBuffer[1024];
      const ssize_t N = read(AFd, LBuffer, sizeof LBuffer);
      if (N == 0) return L;
      if (N < 0) return std::nullopt;
      L.append(LBuffer, std::size_t(N));
    }
  }
  // Close requests until the program ends; 0 when it ended well.
  int Stop() {
    if (!FThread.joinable()) return FCode;
    for (int I = 0; I < 5 && Running(); ++I) {
      Compositor->SendClose();
      FExit.wait_for(std::chrono::seconds(2));
    }
    if (Running()) {
      ADD_FAILURE() << "the program still runs after its close requests";
      std::abort();  // its thread would outlive the compositor
    }
    FThread.join();
    FCode = FExit.get();
    return FCode;
  }
  std::string Errors() const { return FErrors.str(); }

  std::optional<TFakeCompositor> Compositor;

private:
  std::pair<const char*, std::optional<std::string>> FSaved[2] = {{"WAYLAND_DISPLAY", {}}, {"XDG_RUNTIME_DIR", {}}};
  std::ostringstream FErrors;
  std::future<int> FExit;
  std::thread FThread;
  int FCode = -1;
};

TFakeCompositor::TOptions Screen(bool ADataDevice, bool APrimary) {
  TFakeCompositor::TOptions O;
  O.RepeatDelayMs = 100;
  O.Width = 2000;
  O.Height = 1000;
  O.DataDevice = ADataDevice;
  O.PrimarySelection = APrimary;
  return O;
}

// Ctrl+C with nothing selected, then Ctrl+A, Ctrl+C: one clipboard source,
// owned with the C key's serial, whose every type is the memo's text with
// its CR LF line ends; the selection is the primary one too. A second copy
// of another selection replaces the first, whose source goes; its key's
// repeats offer nothing new.
TEST(WaylandClipboard, CopiesTheSelectionAndReplacesTheLastCopy) {
  TProgramOnFake P(Screen(true, true));
  TFakeCompositor& C = *P.Compositor;
  ASSERT_TRUE(P.OpenDetail()) << P.Errors();
  P.Press(KEY_C, {KEY_LEFTCTRL});
  P.CopyAll();
  ASSERT_TRUE(P.Until([&] { return !C.Selections(false).empty(); })) << "no copy";
  const std::uint32_t LSerial = C.LastPressSerial();
  ASSERT_TRUE(P.Until([&] { return !C.Selections(true).empty(); })) << "no primary selection";
  std::vector<TFakeCompositor::TSelection> L = C.Selections(false);
  ASSERT_EQ(1u, L.size()) << "Ctrl+C with nothing selected copied";
  EXPECT_EQ(KTextTypes, L[0].Types);
  EXPECT_EQ(LSerial, L[0].Serial) << "owned with the Ctrl+C press";
  for (const std::string& T : KTextTypes) EXPECT_EQ(DetailText(), P.Paste(false, T)) << T;
  EXPECT_EQ(KTextTypes, C.Selections(true).back().Types);
  EXPECT_EQ(DetailText(), P.Paste(true));

  // Ctrl+Home leaves nothing selected: its Ctrl+C keeps the clipboard as it was.
  P.Press(KEY_HOME, {KEY_LEFTCTRL});
  P.Press(KEY_C, {KEY_LEFTCTRL});
  P.CopyFirstWord(500);
  ASSERT_TRUE(P.Until([&] { return C.Selections(false).size() >= 2; })) << "no second copy";
  EXPECT_EQ("Sed", P.Paste(false));
  EXPECT_EQ("Sed", P.Paste(true));
  // Once this is handled, so are the repeats before it.
  const std::size_t LPrimaries = C.Selections(true).size();
  P.Press(KEY_RIGHT, {KEY_LEFTSHIFT});
  ASSERT_TRUE(P.Until([&] { return C.Selections(true).size() > LPrimaries; }));
  EXPECT_EQ("Sed ", P.Paste(true));
  EXPECT_EQ(2u, C.Selections(false).size()) << "the held key's repeats copied again";
  EXPECT_TRUE(P.Until([&] { return C.Counts().SourcesDestroyed[0] == 1; })) << "the replaced source stays";
  EXPECT_EQ(2, C.Counts().Sources[0]);
  EXPECT_EQ(0, P.Stop()) << P.Errors();
}

// A reader that takes only part of the text and one that closed its end at
// once: the program answers input all the while, and the first reader gets
// the whole text once it reads, though its source was replaced meanwhile.
TEST(WaylandClipboard, ASlowOrGoneReaderFreezesNothing) {
  TProgramOnFake P(Screen(true, false));
  TFakeCompositor& C = *P.Compositor;
  ASSERT_TRUE(P.OpenDetail()) << P.Errors();
  P.CopyAll();
  ASSERT_TRUE(P.Until([&] { return C.Selections(false).size() == 1; })) << "no copy";
  int LSlow[2], LGone[2];
  ASSERT_EQ(0, pipe2(LSlow, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(LGone, O_CLOEXEC));
  const int LCapacity = fcntl(LSlow[1], F_SETPIPE_SZ, 4096);
  ASSERT_GE(LCapacity, 4096);
  ASSERT_LT(std::size_t(LCapacity), DetailText().size()) << "the pipe must fill";
  close(LGone[0]);
  C.SendSelection(false, KTextTypes[0], LSlow[1]);
  C.SendSelection(false, KTextTypes[0], LGone[1]);

  P.CopyFirstWord();
  EXPECT_TRUE(P.Until([&] { return C.Selections(false).size() == 2; })) << "the program stopped answering";
  EXPECT_EQ("Sed", P.Paste(false));
  EXPECT_EQ(DetailText(), TProgramOnFake::ReadToEnd(LSlow[0]));
  close(LSlow[0]);
  EXPECT_TRUE(C.Selections(true).empty());
  EXPECT_EQ(0, P.Stop()) << P.Errors();
}

// A reader that takes part of the text, then nothing, is given up: its end
// is closed after a bounded time, and what it got is the text's start.
TEST(WaylandClipboard, AStalledReaderIsGivenUp) {
  TProgramOnFake P(Screen(true, false));
  TFakeCompositor& C = *P.Compositor;
  ASSERT_TRUE(P.OpenDetail()) << P.Errors();
  P.CopyAll();
  ASSERT_TRUE(P.Until([&] { return C.Selections(false).size() == 1; })) << "no copy";
  int LStalled[2];
  ASSERT_EQ(0, pipe2(LStalled, O_CLOEXEC));
  const int LCapacity = fcntl(LStalled[1], F_SETPIPE_SZ, 4096);
  ASSERT_LT(std::size_t(LCapacity), DetailText().size());
  const auto LStart = std::chrono::steady_clock::now();
  C.SendSelection(false, KTextTypes[0], LStalled[1]);
  pollfd LHangUp = {LStalled[0], POLLIN, 0};
  const auto LLimit = std::chrono::milliseconds(TWaylandClipboard::StalledWriteMs + 5000);
  while (!(LHangUp.revents & POLLHUP) && std::chrono::steady_clock::now() - LStart < LLimit)
    ASSERT_GE(poll(&LHangUp, 1, 100), 0);
  EXPECT_TRUE(LHangUp.revents & POLLHUP) << "the reader's pipe is still open";
  EXPECT_GE(std::chrono::steady_clock::now() - LStart, std::chrono::milliseconds(TWaylandClipboard::StalledWriteMs - 100));
  EXPECT_EQ(DetailText().substr(0, std::size_t(LCapacity)), TProgramOnFake::ReadToEnd(LStalled[0]));
  close(LStalled[0]);
  EXPECT_EQ(0, P.Stop()) << P.Errors();
}

// A compositor with no clipboard: copying is a no-op and the program runs on.
TEST(WaylandClipboard, NoClipboardOnTheCompositor) {
  TProgramOnFake P(Screen(false, false));
  TFakeCompositor& C = *P.Compositor;
  ASSERT_TRUE(P.OpenDetail()) << P.Errors();
  P.CopyAll();
  P.Compositor->SendClose();  // the detail screen goes: the keys before were handled
  EXPECT_TRUE(P.Until([&] { return !P.CaptionShows(); })) << "the program stopped answering";
  EXPECT_EQ(0, C.Counts().Sources[0] + C.Counts().Sources[1]);
  EXPECT_EQ(0, P.Stop()) << P.Errors();
}

}  // namespace
