// Property tables of the classes layouts create.
#include "platform/actions/Actions.h"
#include "platform/core/Exception.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/controls/Memo.h"
#include "platform/controls/StdCtrls.h"
#include "platform/input/GestureManager.h"
#include "platform/streaming/Registry.h"

namespace {
// Casts without a check at run time: it holds only while a table is applied to objects of its own
// class or of descendants. With a wrong pairing the setters would write into an object of another
// type.
template <class T>
T* As(TComponent* C) {
  return static_cast<T*>(C);
}
// Its instances are plain functions with one signature, so a table can store the address of one as
// its way to create a component. The new object is returned as a bare pointer, with AOwner handed
// to its constructor.
template <class T>
TComponent* Make(TComponent* AOwner) {
  return new T(AOwner);
}
// Stands in rows for names that are accepted but have no effect. The value is not even looked at,
// so one of the wrong type passes as well.
void Ignore(TComponent*, const TLayoutValue&, TReadContext&) {}

// What a layout may say of sizes and places. Sums of many of them (a flow,
// nested offsets) stay far from the limits of int.
constexpr int MaxPlace = 32767;
// With this limit, 65536 sizes of 32767 add up to 2147418112, still within a 32-bit int, whose
// largest value is 2147483647. Raising it shrinks that margin for code that adds sizes up.
constexpr int MaxSize = 32767;
// Used with both signs, since Font.Height may be negative: the range asked for is -1000 to 1000.
constexpr int MaxFontHeight = 1000;
constexpr int MaxBorderWidth = 1000;
// Tab orders are read from 0 up to this, so a layout cannot ask for a negative one.
constexpr int MaxTabOrder = 10000;

// Builds one table row: the name, and a lambda that captures nothing, in which Body sees the
// component as X, the value as V and the reading context as C. The void casts keep the compiler
// quiet about bodies that leave one of them out. A comma in Body must stand inside parentheses,
// because braces and square brackets do not stop the preprocessor from splitting the macro's
// arguments there.
#define PROP(Class, Name, Body) \
  TPropertyInfo { Name, [](TComponent* S, const TLayoutValue& V, TReadContext& C) { auto* X = As<Class>(S); (void)X; (void)C; (void)V; Body; } }

// The name lists pair the spelling in a layout with the enum's value as an int, and the rows cast
// the result back, as in TAlign(C.AsEnum(V, AlignNames)). A new enum value cannot be read by name
// until it is added here. The lists are variables at namespace scope, so the arrays behind them
// live as long as the program.
const std::initializer_list<TEnumName> AlignNames = {
    {"alNone", int(TAlign::alNone)},   {"alTop", int(TAlign::alTop)},     {"alBottom", int(TAlign::alBottom)},
    {"alLeft", int(TAlign::alLeft)},   {"alRight", int(TAlign::alRight)}, {"alClient", int(TAlign::alClient)},
    {"alCustom", int(TAlign::alCustom)}};
// Read with AsSet, not AsEnum, as a control may have several anchors at once; the same goes for
// the style element, font style and gesture option lists.
const std::initializer_list<TEnumName> AnchorNames = {
    {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};
const std::initializer_list<TEnumName> StyleElementNames = {{"seFont", seFont}, {"seClient", seClient}, {"seBorder", seBorder}};
const std::initializer_list<TEnumName> FontStyleNames = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
const std::initializer_list<TEnumName> GestureOptionNames = {
    {"igoPanSingleFingerHorizontal", igoPanSingleFingerHorizontal},
    {"igoPanSingleFingerVertical", igoPanSingleFingerVertical},
    {"igoPanInertia", igoPanInertia},
    {"igoPanGutter", igoPanGutter},
    {"igoParentPassthrough", igoParentPassthrough}};
const std::initializer_list<TEnumName> BevelNames = {{"bvNone", int(TBevelCut::bvNone)},
                                                     {"bvLowered", int(TBevelCut::bvLowered)},
                                                     {"bvRaised", int(TBevelCut::bvRaised)},
                                                     {"bvSpace", int(TBevelCut::bvSpace)}};
// Shared by the form, the scroll box and the memo, so all three accept the same names, bsDialog
// among them; what a class makes of each is left to its SetBorderStyle.
const std::initializer_list<TEnumName> BorderStyleNames = {
    {"bsNone", int(TBorderStyle::bsNone)},     {"bsSingle", int(TBorderStyle::bsSingle)},
    {"bsSizeable", int(TBorderStyle::bsSizeable)}, {"bsDialog", int(TBorderStyle::bsDialog)},
    {"bsToolWindow", int(TBorderStyle::bsToolWindow)}, {"bsSizeToolWin", int(TBorderStyle::bsSizeToolWin)}};
// Shares the prefix fs with the font styles. The two cannot clash, because each row names the list
// it looks in.
const std::initializer_list<TEnumName> FlowStyleNames = {
    {"fsLeftRightTopBottom", int(TFlowStyle::fsLeftRightTopBottom)},
    {"fsRightLeftTopBottom", int(TFlowStyle::fsRightLeftTopBottom)},
    {"fsLeftRightBottomTop", int(TFlowStyle::fsLeftRightBottomTop)},
    {"fsRightLeftBottomTop", int(TFlowStyle::fsRightLeftBottomTop)},
    {"fsTopBottomLeftRight", int(TFlowStyle::fsTopBottomLeftRight)},
    {"fsBottomTopLeftRight", int(TFlowStyle::fsBottomTopLeftRight)},
    {"fsTopBottomRightLeft", int(TFlowStyle::fsTopBottomRightLeft)},
    {"fsBottomTopRightLeft", int(TFlowStyle::fsBottomTopRightLeft)}};
const std::initializer_list<TEnumName> WindowStateNames = {{"wsNormal", int(TWindowState::wsNormal)},
                                                           {"wsMinimized", int(TWindowState::wsMinimized)},
                                                           {"wsMaximized", int(TWindowState::wsMaximized)}};
// The names a GestureID inside GestureData may take; ReadGestureItems is what uses this list.
const std::initializer_list<TEnumName> GestureIdNames = {
    {"sgiNoGesture", sgiNoGesture}, {"sgiLeft", sgiLeft},       {"sgiRight", sgiRight},
    {"sgiUp", sgiUp},               {"sgiDown", sgiDown},       {"sgiUpLeft", sgiUpLeft},
    {"sgiUpRight", sgiUpRight},     {"sgiDownLeft", sgiDownLeft}, {"sgiDownRight", sgiDownRight}};

// The root of the parent chain: it has no parent, no function to create it and no rows. The other
// tables lead here through their second field.
const TClassInfo ComponentInfo{"TComponent", nullptr, nullptr, {}};

// Rows here serve the descendants too, through their parent links. There is no create function, so
// this table only lends its rows. A dotted name such as Font.Height is one key as a whole, and its
// row goes through the control's own Font() or Touch(). Places are read from -32768 to 32767,
// sizes from 0 to 32767.
const TClassInfo ControlInfo{
    "TControl",
    &ComponentInfo,
    nullptr,
    {
        PROP(TControl, "Left", X->SetLeft(C.AsIntIn(V, -MaxPlace - 1, MaxPlace))),
        PROP(TControl, "Top", X->SetTop(C.AsIntIn(V, -MaxPlace - 1, MaxPlace))),
        PROP(TControl, "Width", X->SetWidth(C.AsIntIn(V, 0, MaxSize))),
        PROP(TControl, "Height", X->SetHeight(C.AsIntIn(V, 0, MaxSize))),
        PROP(TControl, "Align", X->SetAlign(TAlign(C.AsEnum(V, AlignNames)))),
        PROP(TControl, "Anchors", X->SetAnchors(C.AsSet(V, AnchorNames))),
        PROP(TControl, "Visible", X->SetVisible(C.AsBoolean(V))),
        PROP(TControl, "Color", X->SetColor(C.AsColor(V))),
        PROP(TControl, "ParentColor", X->SetParentColor(C.AsBoolean(V))),
        PROP(TControl, "ParentFont", X->SetParentFont(C.AsBoolean(V))),
        PROP(TControl, "Font.Name", X->Font().SetName(C.AsString(V))),
        PROP(TControl, "Font.Height", X->Font().SetHeight(C.AsIntIn(V, -MaxFontHeight, MaxFontHeight))),
        PROP(TControl, "Font.Color", X->Font().SetColor(C.AsColor(V))),
        PROP(TControl, "Font.Style", X->Font().SetStyle(C.AsSet(V, FontStyleNames))),
        PROP(TControl, "StyleElements", X->SetStyleElements(C.AsSet(V, StyleElementNames))),
        PROP(TControl, "Caption", X->SetCaption(C.AsString(V))),
        PROP(TControl, "Hint", X->SetHint(C.AsString(V))),
        PROP(TControl, "OnClick", X->OnClick = C.NotifyHandler(V)),
        PROP(TControl, "OnResize", X->OnResize = C.NotifyHandler(V)),
        PROP(TControl, "Touch.GestureManager",
             C.Reference(V, [X, &C, V](TComponent* R) {
               // Runs when the context hands over the named component, so it keeps its own copy of
               // V for the error message. C is held by reference and X as a bare pointer: both
               // must still exist when it is called. The dynamic_cast is needed because a layout
               // can name a component of any class.
               auto* M = dynamic_cast<TGestureManager*>(R);
               if (!M) C.Fail(V, "Not a gesture manager", R->Name());
               X->Touch().GestureManager = M;
             })),
        PROP(TControl, "Touch.InteractiveGestureOptions",
             X->Touch().InteractiveGestureOptions = C.AsSet(V, GestureOptionNames)),
        {"Font.Charset", Ignore},
        {"Hint", Ignore},
    }};

// Adds what only windowed controls have. TLabel and TImage hang directly under TControl, so these
// rows, the ignored ones included, are not in their chain.
const TClassInfo WinControlInfo{"TWinControl",
                                &ControlInfo,
                                nullptr,
                                {
                                    PROP(TWinControl, "BorderWidth", X->SetBorderWidth(C.AsIntIn(V, 0, MaxBorderWidth))),
                                    PROP(TWinControl, "TabStop", X->SetTabStop(C.AsBoolean(V))),
                                    PROP(TWinControl, "TabOrder", X->SetTabOrder(C.AsIntIn(V, 0, MaxTabOrder))),
                                    {"DoubleBuffered", Ignore},
                                    {"ParentBackground", Ignore},
                                    {"ParentDoubleBuffered", Ignore},
                                }};

// Both bevels use one name list, and each arrives as an int that is cast back to TBevelCut before
// it reaches the setter.
const TClassInfo PanelInfo{"TPanel",
                           &WinControlInfo,
                           &Make<TPanel>,
                           {
                               PROP(TPanel, "BevelOuter", X->SetBevelOuter(TBevelCut(C.AsEnum(V, BevelNames)))),
                               PROP(TPanel, "BevelInner", X->SetBevelInner(TBevelCut(C.AsEnum(V, BevelNames)))),
                               PROP(TPanel, "ShowCaption", X->SetShowCaption(C.AsBoolean(V))),
                           }};

// Its parent is the panel, not TWinControl, so the bevel and ShowCaption rows apply to it without
// being repeated.
const TClassInfo FlowPanelInfo{"TFlowPanel",
                               &PanelInfo,
                               &Make<TFlowPanel>,
                               {
                                   PROP(TFlowPanel, "FlowStyle", X->SetFlowStyle(TFlowStyle(C.AsEnum(V, FlowStyleNames)))),
                                   PROP(TFlowPanel, "AutoWrap", X->SetAutoWrap(C.AsBoolean(V))),
                               }};

// The bevel names are ignored here although TPanel gives them a meaning: the scroll box descends
// from TWinControl, so the panel's rows do not reach it. The two scroll bar rows assign a field
// directly instead of calling a setter.
const TClassInfo ScrollBoxInfo{
    "TScrollBox",
    &WinControlInfo,
    &Make<TScrollBox>,
    {
        PROP(TScrollBox, "BorderStyle", X->SetBorderStyle(TBorderStyle(C.AsEnum(V, BorderStyleNames)))),
        PROP(TScrollBox, "HorzScrollBar.Visible", X->HorzScrollBar().Visible = C.AsBoolean(V)),
        PROP(TScrollBox, "VertScrollBar.Visible", X->VertScrollBar().Visible = C.AsBoolean(V)),
        {"BevelInner", Ignore},
        {"BevelOuter", Ignore},
        {"BevelKind", Ignore},
    }};

const TClassInfo LabelInfo{"TLabel",
                           &ControlInfo,
                           &Make<TLabel>,
                           {
                               PROP(TLabel, "AutoSize", X->SetAutoSize(C.AsBoolean(V))),
                               {"Transparent", Ignore},
                           }};

// Picture.Data is loaded into the existing picture object, so PictureChanged has to follow to let
// the control know of it.
const TClassInfo ImageInfo{"TImage",
                           &ControlInfo,
                           &Make<TImage>,
                           {
                               PROP(TImage, "Picture.Data",
                                    try { X->Picture().LoadFromPngData(C.AsBinary(V)); } catch (const EGraphicError& E) {
                                      // Turns a decoding error into a layout error, so that it is
                                      // reported with the value that caused it. Only EGraphicError
                                      // is caught; other exceptions pass through as they are.
                                      C.Fail(V, E.Message(), "Picture.Data");
                                    } X->PictureChanged()),
                               PROP(TImage, "Center", X->SetCenter(C.AsBoolean(V))),
                               {"Stretch", Ignore},
                               {"Proportional", Ignore},
                               {"Transparent", Ignore},
                           }};

const std::initializer_list<TEnumName> ScrollStyleNames = {
    {"ssNone", int(TScrollStyle::ssNone)}, {"ssHorizontal", int(TScrollStyle::ssHorizontal)},
    {"ssVertical", int(TScrollStyle::ssVertical)}, {"ssBoth", int(TScrollStyle::ssBoth)}};

// WordWrap and ScrollBars are passed on separately, in whatever order their rows are applied;
// nothing here settles how the two combine.
const TClassInfo MemoInfo{"TMemo",
                          &WinControlInfo,
                          &Make<TMemo>,
                          {
                              PROP(TMemo, "ReadOnly", X->SetReadOnly(C.AsBoolean(V))),
                              PROP(TMemo, "WordWrap", X->SetWordWrap(C.AsBoolean(V))),
                              PROP(TMemo, "ScrollBars", X->SetScrollBars(TScrollStyle(C.AsEnum(V, ScrollStyleNames)))),
                              PROP(TMemo, "BorderStyle", X->SetBorderStyle(TBorderStyle(C.AsEnum(V, BorderStyleNames)))),
                          }};

// A null create function, unlike the other visible classes at the ends of the chain: this table
// can set up a form but not make one. Its handlers come in three kinds, and each event must use
// the reader for its own signature: NotifyHandler, KeyHandler or GestureHandler.
const TClassInfo FormInfo{"TForm",
                          &WinControlInfo,
                          nullptr,
                          {
                              PROP(TForm, "BorderStyle", X->SetBorderStyle(TBorderStyle(C.AsEnum(V, BorderStyleNames)))),
                              PROP(TForm, "WindowState", X->SetWindowState(TWindowState(C.AsEnum(V, WindowStateNames)))),
                              PROP(TForm, "ClientWidth", X->SetClientWidth(C.AsIntIn(V, 0, MaxSize))),
                              PROP(TForm, "ClientHeight", X->SetClientHeight(C.AsIntIn(V, 0, MaxSize))),
                              PROP(TForm, "KeyPreview", X->SetKeyPreview(C.AsBoolean(V))),
                              PROP(TForm, "Caption", X->SetCaption(C.AsString(V))),
                              PROP(TForm, "OnCreate", X->OnCreate = C.NotifyHandler(V)),
                              PROP(TForm, "OnShow", X->OnShow = C.NotifyHandler(V)),
                              PROP(TForm, "OnHide", X->OnHide = C.NotifyHandler(V)),
                              PROP(TForm, "OnKeyDown", X->OnKeyDown = C.KeyHandler(V)),
                              PROP(TForm, "OnGesture", X->OnGesture = C.GestureHandler(V)),
                              {"PixelsPerInch", Ignore},
                              {"TextHeight", Ignore},
                          }};

// Kept as a function because the text may fail to parse, which needs more than the single
// expression most rows have.
TShortCut ReadShortCut(const TLayoutValue& V, TReadContext& C) {
  const std::string& L = C.AsString(V);
  const std::optional<TShortCut> LShortCut = TextToShortCut(L);
  // The next line dereferences the optional, so it relies on Fail not returning.
  if (!LShortCut) C.Fail(V, "Unknown shortcut", L);
  return *LShortCut;
}

// Can be created but has no rows, and neither has its parent TComponent.
const TClassInfo ActionListInfo{"TActionList", &ComponentInfo, &Make<TActionList>, {}};

// Holds no link to the gestures that trigger it: the link is kept on the other side, in the
// gesture manager's items.
const TClassInfo ActionInfo{"TAction",
                            &ComponentInfo,
                            &Make<TAction>,
                            {
                                PROP(TAction, "Caption", X->SetCaption(C.AsString(V))),
                                PROP(TAction, "Enabled", X->SetEnabled(C.AsBoolean(V))),
                                PROP(TAction, "OnExecute", X->OnExecute = C.NotifyHandler(V)),
                                PROP(TAction, "ShortCut", X->SetShortCut(ReadShortCut(V, C))),
                            }};

// Reads a nested collection: items, each with a Control and a list of Gestures, each of those with
// a GestureID and an Action. Items are appended to what M already has, and an empty collection
// adds none. For a second item with two gestures, LIndex is 1 and LG is 0, then 1.
void ReadGestureItems(TGestureManager* M, const TLayoutValue& V, TReadContext& C) {
  for (const TLayoutItem& LItem : C.AsCollection(V)) {
    M->Items().emplace_back();
    // Later code and the callbacks use this index, not a reference to the item, since growing the
    // list may move its elements. The index stays right only while no earlier item is removed or
    // inserted.
    std::size_t LIndex = M->Items().size() - 1;
    for (const TLayoutProperty& P : LItem.Properties) {
      if (P.Name == "Control") {
        C.Reference(P.Value, [M, LIndex](TComponent* R) {
          // Any component is accepted here, with no cast or check of its class, unlike the Action
          // below. The item stores a bare pointer, so the FreeNotification call belongs with the
          // assignment.
          M->Items()[LIndex].Control = R;
          M->FreeNotification(R);
        });
      } else if (P.Name == "Gestures") {
        for (const TLayoutItem& G : C.AsCollection(P.Value)) {
          // The entry is added before its properties are read, so a gesture that lists none still
          // leaves one with default values.
          M->Items()[LIndex].Gestures.emplace_back();
          std::size_t LG = M->Items()[LIndex].Gestures.size() - 1;
          for (const TLayoutProperty& GP : G.Properties) {
            if (GP.Name == "GestureID") {
              M->Items()[LIndex].Gestures[LG].GestureID = C.AsEnum(GP.Value, GestureIdNames);
            } else if (GP.Name == "Action") {
              // Copied so that the callback has its own value to report the error with, even if it
              // runs after this loop has moved on.
              TLayoutValue LAt = GP.Value;
              C.Reference(GP.Value, [M, LIndex, LG, &C, LAt](TComponent* R) {
                auto* A = dynamic_cast<TAction*>(R);
                // Checked only once the name has been resolved, since the layout's text does not
                // tell the component's class.
                if (!A) C.Fail(LAt, "Not an action", R->Name());
                M->Items()[LIndex].Gestures[LG].Action = A;
                M->FreeNotification(A);
              });
            } else {
              // Inside GestureData, names that are not handled are reported, not skipped: there is
              // no counterpart to Ignore at this level.
              C.Fail(GP.Value, "Unknown property", GP.Name);
            }
          }
        }
      } else {
        C.Fail(P.Value, "Unknown property", P.Name);
      }
    }
  }
}

// One row hands the whole collection to ReadGestureItems, as its nested parts are not components
// and have no tables of their own.
const TClassInfo GestureManagerInfo{"TGestureManager",
                                    &ComponentInfo,
                                    &Make<TGestureManager>,
                                    {
                                        PROP(TGestureManager, "GestureData", ReadGestureItems(X, V, C)),
                                    }};
}  // namespace

// May be called repeatedly: the static flag lets only the first call register. The flag is a plain
// bool, so first calls must not come from several threads at once.
void EnsureClassesRegistered() {
  static bool LDone = false;
  if (LDone) return;
  LDone = true;
  // Parents come before their descendants, as in ComponentInfo, ControlInfo, WinControlInfo,
  // PanelInfo, FlowPanelInfo. A new table must be added to this list as well, or it is never
  // registered.
  for (const TClassInfo* I : {&ComponentInfo, &ControlInfo, &WinControlInfo, &PanelInfo, &FlowPanelInfo,
                              &ScrollBoxInfo, &LabelInfo, &ImageInfo, &MemoInfo, &FormInfo, &ActionListInfo,
                              &ActionInfo, &GestureManagerInfo})
    ClassRegistry::Register(*I);
}
