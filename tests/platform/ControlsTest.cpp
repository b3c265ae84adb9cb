/*
 * Tests the controls in two groups. The first builds panels without an application and calls
 * UpdateLayout itself to check flow, docking, anchors and the order of resize handlers. The second
 * uses TAppTest, which puts a form on a headless display, feeds it taps and drags, and lets
 * ProcessMessages deliver them and repaint. Setting bounds only marks a layout as out of date, so
 * positions are checked after a pass has run.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/controls/ScrollBox.h"
#include "platform/controls/StdCtrls.h"

namespace {
// The parent is also the owner, so a tile that is not deleted by hand goes with the panel.
TPanel* Tile(TWinControl* AParent, int W = 250, int H = 250) {
  auto* P = new TPanel(AParent);
  P->SetBounds(0, 0, W, H);
  P->SetParent(AParent);
  return P;
}
}  // namespace

TEST(FlowPanelTest, PlacesTilesByTheFlowRule) {
  // A tile must end before the inner edge, not on it. At height 763 the inner bottom is 758 and
  // the third tile ends at 507 + 250 = 757, so it stays. At 762 the bottom is 757 and the tile
  // wraps to x = 5 + 250 = 255. Rows follow the same rule: the second tile ends at 505, which
  // wraps at width 510 and fits at 511. The first tile is placed even where it doesn't fit.
  struct TCase {
    const char* Name;
    TFlowStyle Flow;
    int Width, Height, Tiles;
    std::vector<TPoint> Expected;
  } Cases[] = {
      // Top to bottom: 251 px apart; a column wraps when y + h reaches the inner bottom.
      {"group 1 at design height", TFlowStyle::fsTopBottomLeftRight, 510, 778, 3, {{5, 5}, {5, 256}, {5, 507}}},
      {"client height 845", TFlowStyle::fsTopBottomLeftRight, 510, 763, 3, {{5, 5}, {5, 256}, {5, 507}}},
      {"client height 844", TFlowStyle::fsTopBottomLeftRight, 510, 762, 3, {{5, 5}, {5, 256}, {255, 5}}},
      {"short: one per column", TFlowStyle::fsTopBottomLeftRight, 900, 300, 3, {{5, 5}, {255, 5}, {505, 5}}},
      {"too short still takes the first", TFlowStyle::fsTopBottomLeftRight, 510, 100, 1, {{5, 5}}},
      // Left to right: wraps when x + w reaches the inner right edge.
      {"group 3", TFlowStyle::fsLeftRightTopBottom, 800, 600, 5, {{5, 5}, {255, 5}, {505, 5}, {5, 255}, {255, 255}}},
      {"group 2", TFlowStyle::fsLeftRightTopBottom, 350, 800, 2, {{5, 5}, {5, 255}}},
      {"exact fit wraps", TFlowStyle::fsLeftRightTopBottom, 510, 600, 2, {{5, 5}, {5, 255}}},
      {"one px more fits", TFlowStyle::fsLeftRightTopBottom, 511, 600, 2, {{5, 5}, {255, 5}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFlowPanel LFlow(nullptr);
    LFlow.SetBorderWidth(5);
    LFlow.SetFlowStyle(C.Flow);
    LFlow.SetBounds(0, 0, C.Width, C.Height);
    std::vector<TPanel*> L;
    for (int I = 0; I < C.Tiles; ++I) L.push_back(Tile(&LFlow));
    LFlow.UpdateLayout();
    for (int I = 0; I < C.Tiles; ++I) {
      EXPECT_EQ(L[I]->Left(), C.Expected[I].X) << "tile " << I;
      EXPECT_EQ(L[I]->Top(), C.Expected[I].Y) << "tile " << I;
    }
    // Deleting a tile also takes it off its owner's list, so LFlow doesn't free it a second time.
    for (TPanel* P : L) delete P;
  }
}

// One pixel of height moves the third tile to the second column, and giving it back returns the
// tile. The flow is thus worked out afresh in each pass, not from where the tiles last stood.
TEST(FlowPanelTest, ReflowsWhenItsSizeChanges) {
  TFlowPanel LFlow(nullptr);
  LFlow.SetBorderWidth(5);
  LFlow.SetFlowStyle(TFlowStyle::fsTopBottomLeftRight);
  LFlow.SetBounds(0, 0, 510, 778);
  TPanel* A = Tile(&LFlow);
  TPanel* B = Tile(&LFlow);
  TPanel* C = Tile(&LFlow);
  LFlow.UpdateLayout();
  EXPECT_EQ(C->BoundsRect(), TRect::Bounds(5, 507, 250, 250));
  LFlow.SetHeight(762);
  LFlow.UpdateLayout();
  EXPECT_EQ(C->BoundsRect(), TRect::Bounds(255, 5, 250, 250));
  LFlow.SetHeight(763);
  LFlow.UpdateLayout();
  EXPECT_EQ(C->BoundsRect(), TRect::Bounds(5, 507, 250, 250));
  EXPECT_EQ(A->Top(), 5);
  EXPECT_EQ(B->Top(), 256);
}

// Docking goes by kind before creation order: a client panel gets what the top and right panels
// leave, even when it was created first. Panels of the same kind stack as created, so the second
// top panel moves from 50 up to 20 and keeps its height of 30.
TEST(AlignTest, DocksInPlatformOrderAndKeepsAnchors) {
  // Design is the child's place in the 400 x 300 parent. An anchor keeps the distance to its edge:
  // a bottom of 217 is 83 above 300, so it becomes 500 - 83 = 417. With the right edge anchored
  // but not the left, the child moves and keeps its width: 350 is 50 short of 400 and becomes 550.
  struct TChild {
    TAlign Align;
    TAnchors Anchors;
    TRect Design;
    TRect Expected;  // after the parent grows from 400 x 300 to 600 x 500
  };
  struct TCase {
    const char* Name;
    int Border;
    std::vector<TChild> Children;
  } Cases[] = {
      {"client created before top",
       0,
       {{TAlign::alClient, akLeft | akTop, {0, 72, 400, 300}, {0, 72, 600, 500}},
        {TAlign::alTop, akLeft | akTop, {0, 0, 400, 72}, {0, 0, 600, 72}}}},
      {"right, then client between",
       0,
       {{TAlign::alRight, akLeft | akTop, {340, 0, 400, 75}, {540, 0, 600, 500}},
        {TAlign::alClient, akLeft | akTop, {0, 0, 10, 10}, {0, 0, 540, 500}}}},
      {"two tops stack in creation order",
       0,
       {{TAlign::alTop, akLeft | akTop, {0, 0, 400, 20}, {0, 0, 600, 20}},
        {TAlign::alTop, akLeft | akTop, {0, 50, 400, 80}, {0, 20, 600, 50}}}},
      {"border insets docking",
       5,
       {{TAlign::alClient, akLeft | akTop, {5, 5, 395, 295}, {5, 5, 595, 495}}}},
      {"bottom anchor keeps the distance",
       0,
       {{TAlign::alNone, akLeft | akTop | akBottom, {120, 45, 500, 217}, {120, 45, 500, 417}}}},
      {"plain anchors stay put",
       0,
       {{TAlign::alNone, akLeft | akTop, {120, 45, 500, 217}, {120, 45, 500, 217}}}},
      {"right and bottom without left/top move",
       0,
       {{TAlign::alNone, akRight | akBottom, {300, 200, 350, 250}, {500, 400, 550, 450}}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPanel LParent(nullptr);
    LParent.SetBorderWidth(C.Border);
    LParent.SetBounds(0, 0, 400, 300);
    std::vector<std::unique_ptr<TPanel>> L;
    for (const TChild& D : C.Children) {
      // These panels have no owner, so the unique_ptr frees them. The vector is declared after
      // LParent and is therefore emptied while the parent still exists.
      auto P = std::make_unique<TPanel>(nullptr);
      P->SetBounds(D.Design.Left, D.Design.Top, D.Design.Width(), D.Design.Height());
      P->SetAnchors(D.Anchors);
      P->SetParent(&LParent);
      P->SetAlign(D.Align);
      L.push_back(std::move(P));
    }
    LParent.SetBounds(0, 0, 600, 500);
    LParent.UpdateLayout();
    for (std::size_t I = 0; I < L.size(); ++I) EXPECT_EQ(L[I]->BoundsRect(), C.Children[I].Expected) << "child " << I;
  }
}

TEST(LayoutPassTest, ChangesWaitForOnePassThatFiresHandlersChildrenFirst) {
  TPanel LRoot(nullptr);
  LRoot.SetBounds(0, 0, 400, 300);
  auto* LBox = new TPanel(&LRoot);
  LBox->SetParent(&LRoot);
  LBox->SetAlign(TAlign::alClient);
  auto* LStrip = new TPanel(&LRoot);
  LStrip->SetParent(LBox);
  LStrip->SetHeight(20);
  LStrip->SetAlign(TAlign::alTop);
  // The first pass settles the layout before handlers are attached, so that LHeard records only
  // the changes made below.
  LRoot.UpdateLayout();
  std::vector<std::string> LHeard;
  LRoot.SetName("Root");
  LBox->SetName("Box");
  LStrip->SetName("Strip");
  for (TControl* C : std::initializer_list<TControl*>{&LRoot, LBox, LStrip})
    C->OnResize = [&LHeard, C](TObject*) { LHeard.push_back(C->Name()); };

  // Two changes in a row are settled by one pass. Only the final size counts, and each handler is
  // heard once.
  LRoot.SetBounds(0, 0, 600, 500);
  LRoot.SetBounds(0, 0, 640, 480);
  EXPECT_EQ(LBox->BoundsRect(), TRect::Bounds(0, 0, 400, 300));  // nothing moves before the pass
  EXPECT_TRUE(LHeard.empty());
  LRoot.UpdateLayout();
  EXPECT_EQ(LBox->BoundsRect(), TRect::Bounds(0, 0, 640, 480));
  EXPECT_EQ(LStrip->BoundsRect(), TRect::Bounds(0, 0, 640, 20));
  // The innermost control reports first, so a handler can rely on its children already having
  // their new places.
  EXPECT_EQ(LHeard, (std::vector<std::string>{"Strip", "Box", "Root"}));
  LHeard.clear();
  LRoot.UpdateLayout();  // nothing marked: nothing runs
  EXPECT_TRUE(LHeard.empty());

  // A handler's changes settle before the handlers above it run.
  LBox->OnResize = [&](TObject*) {
    LHeard.push_back("Box");
    LStrip->SetHeight(LBox->Height() / 10);
  };
  // The width stays 640, so at first the strip has no change to report and the box is heard first.
  // Its handler makes the strip 300 / 10 = 30 high, and the strip then reports before the root
  // does.
  LRoot.SetBounds(0, 0, 640, 300);
  LRoot.UpdateLayout();
  EXPECT_EQ(LStrip->BoundsRect(), TRect::Bounds(0, 0, 640, 30));
  EXPECT_EQ(LHeard, (std::vector<std::string>{"Box", "Strip", "Root"}));
}

TEST(LayoutPassTest, AScrollBoxHandlerFitsItsChildWhenTheBarComesAndGoes) {
  // The hub's rule: the box's handler sets its child to the client height,
  // which the sideways bar changes.
  TPanel LRoot(nullptr);
  LRoot.SetBounds(0, 0, 800, 400);
  auto* LBox = new TScrollBox(&LRoot);
  LBox->SetParent(&LRoot);
  LBox->SetAlign(TAlign::alClient);
  auto* LGroup = new TPanel(&LRoot);
  LGroup->SetParent(LBox);
  // The group ends at 100 + 600 = 700, so the sideways bar is needed at widths 500 and 650 but not
  // at 800 or 900.
  LGroup->SetBounds(100, 3, 600, 100);
  std::vector<int> LClients;
  LBox->OnResize = [&](TObject*) {
    LClients.push_back(LBox->ClientHeight());
    LGroup->SetHeight(LBox->ClientHeight() - 10);
  };
  LRoot.UpdateLayout();
  // The widths make the bar appear and vanish in turn. The last step repeats 650, where nothing
  // changes and the handler need not run, so the check on LClients allows for an empty list.
  struct {
    int Width;
    bool Bar;
  } Steps[] = {{800, false}, {500, true}, {900, false}, {650, true}, {650, true}};
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Width);
    LClients.clear();
    LRoot.SetBounds(0, 0, S.Width, 400);
    LRoot.UpdateLayout();
    EXPECT_EQ(LBox->HorzScrollBar().Shown, S.Bar);
    const int LClient = 400 - (S.Bar ? TScrollBox::BarSize : 0);
    EXPECT_EQ(LBox->ClientHeight(), LClient);
    EXPECT_EQ(LGroup->Height(), LClient - 10);
    // Each handler call saw the client it then fitted to, the last the final one.
    if (!LClients.empty()) {
      EXPECT_EQ(LClients.back(), LClient);
    }
    // One call for the new size and one more if the bar then changes the client height. A third
    // would mean that the handler and the bar keep setting each other off.
    EXPECT_LE(LClients.size(), 2u);
  }
}

// Gives each test its own application with an 800 x 600 form that is not yet shown, so handlers
// can be attached before Show. Display is borrowed, as the application takes ownership of the
// backend, and it is valid until TearDown.
class TAppTest : public ::testing::Test {
protected:
  THeadlessBackend* Display = nullptr;
  TForm* Form = nullptr;
  void SetUp() override {
    auto L = std::make_unique<THeadlessBackend>(800, 600);
    Display = L.get();
    CreateApplication(std::move(L));
    // The title reappears as the caption of the error boxes.
    Application->SetTitle("Quenlo Application");
    Application->CreateForm(Form);
    Form->SetBounds(0, 0, 800, 600);
  }
  void TearDown() override { DestroyApplication(); }
};

TEST_F(TAppTest, AThrowingResizeHandlerIsReportedAndTheLayoutCarriesOn) {
  auto* LLeft = new TPanel(Form);
  LLeft->SetParent(Form);
  LLeft->SetAlign(TAlign::alLeft);
  auto* LRest = new TPanel(Form);
  LRest->SetParent(Form);
  LRest->SetAlign(TAlign::alClient);
  int LHeard = 0;
  LLeft->OnResize = [](TObject*) { throw Exception("Resize failed"); };
  LRest->OnResize = [&](TObject*) { ++LHeard; };
  Form->Show();
  Application->ProcessMessages();
  // The smaller display and form change the height of both docked panels, so the failing handler
  // runs in the same layout as the counting one.
  Display->SetDisplaySize(700, 500);
  Form->SetBounds(0, 0, 700, 500);
  Application->ProcessMessages();
  EXPECT_EQ(LRest->BoundsRect(), TRect::Bounds(LLeft->Width(), 0, 700 - LLeft->Width(), 500));
  EXPECT_GE(LHeard, 1);
  // The failing handler may run more than once, so the test asks for at least one box and reads
  // the last.
  ASSERT_FALSE(Display->MessageBoxes().empty());
  EXPECT_EQ(Display->MessageBoxes().back().Text, "Resize failed.");
}

// The last byte decides: a stop is added only if it sorts above the full stop itself. So "a/" gets
// one, while a hyphen, comma, bracket, space, percent sign or newline does not, and neither does
// an empty text. The accented letter ends in byte 0xA9, which has to be compared as unsigned to
// count as above.
TEST(ErrorReportTest, AppendsAFullStopAfterCharactersAboveIt) {
  struct {
    std::string Message, Expected;
  } Cases[] = {
      {"Boom", "Boom."},    {"Boom.", "Boom."}, {"", ""},          {"Why?", "Why?."}, {"a-", "a-"},
      {"a,", "a,"},         {"a/", "a/."},      {"a)", "a)"},      {"a ", "a "},       {"100%", "100%"},
      {"x0", "x0."},        {"caf\xC3\xA9", "caf\xC3\xA9."},         {"line\n", "line\n"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TApplication::ErrorReportText(C.Message), C.Expected) << C.Message;
}

TEST_F(TAppTest, AThrowingHandlerIsReportedAndTheNextEventIsHandled) {
  auto* LButton = new TPanel(Form);
  LButton->SetBounds(10, 10, 100, 50);
  LButton->SetParent(Form);
  int LClicks = 0;
  LButton->OnClick = [&](TObject* Sender) {
    EXPECT_EQ(Sender, LButton);
    if (++LClicks == 1) throw EConvertError("'abc' is not a valid integer value");
  };
  Form->Show();
  Application->ProcessMessages();
  // Both taps are made before messages are processed, so the second one shows that an exception in
  // the first doesn't stop the rest. Only the first click throws, hence two clicks but one box.
  Display->Tap(50, 30);
  Display->Tap(50, 30);
  Application->ProcessMessages();
  EXPECT_EQ(LClicks, 2);
  ASSERT_EQ(Display->MessageBoxes().size(), 1u);
  EXPECT_EQ(Display->MessageBoxes()[0].Caption, "Quenlo Application");
  EXPECT_EQ(Display->MessageBoxes()[0].Text, "'abc' is not a valid integer value.");
  EXPECT_EQ(Display->MessageBoxes()[0].Type, TMsgDlgType::mtError);
}

// The exception must not escape from Show, nor leave the form hidden or inactive. The report is
// already there without a call to ProcessMessages.
TEST_F(TAppTest, AFailingShowHandlerStillShowsTheForm) {
  Form->OnShow = [](TObject*) { throw Exception("Show failed"); };
  Form->Show();
  Form->BringToFront();
  EXPECT_TRUE(Form->FormVisible());
  EXPECT_EQ(Application->ActiveForm(), Form);
  ASSERT_EQ(Display->MessageBoxes().size(), 1u);
  EXPECT_EQ(Display->MessageBoxes()[0].Text, "Show failed.");
}

TEST_F(TAppTest, TapReachesTheTopmostVisibleControl) {
  auto* LBack = new TPanel(Form);
  LBack->SetBounds(0, 0, 400, 400);
  LBack->SetParent(Form);
  auto* LImage = new TImage(Form);
  LImage->SetBounds(0, 0, 300, 300);
  LImage->SetParent(LBack);
  auto* LStrip = new TPanel(Form);
  LStrip->SetBounds(0, 200, 300, 100);
  LStrip->SetParent(LBack);
  std::vector<TObject*> LSenders;
  for (TControl* C : std::initializer_list<TControl*>{LBack, LImage, LStrip})
    C->OnClick = [&](TObject* S) { LSenders.push_back(S); };
  Form->Show();
  Display->Tap(100, 100);  // the image
  Display->Tap(100, 250);  // the strip above it
  Display->Tap(350, 350);  // the back panel
  // Messages are processed before the stacking or visibility changes, so each tap is judged by the
  // arrangement it was made in.
  Application->ProcessMessages();
  LImage->BringToFront();   // a picture never rises above a panel
  Display->Tap(100, 250);
  Application->ProcessMessages();
  LStrip->Hide();
  Display->Tap(100, 250);   // hidden: the image beneath gets it
  Application->ProcessMessages();
  // The fourth entry is still the strip, which shows that bringing the picture to the front did
  // not lift it over the panel. The image gets the same spot only once the strip is hidden.
  std::vector<TObject*> LExpected{LImage, LStrip, LBack, LStrip, LImage};
  EXPECT_EQ(LSenders, LExpected);
}

// Whether a press counts as a click depends on how far it went and where it ended. Slips of 30 and
// 39 pixels are still clicks, and the 200 pixel stroke is a gesture instead. The last case moves
// only 20 pixels, but it crosses into the other panel at x = 400 and so is neither.
TEST_F(TAppTest, APressIsAClickUnlessItBecameAGestureOrLeftItsControl) {
  Application->SetTouchFirst(true);
  int LClicks = 0, LGestures = 0;
  auto* P = new TPanel(Form);
  P->SetBounds(0, 0, 800, 600);
  P->SetParent(Form);
  P->OnClick = [&](TObject*) { ++LClicks; };
  auto* LOther = new TPanel(Form);
  LOther->SetBounds(400, 100, 100, 100);
  LOther->SetParent(P);
  Form->OnGesture = [&](TObject*, const TGestureEventInfo&, bool&) { ++LGestures; };
  Form->Show();
  struct {
    const char* Name;
    TPoint From, To;
    int Clicks, Gestures;
  } Cases[] = {
      {"still", {100, 300}, {100, 300}, 1, 0},
      {"within the drag threshold", {100, 300}, {103, 302}, 1, 0},
      {"a slip too short to name", {100, 300}, {130, 300}, 1, 0},
      {"a slip just short of a stroke", {100, 300}, {100, 261}, 1, 0},
      {"a stroke", {100, 300}, {100, 100}, 0, 1},
      {"a short slip onto another control", {390, 150}, {410, 150}, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    LClicks = LGestures = 0;
    Display->Drag(C.From, C.To);
    Application->ProcessMessages();
    EXPECT_EQ(LClicks, C.Clicks);
    EXPECT_EQ(LGestures, C.Gestures);
    // The pointer must be idle again after each drag, or the next case would start in the middle
    // of a press.
    EXPECT_EQ(Form->Pointer().Phase(), TPointerPhase::Idle);
  }
}

TEST_F(TAppTest, ChangingOneCaptionRepaintsOnlyItsArea) {
  auto* LLabel = new TLabel(Form);
  LLabel->SetParent(Form);
  LLabel->SetBounds(100, 100, 10, 10);
  LLabel->SetCaption("Title");
  Form->Show();
  // The first paint is finished here, so the counts taken below start from a form at rest.
  Application->ProcessMessages();
  const auto* W = Display->Window(Form->Window());
  ASSERT_NE(W, nullptr);
  int LPresents = W->PresentCount, LPaints = Form->PaintCount();
  Application->ProcessMessages();  // idle: nothing painted or presented
  EXPECT_EQ(Form->PaintCount(), LPaints);
  EXPECT_EQ(W->PresentCount, LPresents);

  // The area is taken before and after because the label may change size with its text: the old
  // letters need erasing as well as the new ones drawing.
  TRect LOld = LLabel->BoundsRect();
  LLabel->SetCaption("Title: GroupPanel2");
  TRect LNew = LLabel->BoundsRect();
  // The changed area is noted as soon as the caption is set, while the painting waits for
  // ProcessMessages.
  ASSERT_FALSE(Form->Damage().empty());
  for (const TRect& R : Form->Damage()) EXPECT_TRUE(LOld.Union(LNew).Contains(R));
  Application->ProcessMessages();
  // The change costs exactly one present, and the painted area is then dropped from the damage
  // list so that it isn't drawn again.
  EXPECT_EQ(W->PresentCount, LPresents + 1);
  for (const TRect& R : W->LastPresent) EXPECT_TRUE(LOld.Union(LNew).Contains(R));
  EXPECT_TRUE(Form->Damage().empty());
}
