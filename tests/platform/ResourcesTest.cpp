#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/resources/Resources.h"

namespace {
using TNames = std::vector<std::string>;

TEST(Resources, FindsShippedResourcesByExactTypeAndName) {
  std::string_view LDark = Resources::Find("VCLSTYLE", "QUENLODARK");
  EXPECT_NE(LDark.find("Name = Quenlo Dark"), std::string_view::npos);
  EXPECT_TRUE(Resources::Exists("VCLSTYLE", "QUENLOLIGHT"));
  struct TCase {
    const char* Type;
    const char* Name;
  };
  const TCase LMissing[] = {{"VCLSTYLE", "quenlodark"}, {"vclstyle", "QUENLODARK"}, {"RCDATA", "QUENLODARK"},
                            {"VCLSTYLE", "QUENLODAR"}, {"VCLSTYLE", ""}, {"", ""}};
  for (const TCase& C : LMissing) {
    EXPECT_FALSE(Resources::Exists(C.Type, C.Name)) << C.Type << " " << C.Name;
    try {
      Resources::Find(C.Type, C.Name);
      ADD_FAILURE() << "found " << C.Type << " " << C.Name;
    } catch (const EResNotFound& E) {
      EXPECT_EQ(E.Message(), std::string("Resource ") + C.Name + " of type " + C.Type + " not found");
    }
  }
}

TEST(Resources, AddReplacesAndRemoveHidesShippedAndAdded) {
  const std::string LShipped(Resources::Find("VCLSTYLE", "QUENLOLIGHT"));
  const std::string LBinary("a\0b\xFF", 4);
  Resources::Add("TESTRES", "ONE", LBinary);
  EXPECT_EQ(Resources::Find("TESTRES", "ONE"), LBinary);
  Resources::Add("TESTRES", "ONE", "second");
  EXPECT_EQ(Resources::Find("TESTRES", "ONE"), "second");
  Resources::Remove("TESTRES", "ONE");
  EXPECT_FALSE(Resources::Exists("TESTRES", "ONE"));
  EXPECT_THROW(Resources::Find("TESTRES", "ONE"), EResNotFound);

  Resources::Add("VCLSTYLE", "QUENLOLIGHT", "replaced");
  EXPECT_EQ(Resources::Find("VCLSTYLE", "QUENLOLIGHT"), "replaced");
  Resources::Remove("VCLSTYLE", "QUENLOLIGHT");
  EXPECT_FALSE(Resources::Exists("VCLSTYLE", "QUENLOLIGHT"));
  Resources::Add("VCLSTYLE", "QUENLOLIGHT", LShipped);
  EXPECT_EQ(Resources::Find("VCLSTYLE", "QUENLOLIGHT"), LShipped);
}

TEST(Resources, NamesListsVisibleResourcesOfOneType) {
  EXPECT_EQ(Resources::Names("VCLSTYLE"), (TNames{"QUENLODARK", "QUENLOLIGHT"}));
  EXPECT_EQ(Resources::Names("NOSUCHTYPE"), TNames{});

  // A name removed before it was ever added still shows once added.
  Resources::Remove("TESTLIST", "B");
  Resources::Add("TESTLIST", "B", "b");
  Resources::Add("TESTLIST", "A", "a");
  Resources::Add("TESTLIST", "B", "b2");
  EXPECT_EQ(Resources::Names("TESTLIST"), (TNames{"B", "A"}));
  Resources::Remove("TESTLIST", "B");
  EXPECT_EQ(Resources::Names("TESTLIST"), (TNames{"A"}));
  Resources::Remove("TESTLIST", "A");

  const std::string LShipped(Resources::Find("VCLSTYLE", "QUENLODARK"));
  Resources::Remove("VCLSTYLE", "QUENLODARK");
  EXPECT_EQ(Resources::Names("VCLSTYLE"), (TNames{"QUENLOLIGHT"}));
  Resources::Add("VCLSTYLE", "QUENLODARK", LShipped);
  EXPECT_EQ(Resources::Names("VCLSTYLE"), (TNames{"QUENLODARK", "QUENLOLIGHT"}));
}
}  // namespace
