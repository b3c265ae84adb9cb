/*
 * Tests the parser for style texts and the manager that holds the active style. Styles are stored
 * as resources, and the manager finds one by the Name inside its text, makes it active and calls
 * the change handlers. The fixture puts the manager back to the system style around each of its
 * tests and records error dialogs and changes, so the counts start from a known state. The parser
 * tests work on a text directly and leave the active style alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/resources/Resources.h"
#include "platform/styles/Style.h"
#include "platform/styles/StyleManager.h"

namespace {
// Brightness from 0 for black to 255 for white, with green weighing most. The weights add up to 1,
// so a grey gives its own level: 192,192,192 against 26,26,26 differs by 166.
double Luminance(TColor C) { return 0.299 * GetRValue(C) + 0.587 * GetGValue(C) + 0.114 * GetBValue(C); }

class StyleManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Done before the handler is added, so that a change made by the reset is not counted.
    TStyleManager::ResetToSystemStyle();
    TStyleManager::SetErrorDialogHook([this](const std::string& AText) { FDialogs.push_back(AText); });
    FHandlerId = TStyleManager::AddChangeHandler([this] { ++FChanges; });
  }
  void TearDown() override {
    // The handler points to this fixture, which is destroyed after the test, so it must not stay
    // registered.
    TStyleManager::RemoveChangeHandler(FHandlerId);
    TStyleManager::ResetToSystemStyle();
  }
  std::vector<std::string> FDialogs;
  int FChanges = 0;
  int FHandlerId = 0;
};

TEST_F(StyleManagerTest, SystemStyleIsActiveByDefaultAndUsesThePlatformTable) {
  TCustomStyle* LStyle = TStyleManager::ActiveStyle();
  ASSERT_NE(LStyle, nullptr);
  EXPECT_EQ(LStyle->Name(), "Windows");
  EXPECT_TRUE(LStyle->IsSystemStyle());
  EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
  // A system colour is SystemColorBit with the table index in the low bits, so this walks the
  // whole table.
  for (int I = 0; I < COLOR_COUNT; ++I) EXPECT_EQ(LStyle->GetSystemColor(SystemColorBit | TColor(I)), GetSysColor(I));
  EXPECT_EQ(LStyle->GetStyleColor(scGenericBackground), RGB(240, 240, 240));
  EXPECT_EQ(LStyle->GetStyleFontColor(sfButtonTextNormal), RGB(0, 0, 0));
}

TEST_F(StyleManagerTest, QuenloDarkHasItsColoursAndFallsThroughForTheRest) {
  ASSERT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  TCustomStyle* LStyle = TStyleManager::ActiveStyle();
  EXPECT_EQ(LStyle->Name(), "Quenlo Dark");
  EXPECT_FALSE(LStyle->IsSystemStyle());
  EXPECT_TRUE(TStyleManager::IsCustomStyleActive());
  struct TCase {
    TColor Color;
    TColor Expected;
    bool InStyle;
  };
  // The last column tells whether the style itself defines the colour. Rows with false still
  // expect a value: a system colour the style leaves out falls through, a plain RGB value comes
  // back unchanged and clNone turns into black.
  const TCase LCases[] = {
      {clBtnFace, RGB(26, 26, 26), true},
      {clInactiveCaption, RGB(26, 26, 26), true},
      {cl3DLight, RGB(55, 55, 55), true},
      {clBtnShadow, RGB(0, 0, 0), true},
      {cl3DDkShadow, RGB(0, 0, 0), true},
      {clWindowText, RGB(0, 0, 0), true},
      {clHighlightText, RGB(255, 255, 255), true},
      {clGradientActiveCaption, RGB(185, 209, 234), false},
      {clGradientInactiveCaption, RGB(215, 228, 242), false},
      {clAppWorkSpace, RGB(171, 171, 171), false},
      {RGB(1, 2, 3), RGB(1, 2, 3), false},
      {clNone, clBlack, false},
  };
  for (const TCase& C : LCases) {
    EXPECT_EQ(LStyle->GetSystemColor(C.Color), C.Expected) << std::hex << C.Color;
    EXPECT_EQ(LStyle->HasSystemColor(C.Color), C.InStyle) << std::hex << C.Color;
  }
  EXPECT_EQ(LStyle->GetStyleColor(scGenericBackground), RGB(26, 26, 26));
  EXPECT_EQ(LStyle->GetStyleFontColor(sfButtonTextNormal), RGB(192, 192, 192));
  // The painters put text in these colours on the style's panels and forms.
  for (TStyleFont F : {sfWindowTextNormal, sfPanelTextNormal, sfTextLabelNormal, sfEditBoxTextNormal})
    for (TColor LBack : {LStyle->GetSystemColor(clBtnFace), LStyle->GetStyleColor(scPanel),
                         LStyle->GetStyleColor(scWindow), LStyle->GetStyleColor(scEdit)})
      EXPECT_GT(Luminance(LStyle->GetStyleFontColor(F)) - Luminance(LBack), 120) << StyleFontToIdent(F);
}

TEST_F(StyleManagerTest, TrySetStyleSwitchesAndNotifiesOnce) {
  EXPECT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  EXPECT_EQ(FChanges, 1);
  TCustomStyle* LDark = TStyleManager::ActiveStyle();
  EXPECT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  EXPECT_EQ(TStyleManager::ActiveStyle(), LDark);
  // Choosing the style that is already active succeeds, keeps the same object and calls no
  // handler.
  EXPECT_EQ(FChanges, 1);
  TStyleManager::SetStyle("Quenlo Light");
  EXPECT_EQ(TStyleManager::ActiveStyle()->Name(), "Quenlo Light");
  EXPECT_GT(Luminance(TStyleManager::ActiveStyle()->GetStyleColor(scGenericBackground)), 200);
  EXPECT_EQ(FChanges, 2);
  EXPECT_TRUE(TStyleManager::TrySetStyle("Windows"));
  EXPECT_TRUE(TStyleManager::ActiveStyle()->IsSystemStyle());
  EXPECT_EQ(FChanges, 3);
  EXPECT_TRUE(FDialogs.empty());
}

TEST_F(StyleManagerTest, MissingStyleShowsTheDialogAndKeepsTheActiveStyle) {
  ASSERT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  TCustomStyle* LDark = TStyleManager::ActiveStyle();
  // Forgets the switch to the dark style, so the check at the end counts only what the failed
  // attempts cause.
  FChanges = 0;
  // Besides unknown and empty names, these try the right name in the wrong case and the resource's
  // name in place of the style's own; lookup wants the exact Name.
  for (const char* LName : {"Quenlo Purple", "quenlo dark", "QUENLODARK", ""}) {
    FDialogs.clear();
    EXPECT_FALSE(TStyleManager::TrySetStyle(LName));
    EXPECT_EQ(FDialogs, std::vector<std::string>{std::string("Style '") + LName + "' not found"});
    EXPECT_EQ(TStyleManager::ActiveStyle(), LDark);
  }
  FDialogs.clear();
  // With false as second argument the failure is told by the result alone.
  EXPECT_FALSE(TStyleManager::TrySetStyle("Quenlo Purple", false));
  EXPECT_TRUE(FDialogs.empty());
  try {
    TStyleManager::SetStyle("Quenlo Purple");
    ADD_FAILURE() << "SetStyle did not throw";
  } catch (const EStyleError& E) {
    EXPECT_EQ(E.Message(), "Style 'Quenlo Purple' not found");
  }
  EXPECT_EQ(TStyleManager::ActiveStyle(), LDark);
  EXPECT_EQ(FChanges, 0);
}

TEST_F(StyleManagerTest, StylesAddedAtRunTimeAreFoundAndListed) {
  // The system style comes first, though it is not among the style resources; the others follow in
  // resource order.
  EXPECT_EQ(TStyleManager::StyleNames(), (std::vector<std::string>{"Windows", "Quenlo Dark", "Quenlo Light"}));
  Resources::Add(StyleResourceType, "TESTSTYLE", "Name = Test Style\n[SystemColors]\nclBtnFace = 1,2,3\n");
  // The list shows the Name from the text, not the resource name TESTSTYLE, and needs no further
  // call after Add.
  EXPECT_EQ(TStyleManager::StyleNames().back(), "Test Style");
  EXPECT_TRUE(TStyleManager::TrySetStyle("Test Style"));
  EXPECT_EQ(TStyleManager::ActiveStyle()->GetSystemColor(clBtnFace), RGB(1, 2, 3));
  // A broken style resource neither hides the others nor goes unreported.
  Resources::Add(StyleResourceType, "TESTBROKEN", "Name = Broken\n[Nonsense]\n");
  EXPECT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  EXPECT_FALSE(TStyleManager::TrySetStyle("Broken"));
  // Exactly one dialog: the switch to Quenlo Dark stayed silent about the broken resource, and
  // only asking for "Broken" reported it. Fatal, since the next check reads the first entry.
  ASSERT_EQ(FDialogs.size(), 1u);
  EXPECT_NE(FDialogs[0].find("TESTBROKEN, line 2"), std::string::npos) << FDialogs[0];
  // The fixture resets the manager but not the resources, and the test of the shipped styles below
  // expects to find only those.
  Resources::Remove(StyleResourceType, "TESTSTYLE");
  Resources::Remove(StyleResourceType, "TESTBROKEN");
  EXPECT_EQ(TStyleManager::ActiveStyle()->Name(), "Quenlo Dark");
}

TEST_F(StyleManagerTest, HandlersCanBeRemoved) {
  int LOther = 0;
  int LId = TStyleManager::AddChangeHandler([&] { ++LOther; });
  TStyleManager::SetStyle("Quenlo Dark");
  TStyleManager::RemoveChangeHandler(LId);
  TStyleManager::ResetToSystemStyle();
  EXPECT_EQ(LOther, 1);
  // One more than LOther, because the reset to the system style also notifies the handlers still
  // registered.
  EXPECT_EQ(FChanges, 2);
}

TEST(Style, ParsesCommentsBlanksAndLineEndsAndFallsBackPerRole) {
  // The text starts with a UTF-8 byte order mark, uses CR LF, indents names and headings, puts
  // blanks around the numbers and ends without a line end; none of this may change the result.
  auto LStyle = TCustomStyle::Parse(
      "\xEF\xBB\xBF# comment\r\n  Name =  My Look  \r\n\r\n[SystemColors]\r\n"
      "clBtnFace =  1 , 2 ,3\r\n\t[ FontColors ]\r\nsfTextLabelHot = 200,201,202",
      "test");
  EXPECT_EQ(LStyle->Name(), "My Look");
  EXPECT_EQ(LStyle->GetSystemColor(clBtnFace), RGB(1, 2, 3));
  // The text does not set scPanel, which follows the style's own clBtnFace; scEdit, also left out,
  // stays white and ignores that entry.
  EXPECT_EQ(LStyle->GetStyleColor(scPanel), RGB(1, 2, 3));
  EXPECT_EQ(LStyle->GetStyleColor(scEdit), RGB(255, 255, 255));
  EXPECT_EQ(LStyle->GetStyleFontColor(sfTextLabelHot), RGB(200, 201, 202));
  // Setting the hot label colour does not touch the normal one, which keeps its fallback.
  EXPECT_EQ(LStyle->GetStyleFontColor(sfTextLabelNormal), RGB(0, 0, 0));
  EXPECT_EQ(LStyle->GetStyleFontColor(sfButtonTextDisabled), RGB(109, 109, 109));
}

TEST(Style, EveryShippedStyleParsesWithAUniqueName) {
  std::vector<std::string> LNames;
  for (const std::string& LRes : Resources::Names(StyleResourceType)) {
    auto LStyle = TCustomStyle::Parse(Resources::Find(StyleResourceType, LRes), LRes);
    // A style is chosen by its Name, so two with the same one could not be told apart.
    EXPECT_EQ(std::count(LNames.begin(), LNames.end(), LStyle->Name()), 0) << LStyle->Name();
    LNames.push_back(LStyle->Name());
  }
  EXPECT_EQ(LNames, (std::vector<std::string>{"Quenlo Dark", "Quenlo Light"}));
}

TEST(Style, ParseErrorsNameTheSourceLineAndColumn) {
  struct TCase {
    const char* Text;
    int Line, Column;
    const char* Says;
  };
  // Lines and columns count from 1, and columns count characters, not bytes: in the first case the
  // bracket is column 1, the two-byte letter column 2 and the missing bracket column 3. A tab
  // counts as one, which puts the x of the second case at column 15. A bad value is reported where
  // it starts, but an empty one at the equals sign, as column 11 for "clBtnFace =".
  const TCase LCases[] = {
      {"Name = A\n[\xC3\xA4", 2, 3, "expected ']'"},
      {"Name = A\n[SystemColors]\n \tclBtnFace = x", 3, 15, "bad colour 'x'"},
      {"Foo = 1", 1, 1, "unknown key 'Foo'"},
      {"Name =", 1, 6, "empty Name"},
      {"Name = A\nName = B", 2, 1, "duplicate Name"},
      {"Name = A\n[Bogus]", 2, 2, "unknown section 'Bogus'"},
      {"Name = A\r\n\r\n[SystemColors", 3, 14, "expected ']'"},
      {"Name = A\n# c\n\n[StyleColors]\nscPanel 1,2,3", 5, 1, "expected 'key = value'"},
      {"Name = A\n[StyleColors]\n= 1,2,3", 3, 1, "expected 'key = value'"},
      {"Name = A\n[SystemColors]\nclNope = 1,2,3", 3, 1, "unknown system colour 'clNope'"},
      {"Name = A\n[SystemColors]\nclBlack = 1,2,3", 3, 1, "unknown system colour 'clBlack'"},
      {"Name = A\n[SystemColors]\nclbtnface = 1,2,3", 3, 1, "unknown system colour 'clbtnface'"},
      {"Name = A\n[SystemColors]\n$FF000019 = 1,2,3", 3, 1, "unknown system colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = 1,2", 3, 13, "bad colour '1,2'"},
      {"Name = A\n[SystemColors]\nclBtnFace = 1,2,256", 3, 13, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = 1,2,3,4", 3, 13, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = -1,2,3", 3, 13, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = a,b,c", 3, 13, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = 1,,3", 3, 13, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace =", 3, 11, "bad colour"},
      {"Name = A\n[SystemColors]\nclBtnFace = 1,2,3\nclBtnFace = 1,2,3", 4, 1, "duplicate entry 'clBtnFace'"},
      {"Name = A\n[StyleColors]\nscNope = 1,2,3", 3, 1, "unknown style colour 'scNope'"},
      {"Name = A\n[StyleColors]\nsfButtonTextNormal = 1,2,3", 3, 1, "unknown style colour"},
      {"Name = A\n[FontColors]\nsfNope = 1,2,3", 3, 1, "unknown font colour 'sfNope'"},
      {"Name = A\n[FontColors]\nName = B", 3, 1, "unknown font colour 'Name'"},
  };
  for (const TCase& C : LCases) {
    try {
      TCustomStyle::Parse(C.Text, "SRC");
      ADD_FAILURE() << "parsed: " << C.Text;
    } catch (const EStyleError& E) {
      EXPECT_EQ(E.Message().rfind("SRC, line " + std::to_string(C.Line) + ", column " + std::to_string(C.Column) + ": ", 0), 0u) << E.Message();
      EXPECT_NE(E.Message().find(C.Says), std::string::npos) << E.Message();
    }
  }
  // None of these gives a Name, which a style must have even when its colours are valid.
  for (const char* LText : {"", "# only a comment\n", "[SystemColors]\nclBtnFace = 1,2,3\n"})
    EXPECT_THROW(TCustomStyle::Parse(LText, "SRC"), EStyleError) << LText;
}
}  // namespace
