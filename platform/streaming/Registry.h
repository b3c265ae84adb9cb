#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Types.h"
#include "platform/streaming/Layout.h"

class TReadContext;

using TPropertySetter = void (*)(TComponent* ASelf, const TLayoutValue& AValue, TReadContext& AContext);

struct TPropertyInfo {
  const char* Name;  // dotted for sub-objects: "Font.Height"
  TPropertySetter Set;
};

// One per class: its factory, its base and its own properties.
struct TClassInfo {
  const char* Name;
  const TClassInfo* Base;
  TComponent* (*Create)(TComponent* AOwner);  // nullptr: not creatable from a layout
  std::vector<TPropertyInfo> Properties;
};

namespace ClassRegistry {
void Register(const TClassInfo& AInfo);
const TClassInfo* Find(const std::string& AName);
// Searched up the base classes.
const TPropertyInfo* FindProperty(const TClassInfo& AInfo, const std::string& AName);
bool InheritsFrom(const TClassInfo& AInfo, const std::string& ABaseName);
}  // namespace ClassRegistry

// Registers a class at static-initialisation time. Because the platform is
// a static library, EnsureClassesRegistered() (controls) references them.
struct TClassRegistration {
  explicit TClassRegistration(const TClassInfo& AInfo) { ClassRegistry::Register(AInfo); }
};

// Handlers a root publishes, as member calls bound at load time.
using TNotifyHandler = std::function<void(TComponent* ASelf, TObject* ASender)>;
using TKeyHandler = std::function<void(TComponent* ASelf, TObject* ASender, std::uint16_t& AKey, TShiftState AShift)>;
using TGestureHandler =
    std::function<void(TComponent* ASelf, TObject* ASender, const TGestureEventInfo& AInfo, bool& AHandled)>;

struct TPublishedField {
  const char* Name;
  // Stores AValue in the field; false when its class does not fit.
  bool (*Set)(TComponent* ASelf, TComponent* AValue);
};

struct TPublishedHandler {
  const char* Name;
  std::variant<TNotifyHandler, TKeyHandler, TGestureHandler> Call;
};

struct TPublishedTable {
  std::vector<TPublishedField> Fields;
  std::vector<TPublishedHandler> Handlers;
};

#define PUBLISH_FIELD(Class, Field)                                                      \
  TPublishedField {                                                                      \
    #Field, [](TComponent* S, TComponent* V) {                                           \
      auto* L = dynamic_cast<decltype(Class::Field)>(V);       \
      if (!L) return false;                                                              \
      static_cast<Class*>(S)->Field = L;                                                 \
      return true;                                                                       \
    }                                                                                    \
  }
#define PUBLISH_NOTIFY(Class, Method) \
  TPublishedHandler { #Method, TNotifyHandler([](TComponent* S, TObject* A) { static_cast<Class*>(S)->Method(A); }) }
#define PUBLISH_KEY(Class, Method)                                                                       \
  TPublishedHandler {                                                                                    \
    #Method, TKeyHandler([](TComponent* S, TObject* A, std::uint16_t& K, TShiftState Sh) {               \
      static_cast<Class*>(S)->Method(A, K, Sh);                                                          \
    })                                                                                                   \
  }
#define PUBLISH_GESTURE(Class, Method)                                                                   \
  TPublishedHandler {                                                                                    \
    #Method, TGestureHandler([](TComponent* S, TObject* A, const TGestureEventInfo& I, bool& H) {        \
      static_cast<Class*>(S)->Method(A, I, H);                                                           \
    })                                                                                                   \
  }

struct TEnumName {
  const char* Name;
  int Value;
};

// What a property setter may ask while a layout is read. Every Fail names
// the resource, the value's line and column and the offending name.
class TReadContext {
public:
  TReadContext(std::string AResource, TComponent* ARoot, const TPublishedTable& ATable)
      : FResource(std::move(AResource)), FRoot(ARoot), FTable(ATable) {}

  const std::string& Resource() const { return FResource; }
  TComponent* Root() const { return FRoot; }

  [[noreturn]] void Fail(const TLayoutValue& AAt, const std::string& AWhat, const std::string& AName) const;

  std::int64_t AsInteger(const TLayoutValue& V) const;
  int AsInt(const TLayoutValue& V) const;
  // An integer within [AMin, AMax]; the message states the range.
  int AsIntIn(const TLayoutValue& V, int AMin, int AMax) const;
  const std::string& AsString(const TLayoutValue& V) const;
  bool AsBoolean(const TLayoutValue& V) const;
  // An identifier ("clBtnFace", "clWhite") or an integer.
  TColor AsColor(const TLayoutValue& V) const;
  const std::string& AsBinary(const TLayoutValue& V) const;
  int AsEnum(const TLayoutValue& V, std::initializer_list<TEnumName> ANames) const;
  // A set of the named flags, or-ed together.
  unsigned AsSet(const TLayoutValue& V, std::initializer_list<TEnumName> ANames) const;
  const std::vector<TLayoutItem>& AsCollection(const TLayoutValue& V) const;
  // Hands each property of a collection item to ARead, which returns false
  // for a name the item does not have; that fails at the property.
  void ReadItem(const TLayoutItem& AItem, const std::function<bool(const TLayoutProperty&)>& ARead) const;

  // A component named by an identifier: the root by its own name or one of
  // the root's components. Resolved after the whole layout is read; an
  // unknown name fails the load. ASet may throw an Exception when the
  // component does not fit; its message then fails the load at the value.
  void Reference(const TLayoutValue& V, std::function<void(TComponent*)> ASet);

  TNotifyEvent NotifyHandler(const TLayoutValue& V) const;
  TKeyEvent KeyHandler(const TLayoutValue& V) const;
  TGestureEvent GestureHandler(const TLayoutValue& V) const;

  // Run by the loader.
  void ResolveReferences();

private:
  const TPublishedHandler& FindHandler(const TLayoutValue& V) const;
  struct TFixup {
    TLayoutValue At;
    std::function<void(TComponent*)> Set;
  };
  std::string FResource;
  TComponent* FRoot;
  const TPublishedTable& FTable;
  std::vector<TFixup> FFixups;
};

// Reads the layout resource (type "RCDATA", AResourceName) into ARoot:
// root properties, nested objects created with ARoot as owner, references,
// handlers, then published fields, then Loaded() on everything.
void LoadLayout(TComponent* ARoot, const TPublishedTable& ATable, const std::string& AResourceName);
// The same from text, for fixtures.
void LoadLayoutText(TComponent* ARoot, const TPublishedTable& ATable, const std::string& AText,
                    const std::string& AResourceName);
