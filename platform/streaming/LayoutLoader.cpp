/*
 * Fills an existing root component from a layout text. The text is parsed completely first; then
 * properties are set and children created depth first, each object's properties before its
 * children. Component references are only queued by the setters through the shared read context,
 * and are resolved once the whole tree exists; published fields are bound after that. Loaded is
 * called last, when nothing in the layout can fail any more.
 */
#include "platform/resources/Resources.h"
#include "platform/streaming/LayoutLexer.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"

namespace {

// Serves one load. The table and the resource name are kept by reference, so both must outlive the
// loader.
class TLayoutLoader {
public:
  TLayoutLoader(TComponent* ARoot, const TPublishedTable& ATable, const std::string& AResource)
      : FRoot(ARoot), FTable(ATable), FResource(AResource), FContext(AResource, ARoot, ATable) {}

  void Load(const std::string& AText) {
    // Parsing comes before any change to the root, so a syntax error leaves the root as it was.
    TLayoutObject LTop = ParseLayout(AText, FResource);
    if (!LayoutSameText(LTop.ClassName, FRoot->ClassName()))
      Fail(LTop, std::string("Layout does not describe a ") + FRoot->ClassName(), LTop.ClassName);
    const TClassInfo* LInfo = ClassRegistry::Find(FRoot->ClassName());
    if (!LInfo) Fail(LTop, "Class not registered", FRoot->ClassName());
    try {
      FRoot->SetLoadingState(true);
      Guarded(LTop.Line, LTop.Column, LTop.Name, [&] { FRoot->SetName(LTop.Name); });
      ApplyProperties(FRoot, *LInfo, LTop.Properties);
      CreateChildren(FRoot, LTop.Children);
      // A reference may name a component that stands later in the text, so this has to wait until
      // CreateChildren has finished.
      FContext.ResolveReferences();
      BindFields(LTop);
    } catch (...) {
      // What was created stays with the root, which frees it; none of it
      // should stay marked as loading meanwhile.
      for (const TWeakRef<TComponent>& L : FCreated)
        if (L) L->SetLoadingState(false);
      FRoot->SetLoadingState(false);
      throw;
    }
    for (const TWeakRef<TComponent>& L : FCreated)
      if (L) L->Loaded();
    // The root comes last, after the components created for it have had their call.
    FRoot->Loaded();
  }

private:
  template <class TAt>
  [[noreturn]] void Fail(const TAt& AAt, const std::string& AWhat, const std::string& AName) const {
    throw EReadError(FResource, AAt.Line, AAt.Column, AWhat, AName);
  }

  // A component's own failure (a setter's, a bad name) gets a position.
  template <class TAction>
  void Guarded(int ALine, int AColumn, const std::string& AName, TAction AAction) {
    // An EReadError already has its position, often a more exact one such as that of a value, and
    // passes unchanged.
    try {
      AAction();
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& E) {
      throw EReadError(FResource, ALine, AColumn, E.Message(), AName);
    }
  }

  void ApplyProperties(TComponent* AComponent, const TClassInfo& AInfo, const std::vector<TLayoutProperty>& AProps) {
    for (const TLayoutProperty& P : AProps) {
      const TPropertyInfo* LProp = ClassRegistry::FindProperty(AInfo, P.Name);
      // A property that is registered without a setter is reported just like one that does not
      // exist.
      if (!LProp || !LProp->Set) Fail(P, "Unknown property", P.Name);
      Guarded(P.Line, P.Column, P.Name, [&] { LProp->Set(AComponent, P.Value, FContext); });
    }
  }

  void CreateChildren(TComponent* AEnclosing, const std::vector<TLayoutObject>& AChildren) {
    for (const TLayoutObject& O : AChildren) {
      const TClassInfo* LInfo = ClassRegistry::Find(O.ClassName);
      if (!LInfo) Fail(O, "Unknown class", O.ClassName);
      if (!LInfo->Create) Fail(O, "Class cannot be created from a layout", O.ClassName);
      if (!IsValidIdent(O.Name)) Fail(O, "Invalid component name", O.Name);
      // A child named like the root could never be referenced.
      if (LayoutSameText(O.Name, FRoot->Name()) || FRoot->FindComponent(O.Name))
        Fail(O, "Duplicate component name", O.Name);
      TComponent* L = nullptr;
      // Create gets the root at every depth; the enclosing object becomes only the parent, further
      // down. That is why names must be unique across the whole layout and not just among
      // siblings.
      Guarded(O.Line, O.Column, O.Name, [&] { L = LInfo->Create(FRoot); });
      if (!L) Fail(O, "Class cannot be created from a layout", O.ClassName);
      // Recorded before the name and parent are set, so that if one of these throws, the handler
      // in Load still reaches this component.
      FCreated.emplace_back(L);
      Guarded(O.Line, O.Column, O.Name, [&] {
        L->SetName(O.Name);
        L->SetLoadingState(true);
        L->SetParentComponent(AEnclosing);
      });
      ApplyProperties(L, *LInfo, O.Properties);
      // The recursion is bounded, since the parser refuses objects nested deeper than
      // MaxLayoutDepth.
      CreateChildren(L, O.Children);
    }
  }

  // Each published field needs a component of its name, and one its setter accepts. A field has no
  // place in the text, so errors point at the top object.
  void BindFields(const TLayoutObject& ATop) {
    for (const TPublishedField& F : FTable.Fields) {
      TComponent* L = FRoot->FindComponent(F.Name);
      if (!L) Fail(ATop, std::string("Published field ") + FRoot->ClassName() + "." + F.Name + " not bound", F.Name);
      if (!F.Set(FRoot, L))
        Fail(ATop, std::string("Published field ") + FRoot->ClassName() + "." + F.Name + " does not fit a " +
                       L->ClassName(), F.Name);
    }
  }

  TComponent* FRoot;
  const TPublishedTable& FTable;
  const std::string& FResource;
  TReadContext FContext;
  // In order of creation, parents before their children. The references are weak, so a component
  // destroyed during loading is skipped.
  std::vector<TWeakRef<TComponent>> FCreated;
};

}  // namespace

void LoadLayoutText(TComponent* ARoot, const TPublishedTable& ATable, const std::string& AText,
                    const std::string& AResourceName) {
  TLayoutLoader(ARoot, ATable, AResourceName).Load(AText);
}

void LoadLayout(TComponent* ARoot, const TPublishedTable& ATable, const std::string& AResourceName) {
  // Find returns a view that ends when the resource is replaced, so the load works on its own
  // copy.
  std::string LText(Resources::Find("RCDATA", AResourceName));
  LoadLayoutText(ARoot, ATable, LText, AResourceName);
}
