/*
 * These tests drive the SDL backend through its public calls and check the results with SDL's own
 * functions, normally on the dummy video driver. A fixture creates one backend for each test and
 * destroys it afterwards, which matters because a second live backend is refused. Input is
 * simulated by pushing raw events into SDL's queue and reading the translated ones from WaitEvent,
 * so most tests first drain what creating windows left there. Signals are sent for real, and have
 * to come out of the same WaitEvent as quit events.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/backend/sdl/KeyMap.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Exception.h"
#include "platform/core/Types.h"

namespace {

// Keycode and scancode are separate fields so that a case can pair them as a foreign or remapped
// layout would.
struct TKeyCase {
  SDL_Keycode Keycode;
  SDL_Scancode Scancode;
  std::uint16_t Expected;
};

// The keycode decides where it has a mapping: Escape reported from the Caps Lock position gives
// 27. Otherwise the scancode does, as for the Cyrillic letter and for Hangul, which has no keycode
// at all.
TEST(SdlKeyMap, MapsTheWholeKeyboard) {
  const TKeyCase KCases[] = {
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
      {SDLK_LALT, SDL_SCANCODE_LALT, 18},
      {SDLK_RALT, SDL_SCANCODE_RALT, 18},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_UP, SDL_SCANCODE_UP, 38},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_TAB, SDL_SCANCODE_TAB, 9},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
      {SDLK_END, SDL_SCANCODE_END, 35},
      {SDLK_HOME, SDL_SCANCODE_HOME, 36},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, 45},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {'Q', SDL_SCANCODE_Q, 'Q'},
      {SDLK_q, SDL_SCANCODE_A, 'Q'},  // AZERTY: the layout's letter, not the position
      {0x0444, SDL_SCANCODE_A, 'A'},  // Cyrillic ef: falls back to the position
      {SDLK_0, SDL_SCANCODE_0, '0'},
      {SDLK_9, SDL_SCANCODE_9, '9'},
      {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},  // AZERTY digit row
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 109},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 110},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
      {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_F13, SDL_SCANCODE_F13, 124},
      {SDLK_F24, SDL_SCANCODE_F24, 135},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
      {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 188},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 189},
      {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, 191},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
      {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
      {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220},
      {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 20},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 144},
      {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 145},
      {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 19},
      {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 44},
      {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 93},
      {SDLK_LGUI, SDL_SCANCODE_LGUI, 91},
      {SDLK_RGUI, SDL_SCANCODE_RGUI, 92},
      {SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK, 27},  // Caps Lock remapped to Esc
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
      {SDLK_UNKNOWN, SDL_SCANCODE_LANG1, vk::Kana},  // Hangul: a key without a keycode still counts
  };
  // Num Lock is held on for all the cases, because without it the keypad digits would turn into
  // navigation keys and not give 96 to 105.
  for (const TKeyCase& C : KCases)
    EXPECT_EQ(SdlKeyToVirtualKey(C.Keycode, C.Scancode, KMOD_NUM), C.Expected)
        << "keycode 0x" << std::hex << C.Keycode << " scancode " << std::dec << C.Scancode;
}

// With a null new action, sigaction only reports the current handler, so asking does not change
// it.
bool HandlerIs(int ASignal, void (*AHandler)(int)) {
  struct sigaction L {};
  sigaction(ASignal, nullptr, &L);
  return L.sa_handler == AHandler;
}

// Creation must fail with a message of a single line and leave both signal handlers at their
// defaults.
TEST(SdlBackendCreation, FailsWithOneLineWhenVideoCannotStart) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  try {
    CreateSdlBackend();
    ADD_FAILURE() << "expected EBackendError";
  } catch (const EBackendError& E) {
    const std::string LMessage = E.Message();
    // A search backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(LMessage.rfind("No display: cannot open a window (SDL: ", 0), 0u) << LMessage;
    EXPECT_EQ(LMessage.back(), ')');
    EXPECT_EQ(LMessage.find('\n'), std::string::npos);
  }
  // The fixture does not overwrite this variable, so the bad name would otherwise make the later
  // tests of this process fail.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_TRUE(HandlerIs(SIGTERM, SIG_DFL));
  EXPECT_TRUE(HandlerIs(SIGINT, SIG_DFL));
}

// Fills in the four values that these tests vary; the other parameters keep their defaults.
TWindowParams Params(const char* ACaption, const TRect& ABounds, bool AOnTaskbar, bool AMaximized = false) {
  TWindowParams L;
  L.Caption = ACaption;
  L.Bounds = ABounds;
  L.OnTaskbar = AOnTaskbar;
  L.Maximized = AMaximized;
  return L;
}

class SdlBackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already chosen in the environment. The tests that expect
    // a 1024 by 768 display rely on the dummy one.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    FBackend = CreateSdlBackend();
  }

  // Drops whatever creating and showing windows queued.
  void Drain() {
    TBackendEvent L;
    // The limit of 1000 events keeps a source that never runs dry from hanging the test.
    for (int I = 0; I < 1000 && FBackend->WaitEvent(L, 0); ++I) {
    }
  }

  // A wait of a second without an event is recorded as a failure, but the test goes on with the
  // event object as it is. ASSERT_TRUE cannot be used here because the function returns a value.
  TBackendEvent Next() {
    TBackendEvent L;
    EXPECT_TRUE(FBackend->WaitEvent(L, 1000));
    return L;
  }

  // Owned by the fixture, so it is gone before the next test creates its own.
  std::unique_ptr<TBackend> FBackend;
};

TEST_F(SdlBackendTest, OnlyOneAtATimeAndHandlersRestored) {
  EXPECT_THROW(CreateSdlBackend(), EBackendError);
  // The refused second creation must not have removed the handlers of the backend that is still
  // alive.
  EXPECT_FALSE(HandlerIs(SIGTERM, SIG_DFL));
  // Destroying the backend is what puts the default handlers back.
  FBackend.reset();
  EXPECT_TRUE(HandlerIs(SIGTERM, SIG_DFL));
  EXPECT_TRUE(HandlerIs(SIGINT, SIG_DFL));
}

TEST_F(SdlBackendTest, ClipboardAndPrimarySelectionHoldTheirOwnTexts) {
  // The second argument selects the primary selection when true. The line break with its carriage
  // return must come back unchanged.
  FBackend->SetClipboardText("Sed ut\r\nperspiciatis", false);
  FBackend->SetClipboardText("unde", true);
  char* L = SDL_GetClipboardText();
  EXPECT_STREQ(L, "Sed ut\r\nperspiciatis");
  // SDL hands out an allocated copy, which the caller has to free with SDL_free.
  SDL_free(L);
#if SDL_VERSION_ATLEAST(2, 26, 0)
  // The function for reading the primary selection exists only from SDL 2.26 on, hence the
  // condition around it.
  L = SDL_GetPrimarySelectionText();
  EXPECT_STREQ(L, "unde");
  SDL_free(L);
#endif
}

TEST_F(SdlBackendTest, WorkAreaIsTheDummyDisplay) {
  EXPECT_EQ(FBackend->WorkArea(), TRect::Bounds(0, 0, 1024, 768));
}

// Follows two windows from hidden creation through showing, painting, hiding and destruction, then
// checks how long WaitEvent blocks when nothing happens.
TEST_F(SdlBackendTest, WindowLifecycleAndIdleWait) {
  const TWindowId LMain = FBackend->CreateWindow(Params("GridForm", TRect::Bounds(0, 0, 640, 480), true));
  const TWindowId LOther = FBackend->CreateWindow(Params("DetailForm", TRect::Bounds(0, 0, 640, 480), false));
  ASSERT_NE(LMain, 0u);
  ASSERT_NE(LOther, LMain);
  // The backend's window id is also SDL's, which lets the test look behind the interface.
  SDL_Window* LHandle = SDL_GetWindowFromID(LOther);
  ASSERT_NE(LHandle, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_SKIP_TASKBAR);
  EXPECT_FALSE(SDL_GetWindowFlags(SDL_GetWindowFromID(LMain)) & SDL_WINDOW_SKIP_TASKBAR);
  // A new window stays hidden until it is asked to show.
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_HIDDEN);

  // A shown window appears with its first frame.
  FBackend->SetWindowVisible(LOther, true);
  // Asking to show the window only notes the wish: SDL still has it hidden. The surface can
  // already be locked, so the first frame can be painted before anything appears.
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_HIDDEN);
  FBackend->SetWindowCaption(LOther, "Über");
  EXPECT_STREQ(SDL_GetWindowTitle(LHandle), "Über");
  TWindowSurface LSurface = FBackend->LockSurface(LOther);
  ASSERT_NE(LSurface.Data, nullptr);
  EXPECT_EQ(LSurface.Width, 640);
  EXPECT_EQ(LSurface.Height, 480);
  FBackend->PresentSurface(LOther, {TRect::Bounds(0, 0, 640, 480)});
  // Presenting the first frame is what makes the window visible.
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_SHOWN);
  // One whose frame does not come appears before the next wait.
  FBackend->SetWindowVisible(LMain, true);
  TBackendEvent LIgnored;
  // The result does not matter. The call is made because entering a wait shows windows that were
  // asked for and never painted.
  FBackend->WaitEvent(LIgnored, 1);
  EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(LMain)) & SDL_WINDOW_SHOWN);
  FBackend->RaiseWindow(LOther);
  FBackend->SetWindowVisible(LOther, false);
  // Hiding takes effect at once, unlike showing.
  EXPECT_TRUE(SDL_GetWindowFlags(LHandle) & SDL_WINDOW_HIDDEN);
  EXPECT_EQ(FBackend->LockSurface(LOther).Data, nullptr);  // a hidden window is not painted
  FBackend->DestroyWindow(LOther);
  EXPECT_EQ(SDL_GetWindowFromID(LOther), nullptr);
  // Calls on a window that is gone are ignored.
  FBackend->RaiseWindow(LOther);
  EXPECT_EQ(FBackend->LockSurface(LOther).Data, nullptr);
  FBackend->PresentSurface(LOther, {TRect::Bounds(0, 0, 640, 480)});

  // Left-over window events would end the waits below early.
  Drain();
  TBackendEvent LEvent;
  // A timeout of 0 polls and returns at once.
  EXPECT_FALSE(FBackend->WaitEvent(LEvent, 0));
  const std::uint64_t LStart = FBackend->NowMs();
  EXPECT_FALSE(FBackend->WaitEvent(LEvent, 30));
  // An idle wait must last its full timeout and not return early without an event.
  EXPECT_GE(FBackend->NowMs() - LStart, 30u);
}

// Paints through the locked pointer and reads back through SDL's window surface, which shows that
// both are the same pixels with no copy to fall out of step.
TEST_F(SdlBackendTest, TheFormPaintsStraightIntoTheWindowSurface) {
  const TWindowId LWindow = FBackend->CreateWindow(Params("W", TRect::Bounds(0, 0, 100, 80), true));
  FBackend->SetWindowVisible(LWindow, true);
  TWindowSurface LLocked = FBackend->LockSurface(LWindow);
  SDL_Surface* LSurface = SDL_GetWindowSurface(SDL_GetWindowFromID(LWindow));
  ASSERT_NE(LSurface, nullptr);
  ASSERT_NE(LLocked.Data, nullptr);
  EXPECT_EQ(LLocked.Width, 100);
  EXPECT_EQ(LLocked.Height, 80);
  // Stride counts bytes, so it is added to the byte pointer before the cast to 32-bit pixels. The
  // rectangle at 10, 20 of size 5 covers columns 10 to 14 and rows 20 to 24.
  for (int Y = 0; Y < 80; ++Y)
    for (int X = 0; X < 100; ++X)
      reinterpret_cast<std::uint32_t*>(LLocked.Data + Y * LLocked.Stride)[X] =
          TRect::Bounds(10, 20, 5, 5).Contains(TPoint{X, Y}) ? 0xFF20A040u : 0xFF000000u;
  // Rectangles past the window are clipped away.
  FBackend->PresentSurface(LWindow, {TRect::Bounds(10, 20, 5, 5), TRect::Bounds(90, 70, 40, 40),
                                     TRect::Bounds(-5, -5, 3, 3)});
  // The surface is fetched again after the present, so the test does not rely on the earlier
  // pointer still being valid.
  LSurface = SDL_GetWindowSurface(SDL_GetWindowFromID(LWindow));
  // The pitch is in bytes and is divided by 4 to step in pixels. The mask drops the top byte,
  // which holds no colour.
  auto LPixel = [&](int X, int Y) {
    return static_cast<const std::uint32_t*>(LSurface->pixels)[Y * (LSurface->pitch / 4) + X] & 0xFFFFFF;
  };
  EXPECT_EQ(LPixel(10, 20), 0x20A040u);
  // The last pixel inside the rectangle; the next two checks look just past its right and left
  // edges.
  EXPECT_EQ(LPixel(14, 24), 0x20A040u);
  EXPECT_EQ(LPixel(15, 24), 0u);
  EXPECT_EQ(LPixel(9, 20), 0u);
  // The pixels stay between presents.
  EXPECT_EQ(FBackend->LockSurface(LWindow).Data, LLocked.Data);
  // Pixel 10 of row 20, read through the pointer from the first lock.
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(LLocked.Data + 20 * LLocked.Stride)[10] & 0xFFFFFF, 0x20A040u);
}

TEST_F(SdlBackendTest, SetWindowBoundsReportsTheNewSize) {
  const TWindowId LWindow = FBackend->CreateWindow(Params("W", TRect::Bounds(0, 0, 200, 100), true));
  FBackend->SetWindowVisible(LWindow, true);
  // Removes what creation queued, so the resize found below comes from the call under test.
  Drain();
  FBackend->SetWindowBounds(LWindow, TRect::Bounds(0, 0, 300, 150));
  TBackendEvent LEvent;
  bool LResized = false;
  // Other kinds of event are passed over. The loop ends at the first resize or once 100 ms bring
  // nothing.
  while (!LResized && FBackend->WaitEvent(LEvent, 100))
    if (LEvent.Kind == TEventKind::WindowResized) {
      LResized = true;
      EXPECT_EQ(LEvent.Window, LWindow);
      EXPECT_EQ(LEvent.Width, 300);
      EXPECT_EQ(LEvent.Height, 150);
    }
  // Without this the test would pass when no resize arrives, as the checks inside the loop would
  // never run.
  EXPECT_TRUE(LResized);
  // The surface follows the new size.
  TWindowSurface LLocked = FBackend->LockSurface(LWindow);
  ASSERT_NE(LLocked.Data, nullptr);
  EXPECT_EQ(LLocked.Width, 300);
  EXPECT_EQ(LLocked.Height, 150);
  // The bottom right pixel, column 299 of row 149, lies outside the old 200 by 100 area, so it can
  // be written and presented only if the buffer has grown.
  reinterpret_cast<std::uint32_t*>(LLocked.Data + 149 * LLocked.Stride)[299] = 0xFFFFFFFFu;
  FBackend->PresentSurface(LWindow, {TRect::Bounds(0, 0, 300, 150)});
  SDL_Surface* LSurface = SDL_GetWindowSurface(SDL_GetWindowFromID(LWindow));
  ASSERT_NE(LSurface, nullptr);
  EXPECT_EQ(LSurface->w, 300);
  EXPECT_EQ(static_cast<const std::uint32_t*>(LSurface->pixels)[149 * (LSurface->pitch / 4) + 299] & 0xFFFFFF,
            0xFFFFFFu);
}

// Make fills a raw SDL event for the given window, and Check inspects what the backend turned it
// into.
struct TTranslationCase {
  const char* Name;
  std::function<void(SDL_Event&, Uint32 AWindow)> Make;
  std::function<void(const TBackendEvent&, TWindowId AWindow)> Check;
};

// The window is 400 by 200, which the finger cases use to turn fractions into pixels. The cases
// run in order and share SDL's modifier state, so moving one can change what another sees.
TEST_F(SdlBackendTest, TranslatesEvents) {
  const TWindowId LWindow = FBackend->CreateWindow(Params("W", TRect::Bounds(0, 0, 400, 200), true));
  FBackend->SetWindowVisible(LWindow, true);
  const TTranslationCase KCases[] = {
      {"left button down with alt",
       [](SDL_Event& E, Uint32 W) {
         // SDL's mouse events carry no modifiers, so the Alt key has to be set in SDL's own
         // keyboard state.
         SDL_SetModState(KMOD_LALT);
         E.type = SDL_MOUSEBUTTONDOWN;
         E.button = {SDL_MOUSEBUTTONDOWN, 0, W, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 12, 34};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::MouseDown);
         EXPECT_EQ(A.Window, W);
         EXPECT_EQ(A.Button, TMouseButton::mbLeft);
         EXPECT_EQ(A.X, 12);
         EXPECT_EQ(A.Y, 34);
         // The button being pressed counts as held in its own press event.
         EXPECT_EQ(A.Shift, ssAlt | ssLeft);
       }},
      {"right button up, double click flag only on presses",
       [](SDL_Event& E, Uint32 W) {
         // Clears the Alt key that the case before left set; it would otherwise show up in Shift
         // here and in the mouse cases after this one.
         SDL_SetModState(KMOD_NONE);
         E.type = SDL_MOUSEBUTTONUP;
         // The click count is 2, yet the release must report neither a double click nor the button
         // just let go.
         E.button = {SDL_MOUSEBUTTONUP, 0, W, 0, SDL_BUTTON_RIGHT, SDL_RELEASED, 2, 0, 5, 6};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::MouseUp);
         EXPECT_EQ(A.Button, TMouseButton::mbRight);
         EXPECT_EQ(A.Shift, 0);
       }},
      {"double press",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_MOUSEBUTTONDOWN;
         E.button = {SDL_MOUSEBUTTONDOWN, 0, W, 0, SDL_BUTTON_MIDDLE, SDL_PRESSED, 2, 0, 5, 6};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Button, TMouseButton::mbMiddle);
         // A click count of 2 on a press adds the double flag to that of the button.
         EXPECT_EQ(A.Shift, ssMiddle | ssDouble);
       }},
      {"motion with buttons held",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_MOUSEMOTION;
         // Motion events carry a mask of the held buttons, from which the left and right flags are
         // taken.
         E.motion = {SDL_MOUSEMOTION, 0, W, 0, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 50, 60, 1, 1};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::MouseMove);
         EXPECT_EQ(A.X, 50);
         EXPECT_EQ(A.Y, 60);
         EXPECT_EQ(A.Shift, ssLeft | ssRight);
       }},
      {"wheel, precise amounts",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_MOUSEWHEEL;
         // The whole-number amounts are 0 and 1, the precise ones -0.5 and 1.25. The check expects
         // the precise pair, so fine scrolling is not lost.
         E.wheel = {SDL_MOUSEWHEEL, 0, W, 0, 0, 1, SDL_MOUSEWHEEL_NORMAL, -0.5f, 1.25f, 7, 8};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::MouseWheel);
         EXPECT_FLOAT_EQ(A.WheelX, -0.5f);
         EXPECT_FLOAT_EQ(A.WheelY, 1.25f);
         EXPECT_EQ(A.X, 7);
         EXPECT_EQ(A.Y, 8);
       }},
      {"wheel, flipped",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_MOUSEWHEEL;
         // A flipped wheel reports both axes reversed, so both signs are turned: 2 becomes -2 and
         // 3 becomes -3.
         E.wheel = {SDL_MOUSEWHEEL, 0, W, 0, 2, 3, SDL_MOUSEWHEEL_FLIPPED, 2.0f, 3.0f, 0, 0};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_FLOAT_EQ(A.WheelX, -2.0f);
         EXPECT_FLOAT_EQ(A.WheelY, -3.0f);
       }},
      {"key down with shift and control",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_KEYDOWN;
         E.key.windowID = W;
         E.key.state = SDL_PRESSED;
         // Key events bring their own modifiers. SDL's keyboard state is empty at this point, so
         // Shift and Control can only come from this field.
         E.key.keysym = {SDL_SCANCODE_A, SDLK_a, KMOD_RSHIFT | KMOD_LCTRL, 0};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::KeyDown);
         EXPECT_EQ(A.Window, W);
         EXPECT_EQ(A.Key, 'A');
         EXPECT_EQ(A.Shift, ssShift | ssCtrl);
       }},
      {"key up",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_KEYUP;
         E.key.windowID = W;
         E.key.keysym = {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::KeyUp);
         EXPECT_EQ(A.Key, 27);
         EXPECT_EQ(A.Shift, 0);
       }},
      {"finger down in window pixels",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_FINGERDOWN;
         // Finger positions are fractions of the window: 0.25 of 400 and 0.5 of 200 both give 100.
         E.tfinger = {SDL_FINGERDOWN, 0, 1, 42, 0.25f, 0.5f, 0, 0, 1.0f, W};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::FingerDown);
         EXPECT_EQ(A.Window, W);
         EXPECT_EQ(A.X, 100);
         EXPECT_EQ(A.Y, 100);
         EXPECT_EQ(A.FingerId, 42);
       }},
      {"finger motion",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_FINGERMOTION;
         // Here 0.5 of 400 gives 200 and 0.25 of 200 gives 50; the movement fields play no part in
         // the result.
         E.tfinger = {SDL_FINGERMOTION, 0, 1, 42, 0.5f, 0.25f, 0.1f, 0, 1.0f, W};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::FingerMove);
         EXPECT_EQ(A.X, 200);
         EXPECT_EQ(A.Y, 50);
       }},
      {"finger up",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_FINGERUP;
         E.tfinger = {SDL_FINGERUP, 0, 1, 43, 1.0f, 1.0f, 0, 0, 0, W};
       },
       [](const TBackendEvent& A, TWindowId) {
         EXPECT_EQ(A.Kind, TEventKind::FingerUp);
         EXPECT_EQ(A.FingerId, 43);
         // A fraction of 1.0 gives the full width of 400, one past the last column, so handlers
         // must accept a position on the far edge.
         EXPECT_EQ(A.X, 400);
       }},
      {"size changed",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_WINDOWEVENT;
         // The size travels in the two data fields. It is what must be reported, although the
         // window itself is still 400 by 200.
         E.window = {SDL_WINDOWEVENT, 0, W, SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0, 0, 640, 360};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::WindowResized);
         EXPECT_EQ(A.Window, W);
         EXPECT_EQ(A.Width, 640);
         EXPECT_EQ(A.Height, 360);
       }},
      {"exposed",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_WINDOWEVENT;
         E.window = {SDL_WINDOWEVENT, 0, W, SDL_WINDOWEVENT_EXPOSED, 0, 0, 0, 0, 0};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::WindowExposed);
         EXPECT_EQ(A.Window, W);
       }},
      {"close",
       [](SDL_Event& E, Uint32 W) {
         E.type = SDL_WINDOWEVENT;
         E.window = {SDL_WINDOWEVENT, 0, W, SDL_WINDOWEVENT_CLOSE, 0, 0, 0, 0, 0};
       },
       [](const TBackendEvent& A, TWindowId W) {
         EXPECT_EQ(A.Kind, TEventKind::WindowClose);
         EXPECT_EQ(A.Window, W);
       }},
      {"quit", [](SDL_Event& E, Uint32) { E.type = SDL_QUIT; },
       [](const TBackendEvent& A, TWindowId) { EXPECT_EQ(A.Kind, TEventKind::Quit); }},
  };
  for (const TTranslationCase& C : KCases) {
    SCOPED_TRACE(C.Name);
    // Events left by showing the window or by the case before would otherwise be taken for this
    // one's result.
    Drain();
    // Events we do not pass on come first and must be skipped.
    SDL_Event LSkipped{};
    LSkipped.type = SDL_MOUSEBUTTONDOWN;
    // SDL also makes mouse events out of touches and marks them with this device id. Passing them
    // on would report a tap twice, as a finger and as a mouse button.
    LSkipped.button = {SDL_MOUSEBUTTONDOWN, 0, LWindow, SDL_TOUCH_MOUSEID, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 1, 1};
    ASSERT_EQ(SDL_PushEvent(&LSkipped), 1);
    LSkipped = {};
    LSkipped.type = SDL_KEYDOWN;
    LSkipped.key.windowID = LWindow;
    // Neither code maps to a key, so the translation gives 0 and the event has to be dropped.
    LSkipped.key.keysym = {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, 0};  // no key at all
    ASSERT_EQ(SDL_PushEvent(&LSkipped), 1);
    SDL_Event LEvent{};
    C.Make(LEvent, LWindow);
    ASSERT_EQ(SDL_PushEvent(&LEvent), 1);
    // A single read has to return the third event pushed. If either of the first two got through,
    // the check would be looking at the wrong one.
    C.Check(Next(), LWindow);
  }
  SDL_SetModState(KMOD_NONE);
}

// A display change must grow just the window that is marked maximized and does not fill the work
// area. Full already has that size and Free is not maximized, so both are left alone.
TEST_F(SdlBackendTest, DisplayChangeResizesWindowsNotOfTheWorkAreaSize) {
  const TWindowId LFull = FBackend->CreateWindow(Params("Full", FBackend->WorkArea(), true, true));
  const TWindowId LSmall = FBackend->CreateWindow(Params("Small", TRect::Bounds(0, 0, 300, 200), false, true));
  const TWindowId LFree = FBackend->CreateWindow(Params("Free", TRect::Bounds(0, 0, 300, 200), false));
  Drain();
  SDL_Event LEvent{};
  LEvent.type = SDL_DISPLAYEVENT;
  // A zeroed event with only its kind set will do: the expected size is the whole work area, 1024
  // by 768.
  LEvent.display.event = SDL_DISPLAYEVENT_CONNECTED;
  ASSERT_EQ(SDL_PushEvent(&LEvent), 1);
  const TBackendEvent LResized = Next();
  EXPECT_EQ(LResized.Kind, TEventKind::WindowResized);
  EXPECT_EQ(LResized.Window, LSmall);
  EXPECT_EQ(LResized.Width, 1024);
  EXPECT_EQ(LResized.Height, 768);
  TBackendEvent LMore;
  // Further events for the small window are allowed, but none may name the other two.
  while (FBackend->WaitEvent(LMore, 0)) {
    EXPECT_NE(LMore.Window, LFull);
    EXPECT_NE(LMore.Window, LFree);
  }
  int LWidth, LHeight;
  // Asks SDL as well, since the event alone would not prove that the window was really resized.
  SDL_GetWindowSize(SDL_GetWindowFromID(LSmall), &LWidth, &LHeight);
  EXPECT_EQ(LWidth, 1024);
  EXPECT_EQ(LHeight, 768);
}

// Desktop etiquette: the screen saver may run, no text input is asked for.
TEST_F(SdlBackendTest, LeavesTheScreenSaverAndTextInputAlone) {
  // Checked before a window exists and again after one is shown, as either step could switch these
  // on.
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  EXPECT_FALSE(SDL_IsTextInputActive());
  const TWindowId LWindow = FBackend->CreateWindow(Params("W", TRect::Bounds(0, 0, 100, 80), true, true));
  FBackend->SetWindowVisible(LWindow, true);
  Drain();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  EXPECT_FALSE(SDL_IsTextInputActive());
  // With this hint the click that gives a window the focus also reaches it as a mouse press.
  EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, SDL_FALSE));
}

// Taking the quit event makes the backend ready for another signal, so SIGTERM can come twice
// without ending the process as it does in the death test below.
TEST_F(SdlBackendTest, SignalBecomesQuitEachTimeItIsHonoured) {
  for (int LSignal : {SIGTERM, SIGINT, SIGTERM}) {
    // A signal raised this way is handled before raise returns, so the wait can use a timeout of
    // 0.
    raise(LSignal);
    TBackendEvent LEvent;
    ASSERT_TRUE(FBackend->WaitEvent(LEvent, 0));
    EXPECT_EQ(LEvent.Kind, TEventKind::Quit);
  }
  TBackendEvent LEvent;
  // Each signal gives exactly one quit, so nothing may be left over.
  EXPECT_FALSE(FBackend->WaitEvent(LEvent, 20));
}

// The signal goes to the whole process, so its handler may run on either thread. Waking the wait
// must therefore not depend on the waiting thread being the one interrupted.
TEST_F(SdlBackendTest, SignalWakesABlockedWait) {
  const std::uint64_t LStart = FBackend->NowMs();
  std::thread LSender([] {
    // The pause gives the main thread time to enter the wait.
    usleep(50 * 1000);
    kill(getpid(), SIGTERM);
  });
  TBackendEvent LEvent;
  const bool LGot = FBackend->WaitEvent(LEvent, 20000);
  // Joined before the assertion, because a failed one returns at once and destroying a thread
  // still joinable would terminate the program.
  LSender.join();
  ASSERT_TRUE(LGot);
  EXPECT_EQ(LEvent.Kind, TEventKind::Quit);
  // Half the timeout of 20 seconds, far more than the 50 ms delay needs even on a slow machine.
  EXPECT_LT(FBackend->NowMs() - LStart, 10000u) << "the wait ran into its timeout instead of waking";
}

TEST(SdlBackendSignalDeathTest, SecondSignalBeforeQuitWasTakenExitsAtOnce) {
  // This style runs the test binary afresh for the child instead of carrying on in a bare fork,
  // which suits a process that has already started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The expected code is 128 plus the signal number, 143 for SIGTERM on Linux. Reaching the exit
  // with 0 would mean that the second signal was merely queued. No wait stands between the two
  // signals, so the first quit is still untaken.
  EXPECT_EXIT(
      {
        auto LBackend = CreateSdlBackend();
        raise(SIGTERM);
        raise(SIGTERM);
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
