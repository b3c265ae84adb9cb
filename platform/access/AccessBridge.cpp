// ATK objects over the shown controls, the ATK util class, and the
// listener through which the controls' changes become ATK signals, which
// libatk-bridge turns into AT-SPI events.
#include "platform/access/AccessBridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/access/AccessHost.h"
#include "platform/access/AccessLink.h"
#include "platform/access/TextBoundary.h"
#include "platform/controls/WinControl.h"

namespace {

// What each ATK object keeps beside its control.
struct TData {
  TControl* Control = nullptr;  // null once the control is freed
  // Backing for the strings handed to ATK as bare pointers: they stay valid until the same
  // question is asked again or the object is finalized.
  std::string Name, Description;
  // The caret offset last told to ATK, so that CaretMoved can drop a repeat.
  int Caret = -1;
  // Whether the last CaretMoved saw a selection; the end of a selection is news as well.
  bool Selected = false;
};

// GObject requires the parent struct to come first, since the same address is used as AtkObject
// and as QuenloAccessible. Data is made in the instance init and deleted in AccessibleFinalize.
struct QuenloAccessible {
  AtkObject Parent;
  TData* Data;
};
struct QuenloAccessibleClass {
  AtkObjectClass Parent;
};
// The three subtypes add interfaces but no fields, so aliases are enough for the struct names
// G_DEFINE_TYPE_WITH_CODE expects.
typedef QuenloAccessible QuenloButton;
typedef QuenloAccessibleClass QuenloButtonClass;
typedef QuenloAccessible QuenloText;
typedef QuenloAccessibleClass QuenloTextClass;
typedef QuenloAccessible QuenloFrame;
typedef QuenloAccessibleClass QuenloFrameClass;

// Derives straight from AtkObject and has no TData, so DataOf and ControlOf must not be used on
// it.
struct QuenloApplication {
  AtkObject Parent;
};
struct QuenloApplicationClass {
  AtkObjectClass Parent;
};

GType quenlo_accessible_get_type();
// An unchecked cast: the object has to be a QuenloAccessible or one of its subtypes.
TData* DataOf(gpointer AObject) { return reinterpret_cast<QuenloAccessible*>(AObject)->Data; }
// Null for an object whose control is freed. Tools may hold such an object for long, so callers
// have to test the result.
TControl* ControlOf(gpointer AObject) { return DataOf(AObject)->Control; }

// The bridge: objects by control, the application object, key listeners.
class TBridge : public TAccessListener {
public:
  TBridge(TAccessHost& AHost, TAccessLink& ALink) : Host(AHost), Link(ALink) {}
  TAccessHost& Host;
  TAccessLink& Link;
  AtkObject* App = nullptr;
  // Made on demand by Object(). The map owns one reference to each object, dropped in ControlFreed
  // or StopAccessBridge.
  std::map<TControl*, AtkObject*> Objects;
  // Frames in the order they were first shown: the application's children.
  std::vector<TControl*> Forms;
  // KeyEvent looks only at whether the map is empty: the keys themselves travel through Link, not
  // through these functions.
  std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> KeyListeners;
  // Starts at 1, as UtilAddKeyListener returns 0 when there is no bridge.
  guint NextKeyListener = 1;
  std::string Title;
  // The bridge hooks the ATK signals once the registry has taken the
  // program in, after it starts: what happened before that is told again
  // (Announce) once it listens, unless news of the active frame went out.
  bool Listening = false;
  // Set once the active frame has been told to a listening bridge, so that Announce does not tell
  // it twice.
  bool Announced = false;
  // Id of the pending idle call, 0 when there is none. It has to be removed when the bridge goes.
  guint AnnounceSource = 0;
  void Announce();

  // Keys go to the registry through the link, the loop running on, and the
  // program has them in order once it answers that no tool took them. A
  // bus that has not answered in KeyAnswerMs is taken for stalled: keys go
  // on to the program at once (and to the bus, a few) until it answers.
  struct THeldKey {
    bool Press;
    std::uint16_t Key;
    TShiftState Shift;
    std::uint64_t TimeMs;
    // Ties an answer to its key, as the queue may have moved on by the time the answer arrives.
    unsigned Id;
    // Monotonic time in microseconds, from which ArmKeyDeadline counts.
    gint64 SentUs;
    // Answered means the key need not wait any longer: also true for a key that was never sent or
    // that timed out. Taken needs a real answer.
    bool Answered = false, Taken = false;
  };
  // Keys in the order they were typed. They leave from the front only, so one unanswered key holds
  // back those behind it.
  std::deque<THeldKey> Held;
  unsigned NextKeyId = 1;
  // Set when keys time out, cleared by the next real answer, even a late one.
  bool Stalled = false;
  int InFlight = 0;  // keys sent, not answered yet
  // Source id of the running timeout or of the idle call that follows it; 0 when neither is
  // pending.
  guint KeyDeadline = 0;
  // True while a pass is posted to the loop, so that no second one is queued.
  bool PassPosted = false;
  void KeyAnswered(unsigned AId, bool AAnswered, bool ATaken);
  void KeysTimedOut();
  void ArmKeyDeadline();
  void PassAnswered();
  // The held keys go on to the program, as no tool took them.
  void LetKeysGo();

  AtkObject* Object(TControl* AControl);
  // Looks up without creating: a control whose object nobody has asked for mostly needs no
  // signals.
  AtkObject* Existing(TControl* AControl) const {
    auto It = Objects.find(AControl);
    return It == Objects.end() ? nullptr : It->second;
  }
  // Positions in this list are the child indexes of the application object, so AppRefChild,
  // AccessibleGetIndexInParent and FormShown all use it.
  std::vector<TControl*> ShownForms() const {
    std::vector<TControl*> L;
    for (TControl* F : Forms)
      if (F->Showing()) L.push_back(F);
    return L;
  }
  // The window a control is drawn in: the top of its parents.
  static TControl* Root(const TControl* AControl) {
    while (AControl->Parent()) AControl = AControl->Parent();
    return const_cast<TControl*>(AControl);
  }
  // The control that has a frame's keyboard focus, as the controls say.
  static TControl* Focused(const TControl* AControl) {
    // Searches depth first through all accessible children, including those with role arNone,
    // since the focus may lie below one of them.
    std::vector<TControl*> L;
    AControl->AccessChildren(L);
    for (TControl* C : L) {
      if (C->AccessStates() & asFocused) return C;
      if (TControl* F = Focused(C)) return F;
    }
    return nullptr;
  }
  // A control with role arNone is replaced by its own children, at any depth. A plain container
  // holding two labels thus adds the two labels, in its place in the order.
  static void Exposed(const TControl* AControl, std::vector<TControl*>& AOut) {
    std::vector<TControl*> L;
    AControl->AccessChildren(L);
    for (TControl* C : L)
      if (C->AccessRole() == TAccessRole::arNone)
        Exposed(C, AOut);
      else
        AOut.push_back(C);
  }
  static std::vector<TControl*> Children(const TControl* AControl) {
    std::vector<TControl*> L;
    Exposed(AControl, L);
    return L;
  }
  // The nearest ancestor tools see (null for a form: the application).
  static TControl* ExposedParent(const TControl* AControl) {
    for (TControl* P = AControl->Parent(); P; P = P->Parent())
      if (P->AccessRole() != TAccessRole::arNone) return P;
    return nullptr;
  }
  // The result is borrowed: the map, or App, keeps the reference.
  AtkObject* ParentObject(TControl* AControl) {
    if (AControl->AccessRole() == TAccessRole::arFrame) return App;
    TControl* P = ExposedParent(AControl);
    return P ? Object(P) : nullptr;
  }
  // Showing: visible up to a shown frame.
  static bool Seen(TControl* AControl) { return AControl->Showing(); }

  void CaptionChanged(TControl* AControl) override;
  void VisibleChanged(TControl* AControl) override;
  void FocusChanged(TControl* AOld, TControl* ANew) override;
  void CaretMoved(TControl* AControl) override;
  void TextAppended(TControl* AControl, int AOffset, const std::string& AText) override;
  void FormShown(TControl* AForm) override;
  void FormHidden(TControl* AForm) override;
  void FormActivated(TControl* AOld, TControl* ANew) override;
  void ControlFreed(TControl* AControl) override;
  bool KeyEvent(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) override;
};

// ATK calls plain C functions, which reach the bridge through this pointer. It is null before a
// start and after a stop, so they test it first.
TBridge* GBridge = nullptr;
bool GStarted = false;

// libatk-bridge with the AT-SPI client library under it is loaded only when
// the bridge starts: a program nobody asks about maps neither.
struct TBridgeLibrary {
  decltype(&atk_bridge_adaptor_init) Init = nullptr;
  decltype(&atk_bridge_adaptor_cleanup) Cleanup = nullptr;
  bool Load() {
    if (Init) return true;
    void* L = dlopen("libatk-bridge-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!L) return false;
    Init = reinterpret_cast<decltype(Init)>(dlsym(L, "atk_bridge_adaptor_init"));
    Cleanup = reinterpret_cast<decltype(Cleanup)>(dlsym(L, "atk_bridge_adaptor_cleanup"));
    if (Init && Cleanup) return true;
    // With one symbol missing, Init is cleared again; otherwise the next Load() would take the
    // early return and report success.
    Init = nullptr;
    return false;
  }
};
TBridgeLibrary GLibrary;


AtkRole MapRole(TAccessRole A) {
  switch (A) {
    case TAccessRole::arFrame: return ATK_ROLE_FRAME;
    case TAccessRole::arLabel: return ATK_ROLE_LABEL;
    case TAccessRole::arPanel: return ATK_ROLE_PANEL;
    case TAccessRole::arPushButton: return ATK_ROLE_PUSH_BUTTON;
    case TAccessRole::arToolBar: return ATK_ROLE_TOOL_BAR;
    case TAccessRole::arText: return ATK_ROLE_TEXT;
    case TAccessRole::arNone: break;
  }
  return ATK_ROLE_FILLER;
}

// AtkObject.

const gchar* AccessibleGetName(AtkObject* A) {
  TData* D = DataOf(A);
  if (!D->Control) return nullptr;
  // Asked of the control each time and stored, because the pointer returned must outlive the
  // temporary string.
  D->Name = D->Control->AccessName();
  return D->Name.c_str();
}

const gchar* AccessibleGetDescription(AtkObject* A) {
  TData* D = DataOf(A);
  if (!D->Control) return nullptr;
  D->Description = D->Control->AccessDescription();
  return D->Description.c_str();
}

AtkRole AccessibleGetRole(AtkObject* A) {
  TControl* C = ControlOf(A);
  // The role is read live; a freed control reports ATK_ROLE_INVALID.
  return C ? MapRole(C->AccessRole()) : ATK_ROLE_INVALID;
}

AtkObject* AccessibleGetParent(AtkObject* A) {
  TControl* C = ControlOf(A);
  return C && GBridge ? GBridge->ParentObject(C) : nullptr;
}

gint AccessibleGetNChildren(AtkObject* A) {
  TControl* C = ControlOf(A);
  return C ? static_cast<gint>(TBridge::Children(C).size()) : 0;
}

AtkObject* AccessibleRefChild(AtkObject* A, gint AIndex) {
  TControl* C = ControlOf(A);
  if (!C || !GBridge || AIndex < 0) return nullptr;
  std::vector<TControl*> L = TBridge::Children(C);
  if (static_cast<std::size_t>(AIndex) >= L.size()) return nullptr;
  // ref_child gives the caller a reference of its own, apart from the one the map holds.
  return ATK_OBJECT(g_object_ref(GBridge->Object(L[static_cast<std::size_t>(AIndex)])));
}

gint AccessibleGetIndexInParent(AtkObject* A) {
  TControl* C = ControlOf(A);
  if (!C || !GBridge) return -1;
  std::vector<TControl*> L;
  // Frames are counted among the shown forms, other controls among the exposed children of their
  // nearest exposed ancestor. A control missing from its list gets -1.
  if (C->AccessRole() == TAccessRole::arFrame) {
    L = GBridge->ShownForms();
  } else if (TControl* P = TBridge::ExposedParent(C)) {
    L = TBridge::Children(P);
  }
  auto It = std::find(L.begin(), L.end(), C);
  return It == L.end() ? -1 : static_cast<gint>(It - L.begin());
}

AtkStateSet* AccessibleRefStateSet(AtkObject* A) {
  AtkStateSet* S = atk_state_set_new();
  TControl* C = ControlOf(A);
  if (!C) {
    // An object that has lost its control has this state and no other.
    atk_state_set_add_state(S, ATK_STATE_DEFUNCT);
    return S;
  }
  atk_state_set_add_state(S, ATK_STATE_ENABLED);
  atk_state_set_add_state(S, ATK_STATE_SENSITIVE);
  // For a form, Visible() alone is not enough: it must be showing too.
  if (C->Visible() && (C->AccessRole() != TAccessRole::arFrame || C->Showing()))
    atk_state_set_add_state(S, ATK_STATE_VISIBLE);
  if (C->Showing()) atk_state_set_add_state(S, ATK_STATE_SHOWING);
  const TAccessStates L = C->AccessStates();
  if (L & asFocusable) atk_state_set_add_state(S, ATK_STATE_FOCUSABLE);
  if (L & asFocused) atk_state_set_add_state(S, ATK_STATE_FOCUSED);
  if (L & asActive) atk_state_set_add_state(S, ATK_STATE_ACTIVE);
  if (L & asReadOnly) atk_state_set_add_state(S, ATK_STATE_READ_ONLY);
  if (L & asSelectableText) atk_state_set_add_state(S, ATK_STATE_SELECTABLE_TEXT);
  // A text control gets exactly one of these two states, and a control without text gets neither.
  if (C->AccessText()) atk_state_set_add_state(S, L & asMultiLine ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
  return S;
}

// The labels that name and describe a control, and the other way round.
AtkRelationSet* AccessibleRefRelationSet(AtkObject* A) {
  AtkRelationSet* S = atk_relation_set_new();
  TControl* C = ControlOf(A);
  if (!C || !GBridge) return S;
  // Skips a null target, so that a control without a label or description adds no relation.
  auto LAdd = [&](AtkRelationType AType, TControl* ATarget) {
    if (ATarget) atk_relation_set_add_relation_by_type(S, AType, GBridge->Object(ATarget));
  };
  LAdd(ATK_RELATION_LABELLED_BY, C->AccessLabelledBy());
  LAdd(ATK_RELATION_DESCRIBED_BY, C->AccessDescribedBy());
  // The reverse direction is found by walking up: a label is checked against each exposed
  // ancestor, and may name one and describe another.
  if (C->AccessRole() == TAccessRole::arLabel)
    for (TControl* P = TBridge::ExposedParent(C); P; P = TBridge::ExposedParent(P)) {
      if (P->AccessLabelledBy() == C) LAdd(ATK_RELATION_LABEL_FOR, P);
      if (P->AccessDescribedBy() == C) LAdd(ATK_RELATION_DESCRIPTION_FOR, P);
    }
  return S;
}

AtkAttributeSet* AccessibleGetAttributes(AtkObject*) {
  // Allocated with GLib, list and strings alike, because the caller frees the set with GLib's
  // functions.
  auto* L = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  L->name = g_strdup("toolkit");
  L->value = g_strdup("Quenlo");
  return g_slist_append(nullptr, L);
}

// AtkComponent: extents in device pixels, at the screen's scale.

double Scale() { return GBridge ? GBridge->Host.Scale() : 1; }

// The control's rectangle relative to its window, scaled from layout units to device pixels.
TRect WindowRect(TControl* C) {
  const double S = Scale();
  const TPoint O = C->FormOrigin();
  return TRect::Bounds(O.X, O.Y, C->Width(), C->Height()).ScaledOut(S);
}

// What to add to window coordinates to get the system asked for; zero for window coordinates
// themselves. For a parent at (40, 60) in the window it is (-40, -60), so a control at (50, 80)
// comes out at (10, 20).
TPoint WindowOrigin(TControl* C, AtkCoordType ACoords) {
  TControl* F = TBridge::Root(C);
  const double S = Scale();
  // Form positions are in layout units: a Left of 100 at scale 1.5 becomes 150.
  if (ACoords == ATK_XY_SCREEN && F->AccessRole() == TAccessRole::arFrame)
    return {int(std::lround(F->Left() * S)), int(std::lround(F->Top() * S))};
  if (ACoords == ATK_XY_PARENT && GBridge)
    if (TControl* P = TBridge::ExposedParent(C)) {
      TRect R = WindowRect(P);
      return {-R.Left, -R.Top};
    }
  return {};
}

void ComponentGetExtents(AtkComponent* A, gint* X, gint* Y, gint* W, gint* H, AtkCoordType ACoords) {
  TControl* C = ControlOf(A);
  TRect R = C ? WindowRect(C) : TRect{};
  TPoint O = C ? WindowOrigin(C, ACoords) : TPoint{};
  // A frame has no exposed parent control, only the application, so its parent coordinates are
  // taken as screen coordinates.
  if (C && C->AccessRole() == TAccessRole::arFrame && ACoords == ATK_XY_PARENT) O = WindowOrigin(C, ATK_XY_SCREEN);
  if (X) *X = R.Left + O.X;
  if (Y) *Y = R.Top + O.Y;
  if (W) *W = R.Width();
  if (H) *H = R.Height();
}

gboolean ComponentGrabFocus(AtkComponent* A) {
  TControl* C = ControlOf(A);
  if (!C || !(C->AccessStates() & asFocusable)) return FALSE;
  // The request runs later from the loop, when the control may be gone, hence the weak reference.
  // TRUE means the request was accepted, not that the focus has moved.
  TWeakRef<TControl> LRef(C);
  if (GBridge)
    GBridge->Host.Post([LRef] {
      if (TControl* L = LRef.Get()) L->AccessFocus();
    });
  return TRUE;
}

AtkLayer ComponentGetLayer(AtkComponent* A) {
  TControl* C = ControlOf(A);
  return C && C->AccessRole() == TAccessRole::arFrame ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void ComponentInit(AtkComponentIface* I) {
  I->get_extents = ComponentGetExtents;
  I->grab_focus = ComponentGrabFocus;
  I->get_layer = ComponentGetLayer;
}

// AtkAction: a click does what a tap does, run from the loop as a tap's handler is.

gint ActionGetN(AtkAction* A) {
  TControl* C = ControlOf(A);
  return C ? static_cast<gint>(C->AccessActions().size()) : 0;
}

const gchar* ActionGetName(AtkAction* A, gint I) {
  TControl* C = ControlOf(A);
  if (!C || I < 0) return nullptr;
  std::vector<std::string> L = C->AccessActions();
  if (static_cast<std::size_t>(I) >= L.size()) return nullptr;
  // The vector dies on return, so the name is interned: GLib keeps such strings for the life of
  // the process.
  return g_intern_string(L[static_cast<std::size_t>(I)].c_str());
}

gboolean ActionDo(AtkAction* A, gint I) {
  TControl* C = ControlOf(A);
  if (!C || I < 0 || static_cast<std::size_t>(I) >= C->AccessActions().size() || !GBridge) return FALSE;
  // Handlers may free the control or open another screen, so the action runs from the loop and not
  // inside ATK's call. The index is checked now, the control again when the action runs.
  TWeakRef<TControl> LRef(C);
  GBridge->Host.Post([LRef, I] {
    if (TControl* L = LRef.Get()) L->AccessDoAction(I);
  });
  return TRUE;
}

void ActionInit(AtkActionIface* I) {
  I->get_n_actions = ActionGetN;
  I->get_name = ActionGetName;
  I->get_localized_name = ActionGetName;
  I->do_action = ActionDo;
}

// AtkText.

TAccessText* TextIface(gpointer A) {
  // Null both for a freed control and for one without text; the text functions below treat the two
  // alike.
  TControl* C = ControlOf(A);
  return C ? C->AccessText() : nullptr;
}

// The text is asked of the control piece by piece, each time: neither a copy
// kept beside it, which would grow with every text it is given (the memos
// share theirs), nor the whole of it for each question.
int LengthOf(gpointer A) {
  TAccessText* T = TextIface(A);
  return T ? T->AccessLength() : 0;
}

// Returns a new string that the caller frees. A negative or too large end means the end of the
// text, and a reversed range is empty: with length 10, (7, -1) gives 7 to 10, and (8, 3) gives "".
gchar* Slice(gpointer A, int AStart, int AEnd) {
  TAccessText* T = TextIface(A);
  const int N = LengthOf(A);
  if (AEnd < 0 || AEnd > N) AEnd = N;
  AStart = std::clamp(AStart, 0, N);
  if (AEnd < AStart) AEnd = AStart;
  return g_strdup(T ? T->AccessRange(AStart, AEnd).c_str() : "");
}

gchar* TextGetText(AtkText* A, gint AStart, gint AEnd) { return Slice(A, AStart, AEnd); }
gint TextGetCount(AtkText* A) { return LengthOf(A); }
gint TextGetCaret(AtkText* A) {
  TAccessText* T = TextIface(A);
  return T ? T->AccessCaretOffset() : 0;
}
gboolean TextSetCaret(AtkText* A, gint AOffset) {
  TAccessText* T = TextIface(A);
  return T && T->AccessSetCaretOffset(AOffset);
}
gunichar TextGetChar(AtkText* A, gint AOffset) {
  TAccessText* T = TextIface(A);
  if (!T || AOffset < 0 || AOffset >= T->AccessLength()) return 0;
  // Offsets count characters, not bytes, so the one-character range is decoded before its code
  // point is returned.
  const std::u32string L = DecodeUtf8(T->AccessRange(AOffset, AOffset + 1));
  return L.empty() ? 0 : L[0];
}

TTextUnit UnitOfBoundary(AtkTextBoundary B) {
  switch (B) {
    case ATK_TEXT_BOUNDARY_CHAR: return TTextUnit::Char;
    case ATK_TEXT_BOUNDARY_WORD_START: return TTextUnit::WordStart;
    case ATK_TEXT_BOUNDARY_WORD_END: return TTextUnit::WordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_START: return TTextUnit::SentenceStart;
    case ATK_TEXT_BOUNDARY_SENTENCE_END: return TTextUnit::SentenceEnd;
    case ATK_TEXT_BOUNDARY_LINE_START: return TTextUnit::LineStart;
    case ATK_TEXT_BOUNDARY_LINE_END: return TTextUnit::LineEnd;
  }
  return TTextUnit::Char;
}

// Granularities other than the character and the paragraph use the units that run from one start
// to the next, so the separator after a word belongs to that word.
TTextUnit UnitOfGranularity(AtkTextGranularity G) {
  switch (G) {
    case ATK_TEXT_GRANULARITY_CHAR: return TTextUnit::Char;
    case ATK_TEXT_GRANULARITY_WORD: return TTextUnit::WordStart;
    case ATK_TEXT_GRANULARITY_SENTENCE: return TTextUnit::SentenceStart;
    case ATK_TEXT_GRANULARITY_LINE: return TTextUnit::LineStart;
    case ATK_TEXT_GRANULARITY_PARAGRAPH: return TTextUnit::Paragraph;
  }
  return TTextUnit::Char;
}

// Lines as shown where the control wraps its text, else the text's own.
bool ShownLine(AtkText* A, int AOffset, TTextSide ASide, int ACount, TTextSpan& AOut) {
  TAccessText* T = TextIface(A);
  int S = 0, E = 0;
  // False tells SpanText to find the line in the text itself, as the control has no shown lines to
  // offer.
  if (!T || !T->AccessLine(std::clamp(AOffset, 0, ACount), S, E)) return false;
  if (ASide == TTextSide::Before) {
    if (S == 0) {
      AOut = {0, 0};
      return true;
    }
    T->AccessLine(S - 1, S, E);
  } else if (ASide == TTextSide::After) {
    // No line follows the last one: the answer is an empty span at the end, as it is an empty span
    // at 0 before the first line.
    if (E >= ACount) {
      AOut = {ACount, ACount};
      return true;
    }
    T->AccessLine(E, S, E);
  }
  AOut = {S, E};
  return true;
}

// A unit's span, found in a stretch of text around the offset that grows
// until the span ends inside it (or the stretch is the whole text).
TTextSpan SpanAround(TAccessText* T, int ALength, int AOffset, TTextUnit AUnit, TTextSide ASide) {
  // Begins with up to 2048 characters on each side, so a long text is not decoded whole for one
  // word. The width doubles until the answer is certain, and the loop ends at the latest when the
  // stretch covers the text.
  for (int W = 2048;; W *= 2) {
    const int S = std::clamp(AOffset - W, 0, ALength), E = std::clamp(AOffset + W, 0, ALength);
    // The offset is made relative to the stretch and the span shifted back after. For offset 5000
    // in 20000 characters the stretch is 2952 to 7048, and the unit is sought at 2048.
    TTextSpan L = TextSpanAt(DecodeUtf8(T->AccessRange(S, E)), AOffset - S, AUnit, ASide);
    L.Start += S;
    L.End += S;
    // A span touching a cut edge may go on beyond it, so it counts only if it ends strictly
    // inside, or if that edge is an end of the text.
    if ((S == 0 || L.Start > S) && (E == ALength || L.End < E)) return L;
    if (S == 0 && E == ALength) return L;
  }
}

gchar* SpanText(AtkText* A, gint AOffset, TTextUnit AUnit, TTextSide ASide, gint* AStart, gint* AEnd) {
  TAccessText* T = TextIface(A);
  const int N = LengthOf(A);
  TTextSpan L;
  // Only LineStart asks for lines as shown; LineEnd and the other units are found in the text.
  if (T && (AUnit != TTextUnit::LineStart || !ShownLine(A, AOffset, ASide, N, L)))
    L = SpanAround(T, N, std::clamp(AOffset, 0, N), AUnit, ASide);
  if (AStart) *AStart = L.Start;
  if (AEnd) *AEnd = L.End;
  return Slice(A, L.Start, L.End);
}

gchar* TextAt(AtkText* A, gint O, AtkTextBoundary B, gint* S, gint* E) {
  return SpanText(A, O, UnitOfBoundary(B), TTextSide::At, S, E);
}
gchar* TextBefore(AtkText* A, gint O, AtkTextBoundary B, gint* S, gint* E) {
  return SpanText(A, O, UnitOfBoundary(B), TTextSide::Before, S, E);
}
gchar* TextAfter(AtkText* A, gint O, AtkTextBoundary B, gint* S, gint* E) {
  return SpanText(A, O, UnitOfBoundary(B), TTextSide::After, S, E);
}
gchar* TextStringAt(AtkText* A, gint O, AtkTextGranularity G, gint* S, gint* E) {
  return SpanText(A, O, UnitOfGranularity(G), TTextSide::At, S, E);
}

// Screen readers ask at every offset; the text has one run without attributes.
AtkAttributeSet* TextRunAttributes(AtkText* A, gint, gint* AStart, gint* AEnd) {
  // The run covers the whole text, whatever the offset, so a reader can skip to the end at once.
  if (AStart) *AStart = 0;
  if (AEnd) *AEnd = LengthOf(A);
  return nullptr;
}
AtkAttributeSet* TextDefaultAttributes(AtkText*) { return nullptr; }

// A control has one selection at most, which is why the functions below accept only number 0.
gint TextNSelections(AtkText* A) {
  TAccessText* T = TextIface(A);
  int S, E;
  return T && T->AccessSelection(S, E) ? 1 : 0;
}
gchar* TextGetSelection(AtkText* A, gint N, gint* AStart, gint* AEnd) {
  TAccessText* T = TextIface(A);
  int S = 0, E = 0;
  if (!T || N != 0 || !T->AccessSelection(S, E)) {
    if (AStart) *AStart = 0;
    if (AEnd) *AEnd = 0;
    return nullptr;
  }
  if (AStart) *AStart = S;
  if (AEnd) *AEnd = E;
  return Slice(A, S, E);
}
gboolean TextSetSelection(AtkText* A, gint N, gint S, gint E) {
  TAccessText* T = TextIface(A);
  return T && N == 0 && T->AccessSetSelection(S, E);
}
// With room for one selection, adding sets selection 0.
gboolean TextAddSelection(AtkText* A, gint S, gint E) { return TextSetSelection(A, 0, S, E); }
gboolean TextRemoveSelection(AtkText* A, gint N) {
  TAccessText* T = TextIface(A);
  if (!T || N != 0) return FALSE;
  const int L = T->AccessCaretOffset();
  // Removing a selection means collapsing it to the caret, which stays where it is.
  return T->AccessSetSelection(L, L);
}

void TextCharExtents(AtkText* A, gint AOffset, gint* X, gint* Y, gint* W, gint* H, AtkCoordType ACoords) {
  TAccessText* T = TextIface(A);
  TControl* C = ControlOf(A);
  TRect R;
  if (T && C) {
    const TPoint O = C->FormOrigin();
    const double S = Scale();
    // The order matters: the character's rectangle and the form origin are in layout units and are
    // added before scaling, while the window origin is already in device pixels and comes after.
    R = T->AccessCharRect(AOffset).Offset(O.X, O.Y).ScaledOut(S);
    const TPoint W0 = WindowOrigin(C, ACoords);
    R = R.Offset(W0.X, W0.Y);
  }
  if (X) *X = R.Left;
  if (Y) *Y = R.Top;
  if (W) *W = R.Width();
  if (H) *H = R.Height();
}

gint TextOffsetAt(AtkText* A, gint X, gint Y, AtkCoordType ACoords) {
  TAccessText* T = TextIface(A);
  TControl* C = ControlOf(A);
  if (!T || !C) return -1;
  const TPoint W0 = WindowOrigin(C, ACoords);
  const TPoint O = C->FormOrigin();
  const double S = Scale();
  // Undoes the steps of TextCharExtents in reverse. At scale 2 with a window origin of 100 and a
  // form origin of 10, X = 130 gives 30 / 2 - 10 = 5. Rounding down keeps points left of or above
  // the window negative.
  return T->AccessOffsetAt({int(std::floor((X - W0.X) / S)) - O.X, int(std::floor((Y - W0.Y) / S)) - O.Y});
}

void TextInit(AtkTextIface* I) {
  I->get_text = TextGetText;
  I->get_character_count = TextGetCount;
  I->get_caret_offset = TextGetCaret;
  I->set_caret_offset = TextSetCaret;
  I->get_character_at_offset = TextGetChar;
  I->get_text_at_offset = TextAt;
  I->get_text_before_offset = TextBefore;
  I->get_text_after_offset = TextAfter;
  I->get_string_at_offset = TextStringAt;
  I->get_run_attributes = TextRunAttributes;
  I->get_default_attributes = TextDefaultAttributes;
  I->get_n_selections = TextNSelections;
  I->get_selection = TextGetSelection;
  I->set_selection = TextSetSelection;
  I->add_selection = TextAddSelection;
  I->remove_selection = TextRemoveSelection;
  I->get_character_extents = TextCharExtents;
  I->get_offset_at_point = TextOffsetAt;
}

// No methods to fill in, but the frame type needs the interface for the "create", "activate" and
// "deactivate" signals that the bridge emits.
void WindowInit(AtkWindowIface*) {}

// The base type for controls. Button, text and frame derive from it and so inherit the component
// interface and the overrides set in its class init.
G_DEFINE_TYPE_WITH_CODE(QuenloAccessible, quenlo_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

void quenlo_accessible_init(QuenloAccessible* A) { A->Data = new TData; }

void AccessibleFinalize(GObject* A) {
  // Data goes first, since the parent's finalize ends the life of the object that points to it.
  delete DataOf(A);
  G_OBJECT_CLASS(quenlo_accessible_parent_class)->finalize(A);
}

void quenlo_accessible_class_init(QuenloAccessibleClass* K) {
  G_OBJECT_CLASS(K)->finalize = AccessibleFinalize;
  AtkObjectClass* A = ATK_OBJECT_CLASS(K);
  A->get_name = AccessibleGetName;
  A->get_description = AccessibleGetDescription;
  A->get_role = AccessibleGetRole;
  A->get_parent = AccessibleGetParent;
  A->get_n_children = AccessibleGetNChildren;
  A->ref_child = AccessibleRefChild;
  A->get_index_in_parent = AccessibleGetIndexInParent;
  A->ref_state_set = AccessibleRefStateSet;
  A->get_attributes = AccessibleGetAttributes;
  A->ref_relation_set = AccessibleRefRelationSet;
}

G_DEFINE_TYPE_WITH_CODE(QuenloButton, quenlo_button, quenlo_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ActionInit))
void quenlo_button_init(QuenloButton*) {}
// Nothing to set: GObject starts a subtype's class struct as a copy of its parent's, overrides
// included.
void quenlo_button_class_init(QuenloButtonClass*) {}

G_DEFINE_TYPE_WITH_CODE(QuenloText, quenlo_text, quenlo_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInit))
void quenlo_text_init(QuenloText*) {}
void quenlo_text_class_init(QuenloTextClass*) {}

G_DEFINE_TYPE_WITH_CODE(QuenloFrame, quenlo_frame, quenlo_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, WindowInit))
void quenlo_frame_init(QuenloFrame*) {}
void quenlo_frame_class_init(QuenloFrameClass*) {}

// The application: the root, named by the title, its children the shown forms.

gint AppGetNChildren(AtkObject*) { return GBridge ? static_cast<gint>(GBridge->ShownForms().size()) : 0; }
AtkObject* AppRefChild(AtkObject*, gint AIndex) {
  if (!GBridge || AIndex < 0) return nullptr;
  std::vector<TControl*> L = GBridge->ShownForms();
  if (static_cast<std::size_t>(AIndex) >= L.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(GBridge->Object(L[static_cast<std::size_t>(AIndex)])));
}
const gchar* AppGetName(AtkObject*) {
  if (!GBridge) return nullptr;
  // Kept in the bridge so that the returned pointer stays valid after the call.
  GBridge->Title = GBridge->Host.Title();
  return GBridge->Title.c_str();
}
AtkObject* AppGetParent(AtkObject*) { return nullptr; }
gint AppGetIndexInParent(AtkObject*) { return -1; }

G_DEFINE_TYPE(QuenloApplication, quenlo_application, ATK_TYPE_OBJECT)
void quenlo_application_init(QuenloApplication* A) { ATK_OBJECT(A)->role = ATK_ROLE_APPLICATION; }
void quenlo_application_class_init(QuenloApplicationClass* K) {
  AtkObjectClass* A = ATK_OBJECT_CLASS(K);
  A->get_n_children = AppGetNChildren;
  A->ref_child = AppRefChild;
  A->get_name = AppGetName;
  A->get_parent = AppGetParent;
  A->get_index_in_parent = AppGetIndexInParent;
}

// The util class.

AtkObject* UtilGetRoot() { return GBridge ? GBridge->App : nullptr; }
const gchar* UtilToolkitName() { return "Quenlo"; }
const gchar* UtilToolkitVersion() { return "1.0"; }
// ATK's own, which the bridge's hooks go through.
decltype(AtkUtilClass::add_global_event_listener) GDefaultAddGlobal = nullptr;
gboolean OnAnnounce(gpointer) {
  if (GBridge) {
    // Cleared before Announce(), because FormActivated removes the source whose id it finds here,
    // and this one is running and removes itself by its return value.
    GBridge->AnnounceSource = 0;
    GBridge->Announce();
  }
  return G_SOURCE_REMOVE;
}
guint UtilAddGlobal(GSignalEmissionHook AHook, const gchar* AType) {
  // ATK's own function does the hooking; this wrapper only learns from the first call that
  // somebody now listens.
  const guint L = GDefaultAddGlobal(AHook, AType);
  // Once the bridge's hooks are in, after this turn of its registration.
  if (GBridge && !GBridge->Listening) {
    GBridge->Listening = true;
    // Left to an idle call, so that the rest of the hooks can be added before the active frame is
    // told.
    if (!GBridge->Announced) GBridge->AnnounceSource = g_idle_add(OnAnnounce, nullptr);
  }
  return L;
}
guint UtilAddKeyListener(AtkKeySnoopFunc AListener, gpointer AData) {
  // With no bridge nothing is stored, and 0 says so.
  if (!GBridge) return 0;
  const guint L = GBridge->NextKeyListener++;
  GBridge->KeyListeners[L] = {AListener, AData};
  return L;
}
void UtilRemoveKeyListener(guint AId) {
  if (GBridge) GBridge->KeyListeners.erase(AId);
}

AtkObject* TBridge::Object(TControl* AControl) {
  // One object per control for as long as it lives, so tools see the same identity each time.
  if (AtkObject* L = Existing(AControl)) return L;
  GType LType = quenlo_accessible_get_type();
  // The type is fixed at creation, and the first match wins: a control with both text and actions
  // becomes a text object and offers no action interface.
  if (AControl->AccessRole() == TAccessRole::arFrame)
    LType = quenlo_frame_get_type();
  else if (AControl->AccessText())
    LType = quenlo_text_get_type();
  else if (!AControl->AccessActions().empty())
    LType = quenlo_button_get_type();
  AtkObject* L = ATK_OBJECT(g_object_new(LType, nullptr));
  DataOf(L)->Control = AControl;
  L->role = MapRole(AControl->AccessRole());
  // Starts from the present caret, so the first CaretMoved signals only if the caret has really
  // changed.
  if (TAccessText* T = AControl->AccessText()) DataOf(L)->Caret = T->AccessCaretOffset();
  Objects[AControl] = L;
  return L;
}

// Events.

void TBridge::CaptionChanged(TControl* AControl) {
  // The new name is not sent along: a listener asks for it and gets it fresh from
  // AccessibleGetName.
  if (AtkObject* L = Existing(AControl)) g_object_notify(G_OBJECT(L), "accessible-name");
  // Names and descriptions made of this caption (a tile's, a group's) change with it.
  for (TControl* P = ExposedParent(AControl); P; P = ExposedParent(P)) {
    AtkObject* L = Existing(P);
    if (!L) continue;
    if (P->AccessLabelledBy() == AControl) g_object_notify(G_OBJECT(L), "accessible-name");
    if (P->AccessDescribedBy() == AControl) g_object_notify(G_OBJECT(L), "accessible-description");
  }
}

void TBridge::VisibleChanged(TControl* AControl) {
  TControl* F = Root(AControl);
  // Nothing changes for tools while the window or the parent is not showing, so nothing is sent.
  if (F->AccessRole() != TAccessRole::arFrame || !F->Showing() || (AControl->Parent() && !AControl->Parent()->Showing()))
    return;
  std::vector<TControl*> LChanged;
  // A control that tools do not see stands for the exposed controls below it, and each of those is
  // reported.
  if (AControl->AccessRole() != TAccessRole::arNone)
    LChanged.push_back(AControl);
  else
    Exposed(AControl, LChanged);
  TControl* P = ExposedParent(AControl);
  if (!P) return;
  AtkObject* LParent = Object(P);
  // Taken after the change, so a control no longer among the children is reported with index -1.
  const std::vector<TControl*> LNow = Children(P);
  for (TControl* C : LChanged) {
    AtkObject* L = Object(C);
    auto It = std::find(LNow.begin(), LNow.end(), C);
    const gint LIndex = It == LNow.end() ? -1 : static_cast<gint>(It - LNow.begin());
    atk_object_notify_state_change(L, ATK_STATE_VISIBLE, AControl->Visible());
    atk_object_notify_state_change(L, ATK_STATE_SHOWING, AControl->Visible());
    g_signal_emit_by_name(LParent, AControl->Visible() ? "children-changed::add" : "children-changed::remove", LIndex,
                          L);
  }
}

void TBridge::FocusChanged(TControl* AOld, TControl* ANew) {
  // The old control is told only if it already has an object, while the new one gets an object
  // made if needed, since readers follow the focus.
  if (AOld)
    if (AtkObject* L = Existing(AOld)) atk_object_notify_state_change(L, ATK_STATE_FOCUSED, FALSE);
  if (ANew && Seen(ANew)) atk_object_notify_state_change(Object(ANew), ATK_STATE_FOCUSED, TRUE);
}

void TBridge::CaretMoved(TControl* AControl) {
  AtkObject* L = Existing(AControl);
  TAccessText* T = AControl->AccessText();
  if (!L || !T) return;
  TData* D = DataOf(L);
  int S, E;
  const bool LSelected = T->AccessSelection(S, E);
  // Sent while there is a selection, and once more when it has gone: with Selected still true and
  // no selection left, listeners learn of the end.
  if (LSelected || D->Selected) g_signal_emit_by_name(L, "text-selection-changed");
  D->Selected = LSelected;
  const int LCaret = T->AccessCaretOffset();
  // A selection may change while the caret stays, so this test comes after the selection signal.
  if (LCaret == D->Caret) return;
  D->Caret = LCaret;
  g_signal_emit_by_name(L, "text-caret-moved", LCaret);
}

void TBridge::TextAppended(TControl* AControl, int AOffset, const std::string& AText) {
  AtkObject* L = Existing(AControl);
  if (!L) return;
  // Counted in characters, as the offsets are: "é" is two bytes of UTF-8 but counts as 1.
  const gint LLength = static_cast<gint>(g_utf8_strlen(AText.c_str(), static_cast<gssize>(AText.size())));
  g_signal_emit_by_name(L, "text-insert::system", AOffset, LLength, AText.c_str());
}

void TBridge::FormShown(TControl* AForm) {
  // Added once only: a form that is hidden and shown again keeps its place in the order.
  if (std::find(Forms.begin(), Forms.end(), AForm) == Forms.end()) Forms.push_back(AForm);
  AtkObject* L = Object(AForm);
  std::vector<TControl*> LShown = ShownForms();
  auto It = std::find(LShown.begin(), LShown.end(), AForm);
  g_signal_emit_by_name(App, "children-changed::add", static_cast<gint>(It - LShown.begin()), L);
  atk_object_notify_state_change(L, ATK_STATE_VISIBLE, TRUE);
  atk_object_notify_state_change(L, ATK_STATE_SHOWING, TRUE);
  g_signal_emit_by_name(L, "create");
}

void TBridge::FormHidden(TControl* AForm) {
  AtkObject* L = Existing(AForm);
  if (!L) return;
  // Forms still holds the form afterwards; only ControlFreed takes it out.
  atk_object_notify_state_change(L, ATK_STATE_SHOWING, FALSE);
  atk_object_notify_state_change(L, ATK_STATE_VISIBLE, FALSE);
  g_signal_emit_by_name(App, "children-changed::remove", -1, L);
}

void TBridge::Announce() {
  if (Announced) return;
  // Set before the frame is looked up, so this runs once even if no frame is active.
  Announced = true;
  if (TControl* F = Host.ActiveFrame()) FormActivated(nullptr, F);
}

void TBridge::FormActivated(TControl* AOld, TControl* ANew) {
  // Real news of the active frame makes the pending announcement needless, so it is cancelled.
  // Before anyone listens the flag stays false, and Announce tells it again later.
  if (Listening) {
    Announced = true;
    if (AnnounceSource) g_source_remove(AnnounceSource);
    AnnounceSource = 0;
  }
  // The old frame is reported inactive before the new one active, so listeners do not see two
  // active frames.
  if (AOld)
    if (AtkObject* L = Existing(AOld)) {
      atk_object_notify_state_change(L, ATK_STATE_ACTIVE, FALSE);
      g_signal_emit_by_name(L, "deactivate");
    }
  if (ANew) {
    AtkObject* L = Object(ANew);
    atk_object_notify_state_change(L, ATK_STATE_ACTIVE, TRUE);
    g_signal_emit_by_name(L, "activate");
    // The focus of the window that became active is news too.
    if (TControl* C = Focused(ANew); C && Seen(C))
      atk_object_notify_state_change(Object(C), ATK_STATE_FOCUSED, TRUE);
  }
}

void TBridge::ControlFreed(TControl* AControl) {
  // Done before the lookup, since a form can be listed without ever having had an object.
  std::erase(Forms, AControl);
  auto It = Objects.find(AControl);
  if (It == Objects.end()) return;
  AtkObject* L = It->second;
  // Map entry and control pointer are cleared before the signal: a listener that asks back during
  // it must not reach the control being freed.
  Objects.erase(It);
  DataOf(L)->Control = nullptr;
  atk_object_notify_state_change(L, ATK_STATE_DEFUNCT, TRUE);
  // Gives up the map's reference only. A tool holding its own keeps the object alive, which then
  // answers as defunct.
  g_object_unref(L);
}

// The X keysyms of the virtual keys screen readers bind.
guint KeySym(std::uint16_t AKey, bool AShift) {
  // Virtual key codes for letters are the capitals: 65 gives 'a' (97) without Shift and 'A' with
  // it.
  if (AKey >= 'A' && AKey <= 'Z') return AShift ? AKey : AKey + ('a' - 'A');
  if ((AKey >= '0' && AKey <= '9') || AKey == ' ') return AKey;
  // Both ranges run without gaps, so an offset is enough: 0x70 gives 0xffbe for F1, and 0x65 gives
  // 0xffb5 for keypad 5.
  if (AKey >= 0x70 && AKey <= 0x87) return 0xffbe + (AKey - 0x70u);  // F1..F24
  if (AKey >= 0x60 && AKey <= 0x69) return 0xffb0 + (AKey - 0x60u);  // keypad digits
  switch (AKey) {
    case 8: return 0xff08;
    case 9: return AShift ? 0xfe20 : 0xff09;
    case 13: return 0xff0d;
    case 16: return 0xffe1;
    case 17: return 0xffe3;
    case 18: return 0xffe9;
    case 20: return 0xffe5;
    case 27: return 0xff1b;
    case 33: return 0xff55;
    case 34: return 0xff56;
    case 35: return 0xff57;
    case 36: return 0xff50;
    case 37: return 0xff51;
    case 38: return 0xff52;
    case 39: return 0xff53;
    case 40: return 0xff54;
    case 45: return 0xff63;
    case 46: return 0xffff;
    case 91: return 0xffeb;
    case 93: return 0xff67;
    // Zero stands for a key without a known keysym; the event is still sent with it.
    default: return 0;
  }
}

// How long a key waits for the registry's answer before the bus is taken for stalled.
// Longer than a screen reader on a busy machine takes, short enough that the
// one key that meets a stalled bus is barely felt.
constexpr int KeyAnswerMs = 100;
// Keys sent to a stalled bus and not answered yet, at most: a bus that
// answers late still hears the keys; one that stopped gets no pile of them.
constexpr int StalledKeysInFlight = 8;

// Returns true if the bridge has taken charge of the key and will pass it on later unless a tool
// takes it, and false if the caller should handle it at once.
bool TBridge::KeyEvent(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) {
  // The bridge asks for keys once a tool listens to them.
  if ((KeyListeners.empty() || !Link.Ready()) && Held.empty()) return false;
  TAccessLink::TKey E;
  E.Press = APress;
  // The bits of X's modifier mask: Shift 1, Control 4, Alt 8, so Ctrl+Shift is 5.
  E.Modifiers = (AShift & ssShift ? 1u : 0u) | (AShift & ssCtrl ? 4u : 0u) | (AShift & ssAlt ? 8u : 0u);
  E.KeySym = KeySym(AKey, AShift & ssShift);
  // Text goes along only for printable ASCII typed without Ctrl or Alt; for the rest the keysym
  // has to do.
  if (E.KeySym >= 0x20 && E.KeySym < 0x7f && !(AShift & (ssCtrl | ssAlt))) E.Text = std::string(1, char(E.KeySym));
  E.TimeMs = static_cast<std::uint32_t>(ATimeMs);
  const unsigned LId = NextKeyId++;
  // Captures the id and not the queue entry, since the entry or the whole bridge may be gone when
  // the answer comes.
  auto LDone = [LId](bool AAnswered, bool ATaken) {
    if (GBridge) GBridge->KeyAnswered(LId, AAnswered, ATaken);
  };
  // A stalled bus still gets keys up to the limit, because one of their answers is what clears
  // Stalled.
  const bool LSend = Link.Ready() && !KeyListeners.empty() && (!Stalled || InFlight < StalledKeysInFlight);
  if (LSend) {
    ++InFlight;
    Link.NotifyKey(E, LDone);
  }
  if (Stalled) {
    // On a stalled bus nothing waits for an answer. With an empty queue the program gets the key
    // now; otherwise it joins the end, already marked as answered, to keep the order.
    if (Held.empty()) return false;
    Held.push_back({APress, AKey, AShift, ATimeMs, LId, 0, true, false});
    return true;
  }
  Held.push_back({APress, AKey, AShift, ATimeMs, LId, g_get_monotonic_time()});
  // No answer will come for an unsent key. It has to be marked before ArmKeyDeadline, which would
  // otherwise start a timer for it.
  if (!LSend) Held.back().Answered = true;
  ArmKeyDeadline();
  PassAnswered();
  return true;
}

// Last stage of the deadline: the timeout queues this as a low-priority idle call, so sources that
// are ready run first and an answer among them can still cancel it.
gboolean OnKeyGiveUp(gpointer) {
  if (GBridge) {
    GBridge->KeyDeadline = 0;
    GBridge->KeysTimedOut();
  }
  return G_SOURCE_REMOVE;
}

// An answer that came while the loop was busy (a screen shown) waits in the
// context too: it goes first.
gboolean OnKeyDeadline(gpointer) {
  // KeyDeadline takes over the idle call's id, so the same g_source_remove cancels either stage.
  if (GBridge) GBridge->KeyDeadline = g_idle_add_full(G_PRIORITY_LOW, OnKeyGiveUp, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// One timer serves the whole queue. Keys are sent in order, so the first unanswered one is due
// first.
void TBridge::ArmKeyDeadline() {
  if (KeyDeadline) return;
  for (const THeldKey& K : Held)
    if (!K.Answered) {
      // Rounded up to whole milliseconds so as not to fire early: 40300 microseconds left give 41.
      // A deadline already past gives 0.
      const gint64 LLeft = K.SentUs + KeyAnswerMs * 1000 - g_get_monotonic_time();
      KeyDeadline = g_timeout_add(guint(std::max<gint64>(0, (LLeft + 999) / 1000)), OnKeyDeadline, nullptr);
      return;
    }
}

void TBridge::KeyAnswered(unsigned AId, bool AAnswered, bool ATaken) {
  if (AAnswered) Stalled = false;
  // Late answers count too, as the key stayed in flight when its wait was given up.
  --InFlight;
  // Only a key still waiting is changed. One that timed out is already bound for the program, and
  // a late answer cannot call it back.
  for (THeldKey& K : Held)
    if (K.Id == AId && !K.Answered) {
      K.Answered = true;
      K.Taken = AAnswered && ATaken;
    }
  // The old timer may belong to the key just answered, so it is dropped and set anew for the next
  // one waiting.
  if (KeyDeadline) g_source_remove(KeyDeadline);
  KeyDeadline = 0;
  ArmKeyDeadline();
  PassAnswered();
}

// Kept outside the bridge, so the count survives a stop and a new start.
int GLateKeys = 0;

void TBridge::KeysTimedOut() {
  bool LWaiting = false;
  // Gives up on all waiting keys at once, not only the one that is due. Taken stays false, so they
  // go to the program.
  for (THeldKey& K : Held)
    if (!K.Answered) {
      K.Answered = true;
      LWaiting = true;
      ++GLateKeys;
    }
  // If no key was waiting, the bus is not taken for stalled.
  if (!LWaiting) return;
  Stalled = true;
  PassAnswered();
}

// Answered keys leave the front of the queue from the loop, where handlers
// run, in the order they came.
void TBridge::PassAnswered() {
  // Nothing moves while the front key is unanswered. If the second of two keys is answered first,
  // it waits, and both leave together once the first is answered.
  if (PassPosted || Held.empty() || !Held.front().Answered) return;
  PassPosted = true;
  Host.Post([] {
    if (!GBridge) return;
    // Cleared before the handlers run, so that a key answered meanwhile can post a new pass.
    GBridge->PassPosted = false;
    // KeyPassed runs program code, which may stop the bridge or change the queue, so both are
    // looked at anew in each round.
    while (GBridge && !GBridge->Held.empty() && GBridge->Held.front().Answered) {
      // Copied and removed before the call: a reference into the queue might not survive the
      // handler.
      const THeldKey K = GBridge->Held.front();
      GBridge->Held.pop_front();
      if (!K.Taken) GBridge->Host.KeyPassed(K.Press, K.Key, K.Shift, K.TimeMs);
    }
  });
}

void TBridge::LetKeysGo() {
  if (KeyDeadline) g_source_remove(KeyDeadline);
  KeyDeadline = 0;
  if (Held.empty()) return;
  std::deque<THeldKey> L;
  // Empties the queue at once, so a pass already posted finds nothing and no key is delivered
  // twice.
  L.swap(Held);
  // The posted function runs after the bridge is deleted, so it holds the host directly and its
  // own copy of the keys. The host has to outlive it.
  TAccessHost* LHost = &Host;
  Host.Post([L, LHost] {
    for (const THeldKey& K : L)
      if (!K.Answered || !K.Taken) LHost->KeyPassed(K.Press, K.Key, K.Shift, K.TimeMs);
  });
}

}  // namespace

bool StartAccessBridge(TAccessHost& AHost, TAccessLink& ALink) {
  if (GStarted) return true;
  if (!GLibrary.Load()) return false;
  // This reference is never given back, which keeps the class, with the functions set here,
  // loaded.
  auto* LUtil = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  LUtil->get_root = UtilGetRoot;
  LUtil->get_toolkit_name = UtilToolkitName;
  LUtil->get_toolkit_version = UtilToolkitVersion;
  LUtil->add_key_event_listener = UtilAddKeyListener;
  // On a second start the wrapper is already in place. Saving it as the default would make
  // UtilAddGlobal call itself without end.
  if (LUtil->add_global_event_listener != UtilAddGlobal) {
    GDefaultAddGlobal = LUtil->add_global_event_listener;
    LUtil->add_global_event_listener = UtilAddGlobal;
  }
  LUtil->remove_key_event_listener = UtilRemoveKeyListener;
  // Registered before the bridge looks their signals up.
  g_type_class_unref(g_type_class_ref(quenlo_frame_get_type()));
  g_type_class_unref(g_type_class_ref(quenlo_text_get_type()));
  g_type_class_unref(g_type_class_ref(quenlo_button_get_type()));
  // The bridge and its root have to exist before Init, which asks for the root and adds its
  // listeners through the functions set above.
  GBridge = new TBridge(AHost, ALink);
  GBridge->App = ATK_OBJECT(g_object_new(quenlo_application_get_type(), nullptr));
  // Forms opened before the start sent no FormShown here, so the list begins with the host's
  // frames.
  GBridge->Forms = AHost.Frames();
  SetAccessListener(GBridge);
  if (GLibrary.Init(nullptr, nullptr) != 0) {
    // A failed start is taken back: listener, pending idle call, root and bridge go, so that a
    // later call can try again.
    SetAccessListener(nullptr);
    if (GBridge->AnnounceSource) g_source_remove(GBridge->AnnounceSource);
    g_object_unref(GBridge->App);
    delete GBridge;
    GBridge = nullptr;
    return false;
  }
  GStarted = true;
  return true;
}

int AccessLateKeys() { return GLateKeys; }

const char* AccessState() {
  // Stalled is reported ahead of the listening state; without a bridge the watch's own state is
  // given.
  if (GBridge) return GBridge->Stalled ? "stalled" : GBridge->Listening ? "listened" : "started";
  return AccessWatchState();
}

void StopAccessibility() {
  // The program ends: the keys the bridge holds go nowhere.
  if (GBridge) GBridge->Held.clear();
  StopAccessibilityWatch();
  StopAccessBridge();
}

void StopAccessBridge() {
  if (!GBridge) return;
  // The held keys are handed over while the queue still exists; the program goes on running and
  // must not lose them.
  GBridge->LetKeysGo();
  // Cut off before Cleanup, so that changes to controls no longer emit signals while the bridge is
  // taken down.
  SetAccessListener(nullptr);
  if (GStarted) GLibrary.Cleanup();
  GStarted = false;
  if (GBridge->AnnounceSource) g_source_remove(GBridge->AnnounceSource);
  for (auto& [C, L] : GBridge->Objects) {
    // A tool may still hold a reference and keep the object beyond this point, so it must forget
    // its control first.
    DataOf(L)->Control = nullptr;
    g_object_unref(L);
  }
  g_object_unref(GBridge->App);
  delete GBridge;
  GBridge = nullptr;
}
