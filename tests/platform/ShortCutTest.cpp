/*
 * Tests shortcuts from three sides: text turned into a value and back, an action list picking the
 * action for a key press, and a layout text that sets the property by a string. A shortcut is one
 * number, a key code with modifier flags or-ed in, and the three sides share that form.
 */
#include <gtest/gtest.h>

#include "platform/actions/Actions.h"
#include "platform/controls/Form.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"

namespace {

TEST(ShortCut, ReadsKeysWithTheirModifiers) {
  // Canonical is the text the value turns back into, with modifiers in the order Shift, Ctrl, Alt:
  // "Ctrl+Shift+F10" returns as "Shift+Ctrl+F10". It is not compared where parsing fails. Function
  // keys count on from F1, so F10 is vk::F1 + 9.
  const struct {
    const char* Text;
    std::optional<TShortCut> Expected;
    const char* Canonical;
  } KCases[] = {
      {"Ctrl+Q", 'Q' | scCtrl, "Ctrl+Q"},
      {"ctrl+q", 'Q' | scCtrl, "Ctrl+Q"},
      {"Alt+Left", vk::Left | scAlt, "Alt+Left"},
      {"BkSp", vk::Back, "BkSp"},
      {"Ctrl+Shift+F10", (vk::F1 + 9) | scCtrl | scShift, "Shift+Ctrl+F10"},
      {"Shift+Ctrl+Alt+Del", vk::Delete | scShift | scCtrl | scAlt, "Shift+Ctrl+Alt+Del"},
      {"F24", vk::F1 + 23, "F24"},
      {"Esc", vk::Escape, "Esc"},
      {"7", '7', "7"},
      {"", std::nullopt, ""},
      {"Ctrl+", std::nullopt, ""},
      {"Hyper+Q", std::nullopt, ""},
      {"Q+Ctrl", std::nullopt, ""},
      {"F25", std::nullopt, ""},
      {"F0", std::nullopt, ""},
      {"Ctrl+QQ", std::nullopt, ""},
  };
  for (const auto& C : KCases) {
    SCOPED_TRACE(C.Text);
    const std::optional<TShortCut> L = TextToShortCut(C.Text);
    EXPECT_EQ(L, C.Expected);
    if (L) {
      EXPECT_EQ(ShortCutToText(*L), C.Canonical);
    }
  }
}

TEST(ShortCut, AnActionListRunsTheEnabledActionOfTheKeyWithExactlyItsModifiers) {
  TComponent LOwner(nullptr);
  auto* LList = new TActionList(&LOwner);
  int LQuit = 0, LBack = 0;
  auto LMake = [&](TShortCut AShortCut, int& ACount, bool AEnabled) {
    auto* A = new TAction(&LOwner);
    A->SetActionList(LList);
    A->SetShortCut(AShortCut);
    A->SetEnabled(AEnabled);
    A->OnExecute = [&ACount](TObject*) { ++ACount; };
  };
  LMake('Q' | scCtrl, LQuit, true);
  LMake(vk::Back, LBack, false);
  LMake(vk::Left | scAlt, LBack, true);
  EXPECT_FALSE(LList->IsShortCut('Q', 0));
  EXPECT_FALSE(LList->IsShortCut('Q', ssCtrl | ssShift));
  EXPECT_FALSE(LList->IsShortCut(vk::Back, 0));  // disabled
  // IsShortCut runs the action as well as answering, so the refused keys must have left both
  // counters alone.
  EXPECT_EQ(LQuit + LBack, 0);
  EXPECT_TRUE(LList->IsShortCut('Q', ssCtrl | ssLeft));  // mouse buttons held do not count
  EXPECT_TRUE(LList->IsShortCut(vk::Left, ssAlt));
  EXPECT_EQ(LQuit, 1);
  // The disabled Back action shares this counter, so 1 means that only Alt+Left ran.
  EXPECT_EQ(LBack, 1);
}

TEST(ShortCut, LayoutsSetThemAndOneNamingNoKeyFailsAtItsValue) {
  EnsureClassesRegistered();
  const std::string LHead = "object Form1: TForm\n  object List1: TActionList\n    object Act1: TAction\n      ShortCut = ";
  const std::string LTail = "\n    end\n  end\nend\n";
  TForm LForm(nullptr);
  LoadLayoutText(&LForm, TPublishedTable{}, LHead + "'Alt+Left'" + LTail, "TEST");
  EXPECT_EQ(dynamic_cast<TAction*>(LForm.FindComponent("Act1"))->ShortCut(), vk::Left | scAlt);
  TForm LBroken(nullptr);
  try {
    LoadLayoutText(&LBroken, TPublishedTable{}, LHead + "'Ctrl+Nope'" + LTail, "TEST");
    ADD_FAILURE() << "loaded";
  } catch (const EReadError& E) {
    // The column is that of the value's opening quote: six spaces, "ShortCut" and " = " make 17
    // characters before it.
    EXPECT_EQ(E.Message(), "TEST(4:18): Unknown shortcut 'Ctrl+Nope'");
  }
}

}  // namespace
