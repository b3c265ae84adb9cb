/*
 * Converts parsed layout values into the types that property setters want, and connects names in
 * the layout with components and handlers. Each conversion checks the kind of the value first,
 * then its range or name, and fails with the position of the value. Component references take two
 * steps: Reference queues a setter while the tree is still being built, and ResolveReferences runs
 * the queue once the components exist. Event values become closures that call a published handler
 * on the root.
 */
#include <climits>

#include "platform/streaming/LayoutLexer.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"

namespace {

const char* KindName(TLayoutValue::TKind AKind) {
  switch (AKind) {
    case TLayoutValue::vkInteger: return "an integer";
    case TLayoutValue::vkString: return "a string";
    case TLayoutValue::vkIdent: return "an identifier";
    case TLayoutValue::vkSet: return "a set";
    case TLayoutValue::vkBinary: return "binary data";
    case TLayoutValue::vkCollection: return "a collection";
  }
  return "a value";
}

// How a value is named in a message.
std::string ValueText(const TLayoutValue& V) {
  switch (V.Kind) {
    case TLayoutValue::vkInteger: return std::to_string(V.Int);
    case TLayoutValue::vkString:
    case TLayoutValue::vkIdent: return V.Str;
    case TLayoutValue::vkSet: {
      std::string S = "[";
      for (std::size_t I = 0; I < V.Set.size(); ++I) S += (I ? ", " : "") + V.Set[I];
      return S + "]";
    }
    case TLayoutValue::vkBinary: return "{...}";
    case TLayoutValue::vkCollection: return "<...>";
  }
  return "";
}

// The result points into the caller's list, so it may be used only while that list lives; AsEnum
// and AsSet read the value before they return. Names compare without regard to ASCII case.
const TEnumName* FindName(const std::string& AName, std::initializer_list<TEnumName> ANames) {
  for (const TEnumName& N : ANames)
    if (LayoutSameText(N.Name, AName)) return &N;
  return nullptr;
}

}  // namespace

void TReadContext::Fail(const TLayoutValue& AAt, const std::string& AWhat, const std::string& AName) const {
  throw EReadError(FResource, AAt.Line, AAt.Column, AWhat, AName);
}

// Calls Fail, so it works only inside TReadContext members. It expands to a bare if and evaluates
// V more than once, so pass a plain variable and put no else after it.
#define EXPECT_KIND(V, KIND, WHAT) \
  if ((V).Kind != (KIND)) Fail(V, std::string("Expected ") + (WHAT) + ", found " + KindName((V).Kind), ValueText(V))

std::int64_t TReadContext::AsInteger(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkInteger, "an integer");
  return V.Int;
}

int TReadContext::AsInt(const TLayoutValue& V) const {
  // The range is checked on the 64-bit value; after narrowing, a number too large could pass for a
  // valid one.
  std::int64_t L = AsInteger(V);
  if (L < INT_MIN || L > INT_MAX) Fail(V, "Integer out of range", ValueText(V));
  return int(L);
}

int TReadContext::AsIntIn(const TLayoutValue& V, int AMin, int AMax) const {
  std::int64_t L = AsInteger(V);
  // Both bounds are allowed values.
  if (L < AMin || L > AMax)
    Fail(V, "Integer out of range (" + std::to_string(AMin) + " to " + std::to_string(AMax) + ")", ValueText(V));
  return int(L);
}

const std::string& TReadContext::AsString(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkString, "a string");
  return V.Str;
}

bool TReadContext::AsBoolean(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkIdent, "True or False");
  if (LayoutSameText(V.Str, "True")) return true;
  if (LayoutSameText(V.Str, "False")) return false;
  Fail(V, "Expected True or False", V.Str);
}

TColor TReadContext::AsColor(const TLayoutValue& V) const {
  if (V.Kind == TLayoutValue::vkInteger) {
    // Negative values are the two's-complement spelling of the high ones.
    if (V.Int < INT32_MIN || V.Int > std::int64_t(UINT32_MAX)) Fail(V, "Colour out of range", ValueText(V));
    // The conversion keeps the low 32 bits, so -1 and $FFFFFFFF give the same colour.
    return TColor(std::uint32_t(V.Int));
  }
  EXPECT_KIND(V, TLayoutValue::vkIdent, "a colour");
  TColor C = 0;
  if (!IdentToColor(V.Str.c_str(), C)) Fail(V, "Unknown colour", V.Str);
  return C;
}

const std::string& TReadContext::AsBinary(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkBinary, "binary data");
  return V.Str;
}

int TReadContext::AsEnum(const TLayoutValue& V, std::initializer_list<TEnumName> ANames) const {
  EXPECT_KIND(V, TLayoutValue::vkIdent, "an identifier");
  const TEnumName* N = FindName(V.Str, ANames);
  if (!N) Fail(V, "Unknown enumeration value", V.Str);
  return N->Value;
}

unsigned TReadContext::AsSet(const TLayoutValue& V, std::initializer_list<TEnumName> ANames) const {
  EXPECT_KIND(V, TLayoutValue::vkSet, "a set");
  unsigned LResult = 0;
  for (const std::string& S : V.Set) {
    const TEnumName* N = FindName(S, ANames);
    if (!N) Fail(V, "Unknown set element", S);
    // The values in ANames must be bit masks, not bit numbers: elements with the values 1 and 4
    // give 5. Naming an element twice changes nothing, and an empty set gives 0.
    LResult |= unsigned(N->Value);
  }
  return LResult;
}

const std::vector<TLayoutItem>& TReadContext::AsCollection(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkCollection, "a collection");
  return V.Items;
}

void TReadContext::ReadItem(const TLayoutItem& AItem,
                            const std::function<bool(const TLayoutProperty&)>& ARead) const {
  // ARead returns false for a property it does not know. The error then points at the property's
  // name rather than at its value.
  for (const TLayoutProperty& P : AItem.Properties)
    if (!ARead(P)) throw EReadError(FResource, P.Line, P.Column, "Unknown property", P.Name);
}

void TReadContext::Reference(const TLayoutValue& V, std::function<void(TComponent*)> ASet) {
  // Only the kind is checked now; whether a component of that name exists shows in
  // ResolveReferences.
  EXPECT_KIND(V, TLayoutValue::vkIdent, "a component name");
  FFixups.push_back({V, std::move(ASet)});
}

void TReadContext::ResolveReferences() {
  // The queue is taken out before any setter runs, so a setter that calls Reference cannot disturb
  // the loop. What it adds waits for another call.
  auto LFixups = std::move(FFixups);
  FFixups.clear();
  for (TFixup& F : LFixups) {
    // The root is compared by its own name, so a layout can refer to the root as well as to the
    // components in it.
    TComponent* L = LayoutSameText(F.At.Str, FRoot->Name()) ? FRoot : FRoot->FindComponent(F.At.Str);
    if (!L) Fail(F.At, "Unknown component", F.At.Str);
    try {
      F.Set(L);
    } catch (const EReadError&) {
      // Already positioned, so it passes unchanged; other failures of the setter get the position
      // of the reference.
      throw;
    } catch (const Exception& E) {
      Fail(F.At, E.Message(), F.At.Str);
    }
  }
}

// Only handlers listed in the published table can be named. The callers check afterwards whether
// the signature fits the event.
const TPublishedHandler& TReadContext::FindHandler(const TLayoutValue& V) const {
  EXPECT_KIND(V, TLayoutValue::vkIdent, "a handler name");
  for (const TPublishedHandler& H : FTable.Handlers)
    if (LayoutSameText(H.Name, V.Str)) return H;
  Fail(V, "Unknown handler", V.Str);
}

TNotifyEvent TReadContext::NotifyHandler(const TLayoutValue& V) const {
  const TPublishedHandler& H = FindHandler(V);
  // Gives null when the handler was published with another signature, which becomes an error at
  // load time instead of a wrong call later.
  const auto* LCall = std::get_if<TNotifyHandler>(&H.Call);
  if (!LCall) Fail(V, "Handler does not fit a notify event", V.Str);
  // Captures a copy of the handler and the root pointer, nothing of this context, so the event
  // still works after loading is over. The root must still exist when the event fires.
  return [LCall = *LCall, LRoot = FRoot](TObject* ASender) { LCall(LRoot, ASender); };
}

TKeyEvent TReadContext::KeyHandler(const TLayoutValue& V) const {
  const TPublishedHandler& H = FindHandler(V);
  const auto* LCall = std::get_if<TKeyHandler>(&H.Call);
  if (!LCall) Fail(V, "Handler does not fit a key event", V.Str);
  // AKey stays a reference all the way to the call, so a handler that takes it by reference can
  // change the key for whoever raised the event.
  return [LCall = *LCall, LRoot = FRoot](TObject* ASender, std::uint16_t& AKey, TShiftState AShift) {
    LCall(LRoot, ASender, AKey, AShift);
  };
}

TGestureEvent TReadContext::GestureHandler(const TLayoutValue& V) const {
  const TPublishedHandler& H = FindHandler(V);
  const auto* LCall = std::get_if<TGestureHandler>(&H.Call);
  if (!LCall) Fail(V, "Handler does not fit a gesture event", V.Str);
  // AHandled is passed on in the same way, so a handler taking it by reference can report back
  // through it.
  return [LCall = *LCall, LRoot = FRoot](TObject* ASender, const TGestureEventInfo& AInfo, bool& AHandled) {
    LCall(LRoot, ASender, AInfo, AHandled);
  };
}
