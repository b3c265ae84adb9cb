/*
 * Loads layout texts into small test components and checks the resulting tree, the decoded values
 * and the errors. Class descriptions registered at startup map property names to setters, which
 * convert each value through the read context and store it in the component. References to
 * components are handed over as callbacks, because a target may stand later in the text, while
 * handlers and published fields are matched against the root's table. The components note the
 * loader's state as they are filled, so the order of its steps can be checked too. Further tests
 * parse without building components, or query the class registry directly.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/resources/Resources.h"
#include "platform/streaming/Layout.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"

namespace {

// One list shared by the tests of the program and kept between them, so a test that compares it
// has to clear it first.
std::vector<std::string>& LoadedLog() {
  static std::vector<std::string> L;
  return L;
}

// Base of the test controls. It keeps its parent and a snapshot of the loader's state at the first
// property, which shows whether the parent and the loading flag were set before any value arrived.
class TTestControl : public TComponent {
  QUENLO_CLASS(TTestControl)
public:
  using TComponent::TComponent;
  void SetParentComponent(TComponent* AParent) override { ParentComponent = AParent; }
  void Loaded() override {
    LoadedLog().push_back(Name());
    TComponent::Loaded();
  }
  // What the loader had done by the time the first property arrived.
  void NoteProperty() {
    // Only the first call counts; later properties must not overwrite the snapshot.
    if (Seen) return;
    Seen = true;
    ParentAtFirstProperty = ParentComponent;
    LoadingAtFirstProperty = Loading();
  }
  TComponent* ParentComponent = nullptr;
  TComponent* ParentAtFirstProperty = nullptr;
  bool LoadingAtFirstProperty = false, Seen = false;
  int Left = 0, Top = 0, Width = 0;
};

enum TTestAlign { taNone, taTop, taClient };
enum TTestOption : unsigned { boFirst = 1, boSecond = 2, boThird = 4 };

struct TTestItem {
  std::string Text;
  int Count = 0;
  TComponent* Target = nullptr;
  std::list<TTestItem> Children;  // a list: references capture item addresses
};

// Has one property for each kind of value the read context converts: text, colour, enumeration,
// set, boolean, binary, reference, collection and the three kinds of handler.
class TTestBox : public TTestControl {
  QUENLO_CLASS(TTestBox)
public:
  using TTestControl::TTestControl;
  std::string Caption;
  TColor Color = clNone;
  TTestAlign Align = taNone;
  // Starts non-empty so that reading [] makes a visible change to 0.
  unsigned Options = boSecond;
  bool Visible = true;
  std::string Data;
  TComponent* Buddy = nullptr;
  std::list<TTestItem> Items;
  TNotifyEvent OnClick;
  TKeyEvent OnKey;
  TGestureEvent OnGesture;
};

class TTestLabel : public TTestControl {
  QUENLO_CLASS(TTestLabel)
public:
  using TTestControl::TTestControl;
};

// Root of the test layouts. It offers fields for the loader to bind and handlers for it to
// connect, and records what the handlers receive.
class TTestRoot : public TComponent {
  QUENLO_CLASS(TTestRoot)
public:
  TTestRoot() : TComponent(nullptr) {}
  // The owned components go here, while the members of this class still exist; the base destructor
  // would run after they are gone.
  ~TTestRoot() override { DestroyComponents(); }
  void Loaded() override {
    LoadedLog().push_back(Name());
    TComponent::Loaded();
  }

  void BoxClick(TObject* ASender) { Clicks.push_back(ASender); }
  void BoxKeyDown(TObject* ASender, std::uint16_t& AKey, TShiftState AShift) {
    KeySender = ASender;
    LastKey = AKey;
    LastShift = AShift;
    // Clearing the key lets the test see that the change reaches the caller's variable.
    AKey = 0;
  }
  void BoxGesture(TObject* ASender, const TGestureEventInfo& AInfo, bool& AHandled) {
    GestureSender = ASender;
    LastGesture = AInfo.GestureID;
    AHandled = true;
  }

  // Names the fields and handlers the loader may use. Each listed field must find a component of
  // its name and class, or the load fails: a layout without Box2 is refused even if the rest of it
  // is right.
  static const TPublishedTable& Table() {
    static const TPublishedTable L{
        {PUBLISH_FIELD(TTestRoot, Box1), PUBLISH_FIELD(TTestRoot, Inner), PUBLISH_FIELD(TTestRoot, Box2)},
        {PUBLISH_NOTIFY(TTestRoot, BoxClick), PUBLISH_KEY(TTestRoot, BoxKeyDown),
         PUBLISH_GESTURE(TTestRoot, BoxGesture)}};
    return L;
  }

  std::string Caption, FontName;
  int FontHeight = 0;
  bool LoadingAtCaption = false;
  TTestBox *Box1 = nullptr, *Inner = nullptr, *Box2 = nullptr;
  std::vector<TObject*> Clicks;
  TObject *KeySender = nullptr, *GestureSender = nullptr;
  std::uint16_t LastKey = 0;
  TShiftState LastShift = 0;
  int LastGesture = 0;
};

// Deliberately has no registration below, to bring about the error for a root of an unregistered
// class.
class TTestUnregRoot : public TComponent {
  QUENLO_CLASS(TTestUnregRoot)
public:
  TTestUnregRoot() : TComponent(nullptr) {}
};

// The way the control setters reach their object, so that the snapshot is taken before the first
// value is written. The cast is unchecked; S must be a TTestControl. The setters of the root cast
// for themselves, since TTestRoot does not derive from it.
TTestControl* Ctl(TComponent* S) {
  auto* L = static_cast<TTestControl*>(S);
  L->NoteProperty();
  return L;
}
TTestBox* Box(TComponent* S) {
  // Called for its note of the first property; the result is not needed.
  Ctl(S);
  return static_cast<TTestBox*>(S);
}

// Fills the list from a collection value, one element for each item, and calls itself for nested
// children. The element is added before its properties are read, because the setters write
// straight into it.
void ReadItems(std::list<TTestItem>& AItems, const TLayoutValue& V, TReadContext& C) {
  for (const TLayoutItem& I : C.AsCollection(V)) {
    TTestItem& LItem = AItems.emplace_back();
    C.ReadItem(I, [&](const TLayoutProperty& P) {
      // Names are tried in turn, and the false at the end reports a name that no branch knows,
      // which the loader turns into an "Unknown property" error. The callback for Target may run
      // after this function has returned, so it captures the list element, which stays at its
      // address while others are added.
      if (P.Name == "Text") LItem.Text = C.AsString(P.Value);
      else if (P.Name == "Count") LItem.Count = C.AsInt(P.Value);
      else if (P.Name == "Target") C.Reference(P.Value, [&LItem](TComponent* A) { LItem.Target = A; });
      else if (P.Name == "Children") ReadItems(LItem.Children, P.Value, C);
      else return false;
      return true;
    });
  }
}

using TCtx = TReadContext;
using TVal = TLayoutValue;

// Has neither base nor factory: it serves to hand Left, Top and Width down to the classes that
// name it as their base.
const TClassInfo TestControlInfo{
    "TTestControl",
    nullptr,
    nullptr,
    {{"Left", [](TComponent* S, const TVal& V, TCtx& C) { Ctl(S)->Left = C.AsInt(V); }},
     {"Top", [](TComponent* S, const TVal& V, TCtx& C) { Ctl(S)->Top = C.AsInt(V); }},
     {"Width", [](TComponent* S, const TVal& V, TCtx& C) {
        // Converted first, so that text that is no integer fails with the position of the value.
        int L = C.AsInt(V);
        // A setter's own exception carries no position. The loader has to add it, and the broken
        // case "setter's own failure" expects the place and name of the property, not of the
        // value. The check stands before the assignment, so a refused width changes nothing.
        if (L < 0) throw EInvalidOperation("Width must not be negative");
        Ctl(S)->Width = L;
      }}}};

// Gets Left, Top and Width through the base description; listed here are the properties the box
// adds. The factory receives the owner, and the parent is set separately through
// SetParentComponent.
const TClassInfo TestBoxInfo{
    "TTestBox",
    &TestControlInfo,
    [](TComponent* AOwner) -> TComponent* { return new TTestBox(AOwner); },
    {{"Caption", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->Caption = C.AsString(V); }},
     {"Color", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->Color = C.AsColor(V); }},
     {"Align",
      [](TComponent* S, const TVal& V, TCtx& C) {
        // The names in the text are those given here, not the C++ names: alTop in a layout gives
        // taTop.
        Box(S)->Align = TTestAlign(C.AsEnum(V, {{"alNone", taNone}, {"alTop", taTop}, {"alClient", taClient}}));
      }},
     {"Options",
      [](TComponent* S, const TVal& V, TCtx& C) {
        // The result is the sum of the bits: [boFirst, BOTHIRD] gives 1 | 4 = 5, whatever the case
        // of the letters. The default boSecond is replaced, not added to.
        Box(S)->Options = C.AsSet(V, {{"boFirst", boFirst}, {"boSecond", boSecond}, {"boThird", boThird}});
      }},
     {"Visible", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->Visible = C.AsBoolean(V); }},
     {"Data", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->Data = C.AsBinary(V); }},
     {"Buddy",
      [](TComponent* S, const TVal& V, TCtx& C) {
        // Box(S) runs now, so the property is noted at the right time, while the assignment waits
        // until the named component is known. In the valid layout Box1 names Box2 before Box2 has
        // been created.
        C.Reference(V, [L = Box(S)](TComponent* A) { L->Buddy = A; });
      }},
     {"Items", [](TComponent* S, const TVal& V, TCtx& C) { ReadItems(Box(S)->Items, V, C); }},
     {"OnClick", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->OnClick = C.NotifyHandler(V); }},
     {"OnKey", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->OnKey = C.KeyHandler(V); }},
     {"OnGesture", [](TComponent* S, const TVal& V, TCtx& C) { Box(S)->OnGesture = C.GestureHandler(V); }}}};

const TClassInfo TestLabelInfo{
    "TTestLabel", &TestControlInfo, [](TComponent* AOwner) -> TComponent* { return new TTestLabel(AOwner); }, {}};

// A description with no C++ class behind it. The missing factory makes the loader refuse to create
// it, which differs from not knowing the class.
const TClassInfo TestAbstractInfo{"TTestAbstract", &TestControlInfo, nullptr, {}};

// Needs no factory, because the caller makes the root and passes it in. The dotted names are plain
// keys: there is no property "Font" of its own.
const TClassInfo TestRootInfo{
    "TTestRoot",
    nullptr,
    nullptr,
    {{"Caption",
      [](TComponent* S, const TVal& V, TCtx& C) {
        auto* L = static_cast<TTestRoot*>(S);
        L->Caption = C.AsString(V);
        // Keeps the flag as it was during the load, since it is cleared by the time the test can
        // look.
        L->LoadingAtCaption = L->Loading();
      }},
     {"Font.Name", [](TComponent* S, const TVal& V, TCtx& C) { static_cast<TTestRoot*>(S)->FontName = C.AsString(V); }},
     {"Font.Height",
      [](TComponent* S, const TVal& V, TCtx& C) { static_cast<TTestRoot*>(S)->FontHeight = C.AsInt(V); }}}};

// Registers at program start, before a test runs. These objects must stay below the descriptions
// they refer to, because globals of one file are constructed in the order they are written.
const TClassRegistration RegControl(TestControlInfo), RegBox(TestBoxInfo), RegLabel(TestLabelInfo),
    RegAbstract(TestAbstractInfo), RegRoot(TestRootInfo);

// One layout that uses each kind of value, with names in mixed case, a string continued on the
// next line, hex digits split by blanks and a line break, nested items, and references forward,
// backward and to the root. The tests below depend on its exact names and numbers.
const char* const ValidLayout = R"(object TestRoot: TTestRoot
  Caption = 'Root''s '#13#10'caption'   // a comment
  Font.Height = -19
  Font.Name = 'Open' +
    ' Sans'
  object Box1: TTestBox
    Left = 120
    Top = -3
    Caption = 'it''s'#13#10'two lines'
    Color = clBtnFace
    Align = alClient
    Options = [boFirst, BOTHIRD]
    Visible = false
    OnClick = BoxClick
    OnKey = BoxKeyDown
    OnGesture = BoxGesture
    Data = {48656C6C 6F0a
            00FF}
    Buddy = Box2
    Items = <
      item
        Text = 'first'
        Count = 3
        Target = Inner
        Children = <
          item
            Text = 'nested'
            Target = TestRoot
          end>
      end
      item
        Text = ''
      end>
    object Inner: TTestBox
      Color = 255
      Options = []
      Buddy = testroot
      Visible = TRUE
    end
  end
  object Box2: TTestBox
    Left = 7
    Buddy = Box1
    OnClick = BoxClick
  end
end
)";

TEST(LayoutLoad, BuildsTreeWithValuesReferencesAndBindings) {
  // Earlier tests may have left names in the shared log.
  LoadedLog().clear();
  TTestRoot R;
  LoadLayoutText(&R, TTestRoot::Table(), ValidLayout, "TESTRES");

  EXPECT_EQ(R.Name(), "TestRoot");
  EXPECT_EQ(R.Caption, "Root's \r\ncaption");
  EXPECT_EQ(R.FontHeight, -19);
  EXPECT_EQ(R.FontName, "Open Sans");
  EXPECT_TRUE(R.LoadingAtCaption);

  // The root owns the nested Inner too, so there are three components in the order their objects
  // open in the text. Nesting shows in the parent, not in the owner.
  ASSERT_EQ(R.ComponentCount(), 3);
  auto* B1 = dynamic_cast<TTestBox*>(R.Components(0));
  auto* In = dynamic_cast<TTestBox*>(R.Components(1));
  auto* B2 = dynamic_cast<TTestBox*>(R.Components(2));
  ASSERT_TRUE(B1 && In && B2);
  EXPECT_EQ(B1->Name(), "Box1");
  EXPECT_EQ(In->Name(), "Inner");
  EXPECT_EQ(B2->Name(), "Box2");
  for (TTestBox* L : {B1, In, B2}) {
    EXPECT_EQ(L->Owner(), &R) << L->Name();
    // Parent and loading flag must both be in place before the first property arrives, and the
    // flag must be cleared once the load is over.
    EXPECT_TRUE(L->LoadingAtFirstProperty) << L->Name();
    EXPECT_EQ(L->ParentAtFirstProperty, L->ParentComponent) << L->Name();
    EXPECT_FALSE(L->Loading()) << L->Name();
  }
  EXPECT_FALSE(R.Loading());
  EXPECT_EQ(B1->ParentComponent, &R);
  EXPECT_EQ(In->ParentComponent, B1);
  EXPECT_EQ(B2->ParentComponent, &R);

  EXPECT_EQ(B1->Left, 120);
  EXPECT_EQ(B1->Top, -3);
  EXPECT_EQ(B1->Caption, "it's\r\ntwo lines");
  EXPECT_EQ(B1->Color, clBtnFace);
  EXPECT_EQ(In->Color, TColor(255));
  EXPECT_EQ(B1->Align, taClient);
  EXPECT_EQ(B1->Options, unsigned(boFirst | boThird));
  EXPECT_EQ(In->Options, 0u);
  EXPECT_FALSE(B1->Visible);
  EXPECT_TRUE(In->Visible);
  // The length is given because the data holds a zero byte, at which a plain literal would stop:
  // five letters, the line feed, 00 and FF make 8.
  EXPECT_EQ(B1->Data, std::string("Hello\n\0\xFF", 8));

  EXPECT_EQ(B1->Buddy, B2);  // forward
  EXPECT_EQ(B2->Buddy, B1);  // backward
  EXPECT_EQ(In->Buddy, &R);  // the root by its own name

  ASSERT_EQ(B1->Items.size(), 2u);
  const TTestItem& I1 = B1->Items.front();
  EXPECT_EQ(I1.Text, "first");
  EXPECT_EQ(I1.Count, 3);
  EXPECT_EQ(I1.Target, In);
  ASSERT_EQ(I1.Children.size(), 1u);
  EXPECT_EQ(I1.Children.front().Text, "nested");
  EXPECT_EQ(I1.Children.front().Target, &R);
  EXPECT_EQ(B1->Items.back().Text, "");
  EXPECT_EQ(B1->Items.back().Target, nullptr);

  EXPECT_EQ(R.Box1, B1);
  EXPECT_EQ(R.Inner, In);
  EXPECT_EQ(R.Box2, B2);

  ASSERT_TRUE(B1->OnClick && B2->OnClick);
  // Both boxes are connected to the same method of the root, and the sender tells them apart.
  B1->OnClick(B1);
  B2->OnClick(B2);
  EXPECT_EQ(R.Clicks, (std::vector<TObject*>{B1, B2}));
  EXPECT_FALSE(In->OnClick);

  std::uint16_t LKey = 27;
  B1->OnKey(B1, LKey, ssShift);
  EXPECT_EQ(R.KeySender, B1);
  EXPECT_EQ(R.LastKey, 27);
  EXPECT_EQ(R.LastShift, ssShift);
  EXPECT_EQ(LKey, 0) << "the key is passed by reference";

  bool LHandled = false;
  TGestureEventInfo LInfo;
  LInfo.GestureID = sgiUp;
  B1->OnGesture(B1, LInfo, LHandled);
  EXPECT_TRUE(LHandled);
  EXPECT_EQ(R.GestureSender, B1);
  EXPECT_EQ(R.LastGesture, sgiUp);

  // Loaded runs after the whole tree is read, in the order of creation, with the root last. A
  // component can therefore rely on its references there, but its children have not had their own
  // call yet.
  EXPECT_EQ(LoadedLog(), (std::vector<std::string>{"Box1", "Inner", "Box2", "TestRoot"}));
}

// Loads the same text by resource name. A missing resource raises EResNotFound rather than a read
// error, as there is no text in which to give a position.
TEST(LayoutLoad, FetchesTheTextFromResources) {
  Resources::Add("RCDATA", "TTESTROOTLAYOUT", ValidLayout);
  TTestRoot R;
  LoadLayout(&R, TTestRoot::Table(), "TTESTROOTLAYOUT");
  EXPECT_EQ(R.Box2->Left, 7);
  // The resource store outlives the test, so the entry is taken out again.
  Resources::Remove("RCDATA", "TTESTROOTLAYOUT");

  TTestRoot LOther;
  EXPECT_THROW(LoadLayout(&LOther, TTestRoot::Table(), "TNOSUCHLAYOUT"), EResNotFound);
}

// A faulty layout and the error it must give. Line and column count from 1, and the name is empty
// where there is no token to blame.
struct TBrokenCase {
  const char* Label;
  const char* Text;
  int Line, Column;
  const char* Name;  // the offending name or token
  const char* What;  // part of the description
  bool UnregisteredRoot = false;
};

// Lines of a layout whose root is fine; most cases add one broken line.
#define ROOT "object TestRoot: TTestRoot\n"
#define BOX1 "  object Box1: TTestBox\n"

// A missing end is reported where the unclosed object or item opens, an unknown property at its
// name, and a value that does not fit at its start. An unknown set element is therefore reported
// at the bracket, column 15, but a comma with nothing after it at the token that follows, column
// 24. In "odd hex" the digits 0A 1 B2 pair up across the line break as 0A and 1B, and the 2 left
// over is the one named. Cases without Box2 still expect their own error, so the fields are
// checked last.
const TBrokenCase BrokenCases[] = {
    {"missing end", ROOT BOX1 "    Left = 1\nend\n", 1, 1, "TestRoot", "Missing 'end'"},
    {"missing end of item", ROOT BOX1 "    Items = <\n      item\n        Count = 1\n", 4, 7, "item", "Missing 'end'"},
    {"invalid character", ROOT "  Caption = @\nend", 2, 13, "@", "Invalid character"},
    {"unexpected token", ROOT "  Caption := 'x'\nend", 2, 11, ":", "Expected '='"},
    {"value missing", ROOT BOX1 "    Left =\n  end\nend", 4, 3, "end", "Expected a value"},
    {"trailing text", ROOT "end\nend\n", 3, 1, "end", "Expected the end of the text"},
    {"empty text", "// nothing\n", 2, 1, "", "Unexpected end of text"},
    {"unterminated string", ROOT "  Caption = 'abc\nend", 2, 13, "abc", "Unterminated string"},
    {"string plus nothing", ROOT "  Caption = 'abc' +\nend", 3, 1, "end", "Expected a string"},
    {"bad character code", ROOT "  Caption = 'a'#x\nend", 2, 16, "#", "Invalid character code"},
    {"bad number", ROOT BOX1 "    Left = 12ab\n  end\nend", 3, 12, "12ab", "Invalid number"},
    {"odd hex", ROOT BOX1 "    Data = {0A 1\n      B2}\n  end\nend", 4, 8, "2", "Odd number of hex digits"},
    {"non-hex in binary", ROOT BOX1 "    Data = {0G}\n  end\nend", 3, 14, "G", "Invalid character in binary"},
    {"trailing comma in set", ROOT BOX1 "    Options = [boFirst,]\n  end\nend", 3, 24, "]", "Expected a set element"},
    {"unknown class", ROOT "  Caption = 'x'\n  object Box1: TNoSuch\n  end\nend", 3, 3, "TNoSuch", "Unknown class"},
    {"class without factory", ROOT "  object Box1: TTestAbstract\n  end\nend", 2, 3, "TTestAbstract",
     "cannot be created"},
    {"unknown property", ROOT BOX1 "    Left = 1\n    Foo = 1\n  end\nend", 4, 5, "Foo", "Unknown property"},
    {"unknown dotted root property", ROOT "  Font.Size = 9\nend", 2, 3, "Font.Size", "Unknown property"},
    {"unknown enum value", ROOT BOX1 "    Align = alMiddle\n  end\nend", 3, 13, "alMiddle",
     "Unknown enumeration value"},
    {"unknown set element", ROOT BOX1 "    Options = [boFirst, boNope]\n  end\nend", 3, 15, "boNope",
     "Unknown set element"},
    {"unknown colour", ROOT BOX1 "    Color = clNoSuch\n  end\nend", 3, 13, "clNoSuch", "Unknown colour"},
    {"string for integer", ROOT BOX1 "    Left = 'abc'\n  end\nend", 3, 12, "abc",
     "Expected an integer, found a string"},
    {"integer for string", ROOT "  Caption = 12\nend", 2, 13, "12", "Expected a string, found an integer"},
    {"not a boolean", ROOT BOX1 "    Visible = Maybe\n  end\nend", 3, 15, "Maybe", "Expected True or False"},
    {"set for collection", ROOT BOX1 "    Items = []\n  end\nend", 3, 13, "[]", "Expected a collection"},
    {"integer out of range", ROOT BOX1 "    Left = 3000000000\n  end\nend", 3, 12, "3000000000", "out of range"},
    {"setter's own failure", ROOT BOX1 "    Width = -1\n  end\nend", 3, 5, "Width", "must not be negative"},
    {"unknown item property", ROOT BOX1 "    Items = <\n      item\n        Bogus = 1\n      end>\n  end\nend", 5, 9,
     "Bogus", "Unknown property"},
    {"unknown reference", ROOT BOX1 "    Buddy = Nobody\n  end\nend", 3, 13, "Nobody", "Unknown component"},
    {"unknown reference in item", ROOT BOX1 "    Items = <item Target = Ghost end>\n  end\nend", 3, 28, "Ghost",
     "Unknown component"},
    {"unknown handler", ROOT BOX1 "    OnClick = NoSuchClick\n  end\nend", 3, 15, "NoSuchClick", "Unknown handler"},
    {"handler of the wrong kind", ROOT BOX1 "    OnClick = BoxKeyDown\n  end\nend", 3, 15, "BoxKeyDown",
     "does not fit"},
    {"duplicate component name",
     ROOT BOX1 "  end\n  object Box2: TTestBox\n    object box1: TTestBox\n    end\n  end\nend", 5, 5, "box1",
     "Duplicate component name"},
    {"child named like the root", ROOT "  object TestRoot: TTestBox\n  end\nend", 2, 3, "TestRoot",
     "Duplicate component name"},
    {"published field unbound", ROOT BOX1 "    object Inner: TTestBox\n    end\n  end\nend", 1, 1, "Box2", "not bound"},
    {"published field of another class",
     ROOT BOX1 "    object Inner: TTestBox\n    end\n  end\n  object Box2: TTestLabel\n  end\nend", 1, 1, "Box2",
     "does not fit"},
    {"wrong root class", "object TestRoot: TOtherRoot\nend", 1, 1, "TOtherRoot", "does not describe a TTestRoot"},
    {"unregistered root class", "object Other: TTestUnregRoot\nend", 1, 1, "TTestUnregRoot", "not registered", true},
};

// Runs each broken layout against a fresh root, since a failed load may leave components behind.
TEST(LayoutLoad, BrokenLayoutsFailWithPositionAndName) {
  for (const TBrokenCase& C : BrokenCases) {
    SCOPED_TRACE(C.Label);
    std::unique_ptr<TComponent> LRoot;
    if (C.UnregisteredRoot) LRoot = std::make_unique<TTestUnregRoot>();
    else LRoot = std::make_unique<TTestRoot>();
    try {
      // The unregistered root gets the table of TTestRoot as well. Its load must fail on the
      // class, before any field of that table is bound.
      LoadLayoutText(LRoot.get(), TTestRoot::Table(), C.Text, "TESTRES");
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Resource(), "TESTRES");
      EXPECT_EQ(E.Line(), C.Line);
      EXPECT_EQ(E.Column(), C.Column);
      EXPECT_EQ(E.Name(), C.Name);
      // For the case "bad number" this is "TESTRES(3:12): ". Searching backwards from position 0
      // finds the prefix at the very start or not at all.
      std::string LPrefix = "TESTRES(" + std::to_string(C.Line) + ":" + std::to_string(C.Column) + "): ";
      EXPECT_EQ(E.Message().rfind(LPrefix, 0), 0u) << E.Message();
      EXPECT_NE(E.Message().find(C.What), std::string::npos) << E.Message();
      // The empty text has no name to quote. In the other cases the message must end with the name
      // in quotes, as in 'Foo'.
      if (*C.Name) {
        std::string LQuoted = std::string("'") + C.Name + "'";
        EXPECT_EQ(E.Message().substr(E.Message().size() - LQuoted.size()), LQuoted) << E.Message();
      }
    }
    // A failed load must also end the loading state, for the root and for the components made
    // before the error.
    EXPECT_FALSE(LRoot->Loading());
    for (int I = 0; I < LRoot->ComponentCount(); ++I) EXPECT_FALSE(LRoot->Components(I)->Loading());
  }
}

// Parses one value by wrapping it in a small object. Parsing alone does not look up classes, so TA
// need not be registered. If no property comes back, the failure is recorded and an empty value
// returned, so that the caller can go on.
TLayoutValue ParseValue(const std::string& AText) {
  TLayoutObject L = ParseLayout("object A: TA\n  P = " + AText + "\nend", "VALUES");
  EXPECT_EQ(L.Properties.size(), 1u);
  return L.Properties.empty() ? TLayoutValue{} : L.Properties[0].Value;
}

TEST(LayoutParse, DecodesValues) {
  // Both Int and Str are compared for each kind, so the one a kind does not use must keep its
  // default of 0 or empty text.
  struct TCase {
    const char* Text;
    TLayoutValue::TKind Kind;
    std::int64_t Int;
    std::string Str;
  };
  // Signs go with hex too: -$10 is -16. The smallest 64-bit number has to be read together with
  // its sign, because its magnitude is one more than the largest positive value. Character codes
  // are Unicode and come out as UTF-8, so #233 becomes the two bytes C3 A9, and $41 and 66 give
  // "AB".
  const TCase Cases[] = {
      {"12", TLayoutValue::vkInteger, 12, ""},
      {"-19", TLayoutValue::vkInteger, -19, ""},
      {"$FF", TLayoutValue::vkInteger, 255, ""},
      {"-$10", TLayoutValue::vkInteger, -16, ""},
      {"9223372036854775807", TLayoutValue::vkInteger, INT64_MAX, ""},
      {"-9223372036854775808", TLayoutValue::vkInteger, INT64_MIN, ""},
      {"''", TLayoutValue::vkString, 0, ""},
      {"'it''s'", TLayoutValue::vkString, 0, "it's"},
      {"''''", TLayoutValue::vkString, 0, "'"},
      {"'a'#13#10'b'", TLayoutValue::vkString, 0, "a\r\nb"},
      {"#$41#66", TLayoutValue::vkString, 0, "AB"},
      {"#233'x'", TLayoutValue::vkString, 0, "\xC3\xA9x"},
      {"'abc' +\n    'def' + #9", TLayoutValue::vkString, 0, "abcdef\t"},
      {"'// not a comment'", TLayoutValue::vkString, 0, "// not a comment"},
      {"'\xC3\xA9t\xC3\xA9'", TLayoutValue::vkString, 0, "\xC3\xA9t\xC3\xA9"},
      {"clBtnFace", TLayoutValue::vkIdent, 0, "clBtnFace"},
      {"{}", TLayoutValue::vkBinary, 0, ""},
      {"{0a FF\n 7f}", TLayoutValue::vkBinary, 0, "\x0A\xFF\x7F"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TLayoutValue V = ParseValue(C.Text);
    EXPECT_EQ(V.Kind, C.Kind);
    EXPECT_EQ(V.Int, C.Int);
    EXPECT_EQ(V.Str, C.Str);
  }

  // Blanks around the names are dropped, but their case is kept; matching without regard to case
  // comes later, when the set is converted.
  TLayoutValue LSet = ParseValue("[a, B ,c]");
  EXPECT_EQ(LSet.Kind, TLayoutValue::vkSet);
  EXPECT_EQ(LSet.Set, (std::vector<std::string>{"a", "B", "c"}));
  EXPECT_TRUE(ParseValue("[]").Set.empty());
  TLayoutValue LEmpty = ParseValue("<>");
  EXPECT_EQ(LEmpty.Kind, TLayoutValue::vkCollection);
  EXPECT_TRUE(LEmpty.Items.empty());
}

TEST(LayoutParse, KeepsWhereEachPieceStarts) {
  TLayoutObject L = ParseLayout(
      "// header\n"
      "object Form: TForm\n"
      "  Caption = '\xC3\xA9\xC3\xA9' Left = 5\n"
      "  Font.Name =\n"
      "    'Tahoma'\n"
      "  object Manager: TGestureManager\n"
      "    Controls = <\n"
      "      item\n"
      "        Control = Form\n"
      "      end>\n"
      "  end\n"
      "end\n",
      "POS");
  EXPECT_EQ(L.Name, "Form");
  EXPECT_EQ(L.ClassName, "TForm");
  EXPECT_EQ(std::pair(L.Line, L.Column), std::pair(2, 1));
  ASSERT_EQ(L.Properties.size(), 3u);
  EXPECT_EQ(std::pair(L.Properties[0].Value.Line, L.Properties[0].Value.Column), std::pair(3, 13));
  // Columns count characters, so the two-byte letters count once each.
  EXPECT_EQ(L.Properties[1].Name, "Left");
  // Four characters from column 13 fill 13 to 16 and a blank takes 17, which leaves 18; counting
  // bytes would give 20.
  EXPECT_EQ(std::pair(L.Properties[1].Line, L.Properties[1].Column), std::pair(3, 18));
  EXPECT_EQ(L.Properties[2].Name, "Font.Name");
  EXPECT_EQ(std::pair(L.Properties[2].Line, L.Properties[2].Column), std::pair(4, 3));
  EXPECT_EQ(std::pair(L.Properties[2].Value.Line, L.Properties[2].Value.Column), std::pair(5, 5));
  ASSERT_EQ(L.Children.size(), 1u);
  const TLayoutObject& M = L.Children[0];
  EXPECT_EQ(std::pair(M.Line, M.Column), std::pair(6, 3));
  ASSERT_EQ(M.Properties.size(), 1u);
  const TLayoutValue& LControls = M.Properties[0].Value;
  ASSERT_EQ(LControls.Items.size(), 1u);
  EXPECT_EQ(std::pair(LControls.Line, LControls.Column), std::pair(7, 16));
  const TLayoutItem& I = LControls.Items[0];
  EXPECT_EQ(std::pair(I.Line, I.Column), std::pair(8, 7));
  ASSERT_EQ(I.Properties.size(), 1u);
  EXPECT_EQ(I.Properties[0].Name, "Control");
  EXPECT_EQ(std::pair(I.Properties[0].Value.Line, I.Properties[0].Value.Column), std::pair(9, 19));
}

TEST(ClassRegistryTest, FindsClassesAndPropertiesUpTheBases) {
  // Compares addresses: the registry hands out the registered description itself, not a copy.
  EXPECT_EQ(ClassRegistry::Find("TTestBox"), &TestBoxInfo);
  EXPECT_EQ(ClassRegistry::Find("ttestbox"), &TestBoxInfo);
  EXPECT_EQ(ClassRegistry::Find("TNoSuch"), nullptr);

  const TPropertyInfo* LLeft = ClassRegistry::FindProperty(TestBoxInfo, "Left");
  ASSERT_NE(LLeft, nullptr);
  // An inherited property is found in the table of the base. The search goes up only, so the base
  // does not know the Caption of the box.
  EXPECT_EQ(LLeft, &TestControlInfo.Properties[0]);
  EXPECT_EQ(ClassRegistry::FindProperty(TestControlInfo, "Caption"), nullptr);
  EXPECT_EQ(ClassRegistry::FindProperty(TestRootInfo, "Font"), nullptr);
  EXPECT_NE(ClassRegistry::FindProperty(TestRootInfo, "font.height"), nullptr);

  EXPECT_TRUE(ClassRegistry::InheritsFrom(TestBoxInfo, "TTestControl"));
  EXPECT_TRUE(ClassRegistry::InheritsFrom(TestBoxInfo, "TTestBox"));
  EXPECT_FALSE(ClassRegistry::InheritsFrom(TestControlInfo, "TTestBox"));
  EXPECT_FALSE(ClassRegistry::InheritsFrom(TestBoxInfo, "TTestLabel"));

  // Static because the registry keeps pointing at them after the test has ended. Of two classes
  // with the same name the later registration wins.
  static const TClassInfo LFirst{"TTestTwice", nullptr, nullptr, {}}, LSecond{"TTestTwice", nullptr, nullptr, {}};
  ClassRegistry::Register(LFirst);
  ClassRegistry::Register(LSecond);
  EXPECT_EQ(ClassRegistry::Find("TTestTwice"), &LSecond);
}

}  // namespace
