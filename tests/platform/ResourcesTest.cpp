/*
 * Checks the resource table through its static calls, then the contents of two resources that ship
 * with the program. Added and removed entries stay in force for the whole process, so a test that
 * changes the table puts it back before it ends; otherwise the tests after it would see other
 * names or data. The later tests fetch the version block and the manifest, and pick fields out of
 * them with helpers that read little-endian numbers, format a version and find an attribute in XML
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Version.h"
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
  // All but the last pair differ from a shipped one in a single respect: letter case, the type, a
  // name one letter short or an empty name. A lookup that folds case or matches prefixes would
  // fail here.
  const TCase LMissing[] = {{"VCLSTYLE", "quenlodark"}, {"vclstyle", "QUENLODARK"}, {"RCDATA", "QUENLODARK"},
                            {"VCLSTYLE", "QUENLODAR"}, {"VCLSTYLE", ""}, {"", ""}};
  for (const TCase& C : LMissing) {
    EXPECT_FALSE(Resources::Exists(C.Type, C.Name)) << C.Type << " " << C.Name;
    try {
      Resources::Find(C.Type, C.Name);
      // Reached only when Find returns; the failure is not fatal, so the remaining pairs are still
      // tried.
      ADD_FAILURE() << "found " << C.Type << " " << C.Name;
    } catch (const EResNotFound& E) {
      EXPECT_EQ(E.Message(), std::string("Resource ") + C.Name + " of type " + C.Type + " not found");
    }
  }
}

TEST(Resources, AddReplacesAndRemoveHidesShippedAndAdded) {
  // An owning copy, because the entry is replaced and removed below and its text is needed again
  // to restore it.
  const std::string LShipped(Resources::Find("VCLSTYLE", "QUENLOLIGHT"));
  // The explicit length keeps all four bytes; built from the literal alone, the string would end
  // at the NUL and hold just "a".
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
  // Removing a replaced entry does not bring the shipped data back from under it: the name is gone
  // until it is added again.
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
  // Replacing B's data leaves B where it was, so the list stays B, A: it is not sorted, and a
  // second Add does not move a name to the end.
  Resources::Add("TESTLIST", "B", "b2");
  EXPECT_EQ(Resources::Names("TESTLIST"), (TNames{"B", "A"}));
  Resources::Remove("TESTLIST", "B");
  EXPECT_EQ(Resources::Names("TESTLIST"), (TNames{"A"}));
  Resources::Remove("TESTLIST", "A");

  const std::string LShipped(Resources::Find("VCLSTYLE", "QUENLODARK"));
  Resources::Remove("VCLSTYLE", "QUENLODARK");
  EXPECT_EQ(Resources::Names("VCLSTYLE"), (TNames{"QUENLOLIGHT"}));
  // A shipped name that returns takes its old place ahead of QUENLOLIGHT.
  Resources::Add("VCLSTYLE", "QUENLODARK", LShipped);
  EXPECT_EQ(Resources::Names("VCLSTYLE"), (TNames{"QUENLODARK", "QUENLOLIGHT"}));
}

// Goes from the highest byte down, shifting what it has up by eight bits: bytes 5C 00 give 0x005C,
// which is 92. The cast keeps bytes from 0x80 up from turning negative where char is signed.
// ABytes may be at most 4, and the caller must keep the range inside S, as the index is not
// checked.
std::uint32_t Le(std::string_view S, std::size_t AAt, int ABytes) {
  std::uint32_t L = 0;
  for (int I = ABytes - 1; I >= 0; --I) L = L << 8 | static_cast<unsigned char>(S[AAt + I]);
  return L;
}

std::string Dotted(std::uint32_t AMs, std::uint32_t ALs) {
  return std::to_string(AMs >> 16) + "." + std::to_string(AMs & 0xFFFF) + "." + std::to_string(ALs >> 16) + "." +
         std::to_string(ALs & 0xFFFF);
}

TEST(ShippedResources, VersionInformationHoldsOnlyTheFileAndProductVersion) {
  std::string_view L = Resources::Find("VERSIONINFO", "1");
  // Fatal, because the reads below index the data unchecked, up to byte 71.
  ASSERT_EQ(L.size(), 92u) << "header, key and fixed information, no string or variable tables";
  EXPECT_EQ(Le(L, 0, 2), L.size());
  EXPECT_EQ(Le(L, 2, 2), 52u) << "the fixed information's size";
  EXPECT_EQ(Le(L, 4, 2), 0u) << "a binary value";
  std::string LKey;
  for (std::size_t I = 6; Le(L, I, 2) != 0; I += 2) LKey += char(Le(L, I, 2));
  EXPECT_EQ(LKey, "VS_VERSION_INFO");
  // The header takes 6 bytes and the key 15 two-byte characters plus a two-byte zero, which ends
  // at 38; rounded up to a multiple of four that is 40, and 40 + 52 = 92.
  const std::size_t F = 40;
  EXPECT_EQ(Le(L, F, 4), 0xFEEF04BDu);
  EXPECT_EQ(Dotted(Le(L, F + 8, 4), Le(L, F + 12, 4)), "1.0.0.0") << "file version";
  EXPECT_EQ(Dotted(Le(L, F + 16, 4), Le(L, F + 20, 4)), "1.0.0.0") << "product version";
  EXPECT_EQ(std::string(QUENLO_VERSION), "1.0.0.0") << "the one project version";
  EXPECT_EQ(Le(L, F + 28, 4), 0u) << "no debug, pre-release or private build flags";
}

// The attribute of the first element of that tag whose text also holds AMust.
std::string Attribute(std::string_view AXml, const std::string& ATag, const std::string& AMust,
                      const std::string& AName) {
  for (std::size_t At = AXml.find("<" + ATag); At != std::string_view::npos; At = AXml.find("<" + ATag, At + 1)) {
    std::string_view LElement = AXml.substr(At, AXml.find('>', At) - At);
    if (LElement.find(AMust) == std::string_view::npos) continue;
    // The leading space keeps a name from matching the tail of a longer one, as "type" would in
    // "subtype".
    std::size_t V = LElement.find(" " + AName + "=\"");
    if (V == std::string_view::npos) return "";
    // Skips the space, the name, the equals sign and the opening quote: 8 characters for "level".
    V += AName.size() + 3;
    return std::string(LElement.substr(V, LElement.find('"', V) - V));
  }
  // Differs from the empty result for a missing attribute, so a failed comparison tells the two
  // apart.
  return "<no " + ATag + ">";
}

TEST(ShippedResources, ManifestAsksForCommonControlsSixAndTheInvokersLevel) {
  std::string_view L = Resources::Find("MANIFEST", "1");
  EXPECT_EQ(L.substr(0, 5), "<?xml");
  EXPECT_EQ(Attribute(L, "assemblyIdentity", "\"Microsoft.Windows.Common-Controls\"", "version"), "6.0.0.0");
  EXPECT_EQ(Attribute(L, "assemblyIdentity", "\"Microsoft.Windows.Common-Controls\"", "type"), "win32");
  // An empty AMust is found in any text, so the first element of this tag is taken.
  EXPECT_EQ(Attribute(L, "requestedExecutionLevel", "", "level"), "asInvoker");
  EXPECT_EQ(Attribute(L, "assemblyIdentity", "\"" QUENLO_APP_ID "\"", "version"), QUENLO_VERSION);
  EXPECT_EQ(L.find("requireAdministrator"), std::string_view::npos);
}
}  // namespace
