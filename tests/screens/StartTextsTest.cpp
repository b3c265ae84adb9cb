// The texts the font setup lays out ahead, against what loading really makes.
#include <set>
#include <tuple>

#include "ScreenFixture.h"
#include "app/StartTexts.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/resources/Resources.h"

namespace {
using TText = std::tuple<std::string, int, TFontStyles, std::string>;

// As a set, the samples compare without regard to order, and a text named twice in the same font
// counts once.
std::set<TText> AsSet(const std::vector<TextEngine::TSample>& A) {
  std::set<TText> L;
  for (const auto& S : A) L.insert({S.FontName, S.PixelSize, S.Style, S.Text});
  return L;
}

// What the loaded form's labels and panels show, each in its own font.
void Shown(TComponent* AOwner, std::set<TText>& ATexts) {
  // Goes through what the form owns rather than down the tree of parents, so labels nested in
  // panels are met without recursion.
  for (int I = 0; I < AOwner->ComponentCount(); ++I) {
    auto* C = dynamic_cast<TControl*>(AOwner->Components(I));
    auto* LPanel = dynamic_cast<TPanel*>(C);
    // Components that are not controls give a null C, which is tested before its caption is read.
    // A panel counts only while it shows its caption.
    if (!C || C->Caption().empty() || (!dynamic_cast<TLabel*>(C) && !(LPanel && LPanel->ShowCaption()))) continue;
    ATexts.insert({C->Font().Name(), C->Font().PixelSize(), C->Font().Style(), C->Caption()});
  }
}
}  // namespace

class StartTextsTest : public TScreenTest {};

TEST_F(StartTextsTest, NamesExactlyTheTextsTheShippedScreensShowInTheirFonts) {
  Start();
  std::set<TText> LLoaded;
  Shown(GridForm, LLoaded);
  Shown(DetailForm, LLoaded);
  // Both sides must match in full: a text left out fails, and so does one too many.
  EXPECT_EQ(AsSet(StartTexts({"TGRIDFORM", "TDETAILFORM"})), LLoaded);
}

TEST(StartTexts, FollowsFontsDownTheTreeAndSkipsWhatIsNotDrawn) {
  // In the first case the label ends up with Segoe UI from the form, bold from the panel and its
  // own height of 15 in place of -20. The panel passes its style on although its own caption is
  // hidden.
  struct {
    const char* What;
    const char* Layout;
    std::set<TText> Texts;
  } const Cases[] = {
      {"a child takes its parent's font and changes part of it",
       "object F: TForm\n Font.Name = 'Segoe UI'\n Font.Height = -20\n"
       " object P: TPanel\n  ShowCaption = False\n  Caption = 'hidden'\n  Font.Style = [fsBold]\n"
       "  object L: TLabel\n   Caption = 'a'\n   Font.Height = 15\n  end\n end\nend\n",
       {{"Segoe UI", 15, fsBold, "a"}}},
      {"ParentFont = False starts from the default font",
       "object F: TForm\n Font.Name = 'Segoe UI'\n object L: TLabel\n  ParentFont = False\n  Caption = 'b'\n end\nend\n",
       {{"Tahoma", 11, 0, "b"}}},
      {"a panel's shown caption counts, an action's and a form's do not",
       "object F: TForm\n Caption = 'title'\n object P: TPanel\n  Caption = 'c'\n end\n"
       " object A: TActionList\n  object A1: TAction\n   Caption = 'd'\n  end\n end\nend\n",
       {{"Tahoma", 11, 0, "c"}}},
      {"an unreadable layout names nothing", "object F: TForm\n Caption = \n", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Resources::Add("RCDATA", "STARTTEXTSCASE", C.Layout);
    // NOSUCHLAYOUT is never added, so each case also checks that an unknown layout contributes no
    // text and does not disturb the other one.
    EXPECT_EQ(AsSet(StartTexts({"STARTTEXTSCASE", "NOSUCHLAYOUT"})), C.Texts);
  }
  Resources::Remove("RCDATA", "STARTTEXTSCASE");
}
