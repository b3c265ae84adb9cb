/*
 * Plays mouse, finger and keyboard sequences against the hub and detail screens and checks which
 * form is on top, what was selected, scrolled or copied, and which gesture was reported. One test
 * builds a table of cases, some written out and some generated by loops over slips, directions and
 * lengths, and then hands it to a runner. All cases share one started application, so the runner
 * puts the screens back to a known state before each one, plays its input, lets the message queue
 * drain and only then checks. The fixture also listens in on both forms' gesture handlers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hub/Catalogue.h"
#include "tests/screens/ScreenFixture.h"

namespace {
enum class TScreen { Hub, Detail };

// One sequence of events on one screen, and what it must have done.
struct TInputCase {
  // Put on the failure trace by Run, which is how a failing case is told from its neighbours in
  // the generated part of the table.
  std::string Name;
  TScreen Screen;
  // May leave input waiting in the queue: Run processes messages between Act and Check. An Act
  // that depends on an earlier step of its own has to process them itself.
  std::function<void()> Act;
  std::function<void()> Check;
};

// The eight straight directions, as a unit step (screen y grows down) and the gesture each makes.
struct TDirection {
  const char* Name;
  int DX, DY;
  int Gesture;
} const Directions[] = {
    {"right", 1, 0, sgiRight},        {"up-right", 1, -1, sgiUpRight}, {"up", 0, -1, sgiUp},
    {"up-left", -1, -1, sgiUpLeft},   {"left", -1, 0, sgiLeft},        {"down-left", -1, 1, sgiDownLeft},
    {"down", 0, 1, sgiDown},          {"down-right", 1, 1, sgiDownRight},
};

// A point ALength px away from P along a direction (diagonals rounded away).
TPoint Along(TPoint P, const TDirection& D, int ALength) {
  // A diagonal moves L px on both axes, so each takes the length times sqrt(0.5), rounded up so
  // that the stroke never falls short. For 40 px that is 28.28, so 29 on each axis, about 41 px in
  // all; rounding down to 28 would give 39.6 px, below the shortest stroke tested.
  double LUnit = (D.DX && D.DY) ? std::sqrt(0.5) : 1.0;
  int L = static_cast<int>(std::ceil(ALength * LUnit));
  return {P.X + D.DX * L, P.Y + D.DY * L};
}
}  // namespace

class InputTest : public TScreenTest {
protected:
  // The last gesture that reached a form's OnGesture handler. A gesture that runs an action
  // instead leaves it at sgiNoGesture, which the upward stroke cases rely on.
  int FLastGesture = sgiNoGesture;

  void SetUp() override {
    Start(1366, 768);  // narrow enough for both screens to pan sideways
    // The casts give both elements one type; a braced list of two different pointer types would
    // not compile here.
    for (TForm* F : {static_cast<TForm*>(GridForm), static_cast<TForm*>(DetailForm)}) {
      TGestureEvent LOwn = F->OnGesture;
      // LOwn is captured by value because it ends with this loop pass. Calling it after recording
      // keeps the form's own reaction, so the cases still see the real behaviour.
      F->OnGesture = [this, LOwn](TObject* S, const TGestureEventInfo& I, bool& H) {
        FLastGesture = I.GestureID;
        LOwn(S, I, H);
      };
    }
  }

  // Each case starts from a freshly shown screen with nothing selected, scrolled home.
  void Prepare(TScreen AScreen) {
    // The case before may have ended on the detail screen; its Image1 leads back to the hub, where
    // every preparation starts.
    if (TopForm() == DetailForm) Tap(DetailForm->Image1);
    ASSERT_EQ(TopForm(), GridForm);
    GridForm->ScrollBox2->SetHorzPosition(0);
    GridForm->SelectedGroup.clear();
    GridForm->AppBar->Hide();
    Application->ProcessMessages();
    if (AScreen == TScreen::Detail) {
      // Focus, selections and scroll offsets outlast a case: the Tab case, for one, ends in Memo4.
      // They are cleared before the screen opens, so a case that finds Memo1 focused sees the
      // result of opening it, not a leftover.
      DetailForm->SetActiveControl(nullptr);
      for (TMemo* M : Memos()) {
        M->SetSelection({}, {});
        M->SetTopOffset(0);
      }
      // Opening through the tile also sets SelectedGroup to "GroupPanel2_1", the value the detail
      // cases expect to find unchanged.
      Tap(GridForm->Image4);
      ASSERT_EQ(TopForm(), DetailForm);
      DetailForm->ScrollBox1->SetHorzPosition(0);
      Application->ProcessMessages();
    }
    // Reset last, so that nothing done by the taps above counts as the case's own gesture.
    FLastGesture = sgiNoGesture;
    Display->SetClipboardText("", false);
  }

  std::vector<TMemo*> Memos() const {
    return {DetailForm->Memo1, DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4};
  }
  void Run(const std::vector<TInputCase>& ACases) {
    for (const TInputCase& C : ACases) {
      SCOPED_TRACE(C.Name);
      Prepare(C.Screen);
      // A failed ASSERT in Prepare returns only from Prepare. Without this check the case would
      // play its input on the wrong screen, and so might those after it.
      if (HasFatalFailure()) return;
      C.Act();
      Application->ProcessMessages();
      C.Check();
    }
  }
  void Press(TPoint AFrom, TPoint ATo, bool AFinger) {
    if (AFinger)
      Display->Swipe(AFrom, ATo, 8, 10);
    else
      Display->Drag(AFrom, ATo, 8);
  }
};

TEST_F(InputTest, EventSequencesOnBothScreens) {
  TMemo* M1 = DetailForm->Memo1;
  TPanel* LStrip = Find<TPanel>(GridForm, CatalogueTiles[3].Strip);  // Image4's caption strip
  // Guards the fixed index 3: were the catalogue reordered, LStrip would belong to another tile
  // than the Image4 the cases press.
  ASSERT_EQ(std::string(CatalogueTiles[3].Image), "Image4");
  auto LOpened = [&] {
    EXPECT_EQ(TopForm(), DetailForm);
    EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
  };
  // Also rules out a gesture and the app bar, so a slip on the strip can't pass by being taken for
  // a short stroke.
  auto LNothing = [&] {
    EXPECT_EQ(TopForm(), GridForm);
    EXPECT_EQ(GridForm->SelectedGroup, "");
    EXPECT_EQ(FLastGesture, sgiNoGesture);
    EXPECT_FALSE(GridForm->AppBar->Visible());
  };

  // These lambdas capture the function's locals by reference, which holds because Run is called
  // before the function returns.
  std::vector<TInputCase> Cases = {
      {"open, Esc, Down: Memo1 has the keyboard", TScreen::Detail,
       [&] {
         Key(vk::Escape);
         EXPECT_TRUE(DetailForm->AppBar->Visible());
         Key(vk::Down);
       },
       [&] {
         EXPECT_FALSE(DetailForm->AppBar->Visible());
         EXPECT_EQ(DetailForm->ActiveControl(), M1);
         EXPECT_EQ(M1->CaretPos().Line, 0u);
         EXPECT_GT(M1->CaretPos().Offset, 0u) << "one wrapped line down";
         EXPECT_EQ(M1->CaretRect().Top, M1->LineHeight());
         EXPECT_EQ(M1->TopOffset(), 0) << "the caret is still in view";
         for (TMemo* M : Memos())
           if (M != M1) {
             EXPECT_EQ(M->CaretPos(), (TTextPos{}));
           }
       }},
      {"Down until the caret leaves the view scrolls it", TScreen::Detail,
       [&] {
         // The limit of 100 ends the loop if the memo never scrolls; the check on TopOffset then
         // fails instead of the test hanging.
         for (int I = 0; I < 100 && M1->TopOffset() == 0; ++I) {
           EXPECT_LE(M1->CaretRect().Bottom, M1->TextRect().Height());
           Key(vk::Down);
         }
       },
       [&] {
         EXPECT_GT(M1->TopOffset(), 0);
         // CaretRect is measured from the top of the text, not of the view, so the view's lower
         // edge is TopOffset plus the visible height.
         EXPECT_EQ(M1->CaretRect().Bottom, M1->TopOffset() + M1->TextRect().Height()) << "at the bottom edge";
       }},
      {"Page Down moves the text and the caret a page", TScreen::Detail, [&] { Key(vk::Next); },
       [&] {
         EXPECT_EQ(M1->TopOffset(), M1->TextRect().Height());
         EXPECT_GE(M1->CaretRect().Top, M1->TopOffset());
       }},
      {"Tab, Shift+Tab, Shift+Tab", TScreen::Detail,
       [&] {
         Key(vk::Tab);
         EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo2);
         Key(vk::Tab, ssShift);
         EXPECT_EQ(DetailForm->ActiveControl(), M1);
         // Shift+Tab on the first memo wraps round to the last.
         Key(vk::Tab, ssShift);
       },
       [&] { EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo4); }},
      {"Shift+Down selects the first line", TScreen::Detail, [&] { Key(vk::Down, ssShift); },
       [&] {
         // The selection starts at offset 0, so the caret's offset is also its length. Being
         // shorter than the filler text shows that one wrapped row was taken, not the whole
         // paragraph.
         std::size_t N = M1->CaretPos().Offset;
         EXPECT_GT(N, 10u);
         EXPECT_LT(N, DetailFiller().size());
         EXPECT_EQ(M1->SelText(), DetailFiller().substr(0, N));
         EXPECT_EQ(Display->PrimarySelectionText(), M1->SelText());
       }},
      {"Ctrl+A, Ctrl+C copies all of Memo1 with its CR LF", TScreen::Detail,
       [&] {
         // Prepare emptied the clipboard, so any text here would come from this key press.
         Key('C', ssCtrl);
         EXPECT_EQ(Display->ClipboardText(), "") << "nothing selected, nothing copied";
         Key('A', ssCtrl);
         Key('C', ssCtrl);
       },
       [&] {
         const std::string& L = Display->ClipboardText();
         EXPECT_EQ(L, M1->Text());
         EXPECT_EQ(L.substr(0, DetailText().size()), DetailText());
         EXPECT_EQ(L.substr(L.size() - 4), "\r\n\r\n");
         EXPECT_EQ(DetailForm->Memo2->SelText(), "");
       }},
      {"a double-click selects a word", TScreen::Detail,
       [&] {
         TPoint O = DetailForm->Memo2->FormOrigin();
         Display->DoubleClick(O.X + TMemo::HorzMargin + 8, O.Y + 8);
         // The double-click has to be handled before Ctrl+C, which copies the selection it makes.
         Application->ProcessMessages();
         Key('C', ssCtrl);
       },
       [&] {
         EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo2);
         EXPECT_EQ(DetailForm->Memo2->SelText(), "Sed");
         EXPECT_EQ(Display->ClipboardText(), "Sed");
         EXPECT_EQ(TopForm(), DetailForm);
       }},
  };

  // Taps that slip, by mouse either way and by finger downwards (a finger
  // moving sideways pans): on a tile they open it, on a caption strip nothing.
  for (int LSlip : {0, 5, 10, 20, 39})
    for (int LWay = 0; LWay < 4; ++LWay) {
      static const char* Ways[] = {"mouse right", "mouse down", "finger down", "finger up"};
      bool LFinger = LWay >= 2;
      // Way 0 slips right, ways 1 and 2 down and way 3 up: way 3 with a slip of 20 gives {0, -20}.
      // A slip of 0 is a plain press in every way. The longest, 39, is one short of the shortest
      // stroke below.
      TPoint D = LWay == 0 ? TPoint{LSlip, 0} : TPoint{0, LWay == 3 ? -LSlip : LSlip};
      std::string LName = std::string(Ways[LWay]) + " slip of " + std::to_string(LSlip) + " px";
      // Captured by value, since D and LFinger are gone by the time Run calls this.
      Cases.push_back({"tile, " + LName, TScreen::Hub,
                       [=, this] {
                         TPoint P = CentreOf(GridForm->Image4);
                         Press(P, {P.X + D.X, P.Y + D.Y}, LFinger);
                       },
                       LOpened});
      Cases.push_back({"caption strip, " + LName, TScreen::Hub,
                       [=, this] {
                         TPoint P = CentreOf(LStrip);
                         Press(P, {P.X + D.X, P.Y + D.Y}, LFinger);
                       },
                       LNothing});
    }

  // Strokes of 40 px and more: gestures, never a click, on either screen.
  for (TScreen LScreen : {TScreen::Hub, TScreen::Detail})
    for (const TDirection& D : Directions)
      for (int LLength : {40, 80, 200}) {
        std::string LName = std::string(LScreen == TScreen::Hub ? "hub" : "detail") + ", stroke " + D.Name + " " +
                            std::to_string(LLength) + " px";
        Cases.push_back(
            {LName, LScreen,
             [=, this] {
               // Strokes start on Image4 on the hub, where a click would open the detail screen,
               // so one wrongly taken for a click shows up in TopForm and SelectedGroup.
               TPoint P = LScreen == TScreen::Hub ? CentreOf(GridForm->Image4) : CentreOf(DetailForm->Memo2);
               Display->Drag(P, Along(P, D, LLength));
             },
             [=, this] {
               TForm* F = LScreen == TScreen::Hub ? static_cast<TForm*>(GridForm) : DetailForm;
               TPanel* LBar = LScreen == TScreen::Hub ? GridForm->AppBar : DetailForm->AppBar;
               EXPECT_EQ(TopForm(), F) << "no click";
               EXPECT_EQ(GridForm->SelectedGroup, LScreen == TScreen::Hub ? "" : "GroupPanel2_1");
               // An upward stroke runs the bar's action; every other one reaches the form's handler.
               EXPECT_EQ(LBar->Visible(), D.Gesture == sgiUp);
               EXPECT_EQ(FLastGesture, D.Gesture == sgiUp ? sgiNoGesture : D.Gesture);
             }});
      }

  // A finger pan: it moves the groups or the columns, and is no click and no gesture.
  for (TScreen LScreen : {TScreen::Hub, TScreen::Detail})
    Cases.push_back({std::string(LScreen == TScreen::Hub ? "hub" : "detail") + ", touch pan", LScreen,
                     [=, this] {
                       TPoint P = LScreen == TScreen::Hub ? CentreOf(GridForm->Image4) : CentreOf(DetailForm->Memo2);
                       // Slow enough that no glide follows the release, so the position is exactly
                       // the 100 px the finger travelled. Moving left raises it from the 0 that
                       // Prepare set.
                       Display->Swipe(P, {P.X - 100, P.Y}, 10, 150);
                     },
                     [=, this] {
                       TScrollBox* S = LScreen == TScreen::Hub ? GridForm->ScrollBox2 : DetailForm->ScrollBox1;
                       EXPECT_EQ(S->HorzScrollBar().Position, 100);
                       EXPECT_EQ(TopForm(), LScreen == TScreen::Hub ? static_cast<TForm*>(GridForm) : DetailForm);
                       EXPECT_EQ(GridForm->SelectedGroup, LScreen == TScreen::Hub ? "" : "GroupPanel2_1");
                       EXPECT_EQ(FLastGesture, sgiNoGesture);
                       EXPECT_FALSE(GridForm->AppBar->Visible());
                       EXPECT_FALSE(DetailForm->AppBar->Visible());
                     }});
  Run(Cases);
  // Covers the whole run: no case may have raised a message box.
  EXPECT_TRUE(Display->MessageBoxes().empty());
}
