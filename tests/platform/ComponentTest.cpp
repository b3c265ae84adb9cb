/*
 * Checks how TComponent handles ownership, names and notices of removal. TProbe records what
 * happens to it: its destructor adds its name to GFreed, and each removal it hears of goes into
 * Removed. Make builds a named probe under an owner, and a probe made without one must be deleted
 * by the test. GFreed is shared by the whole file, so a test that reads it clears it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exception.h"

namespace {
std::vector<std::string> GFreed;

class TProbe : public TComponent {
public:
  using TComponent::TComponent;
  // Runs before the base destructor, so the name can still be read and an owner is logged ahead of
  // the components it frees.
  ~TProbe() override { GFreed.push_back(Name()); }
  std::vector<TComponent*> Removed;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == TOperation::opRemove) Removed.push_back(AComponent);
  }
};

TProbe* Make(TComponent* AOwner, const char* AName) {
  auto* L = new TProbe(AOwner);
  L->SetName(AName);
  return L;
}
}  // namespace

TEST(ComponentTest, OwnerFreesWhatItOwnsLastCreatedFirst) {
  GFreed.clear();
  auto* LRoot = Make(nullptr, "Root");
  Make(LRoot, "A");
  TProbe* B = Make(LRoot, "B");
  Make(B, "B1");
  Make(LRoot, "C");
  EXPECT_EQ(LRoot->ComponentCount(), 3);
  delete LRoot;
  // Root comes first because its own destructor body runs before the base frees the children. They
  // go in reverse order of creation, and B takes B1 with it before A's turn.
  EXPECT_EQ(GFreed, (std::vector<std::string>{"Root", "C", "B", "B1", "A"}));
}

TEST(ComponentTest, NamesAreUniqueAmongAnOwnersComponents) {
  TComponent LRoot(nullptr);
  TProbe* A = Make(&LRoot, "Image1");
  EXPECT_EQ(LRoot.FindComponent("Image1"), A);
  EXPECT_EQ(LRoot.FindComponent("image1"), A);  // names ignore case, as the platform's do
  EXPECT_EQ(LRoot.FindComponent("Image2"), nullptr);
  EXPECT_EQ(LRoot.FindComponent(""), nullptr);
  auto* B = new TProbe(&LRoot);
  EXPECT_THROW(B->SetName("Image1"), EComponentError);
  EXPECT_THROW(B->SetName("IMAGE1"), EComponentError);
  // A leading digit, a space, a hyphen and a letter outside ASCII are all refused. The failed
  // attempts leave the name empty, as the next check shows.
  for (const char* LBad : {"1Image", "Image 1", "Image-1", "Bild\xC3\xA4"}) EXPECT_THROW(B->SetName(LBad), EComponentError) << LBad;
  EXPECT_EQ(B->Name(), "");
  B->SetName("Image2");
  EXPECT_EQ(LRoot.FindComponent("Image2"), B);
  // Another owner may use the same name.
  TComponent LOther(nullptr);
  EXPECT_NO_THROW(Make(&LOther, "Image1"));
}

TEST(ComponentTest, FreeNotificationAndWeakReferences) {
  TComponent LRoot(nullptr);
  TProbe* LWatcher = Make(nullptr, "Watcher");
  TProbe* LTarget = Make(&LRoot, "Target");
  // The watcher is not related to the target by ownership, so it has to ask for the notice.
  LTarget->FreeNotification(LWatcher);
  TWeakRef<TProbe> LRef(LTarget);
  EXPECT_EQ(LRef.Get(), LTarget);
  delete LTarget;
  EXPECT_EQ(LRef.Get(), nullptr);
  EXPECT_FALSE(LRef);
  ASSERT_EQ(LWatcher->Removed.size(), 1u);
  // Only the address is compared, since the target is already freed.
  EXPECT_EQ(LWatcher->Removed[0], LTarget);
  EXPECT_EQ(LRoot.ComponentCount(), 0);
  // The watcher's own end is not reported back to a freed target.
  delete LWatcher;
}
