// Add-on records, rollback copies, the jar listing line of SSH hosts and the
// companion add-on's build tables.
#include "records/addon.hpp"

#include <gtest/gtest.h>

#include "records/addon_targets.hpp"
#include "records/round_trip.hpp"

namespace ov {
namespace {

// One filled record, used both alone and inside a report, so that the round trip covers the nested
// form too. The values follow the order of the struct's fields.
InstalledAddon installed() {
  return {"sodium-0.5.11.jar", "sodium", "Sodium", "0.5.11", true, "ab12", "AANobbMI", "Sodium", {"fabric"}, {"1.21.1"}};
}

DependencyInfo dependency() {
  return {"P7dR8mSH", "Fabric API", "https://cdn/icon.png", "0.102.0", true, true, "fabric-api.jar",
          "https://cdn.modrinth.com/fabric-api.jar", "cd34"};
}

// Covers the record types in one call. The samples mostly hold non-default values, because a field
// lost on the way would go unnoticed if it held its default.
TEST(AddonRecords, RoundTrip) {
  test::expect_round_trips(
      AddonEntry{"Essentials.jar", "EssentialsX", "plugin", true, "plugin.yml", "클라이언트 전용", "2.20.1",
                 "data:image/png;base64,iVBO"},
      AddonCard{"sodium.jar", "AANobbMI", "Sodium", "https://cdn/icon.png", "클라이언트 전용", true}, installed(),
      AddonConflict{"중복", "Sodium의 파일이 2개 켜져 있어요.", {"a.jar", "b.jar"}},
      AddonReport{{installed()}, {AddonConflict{"중복", "m", {"a.jar"}}}, 3, true},
      AddonUpdate{"a-1.jar", "A", "1", "2", "a-2.jar", "https://cdn/a-2.jar", "ef56"}, dependency(),
      InstallPlan{"Sodium", "sodium.jar", "https://cdn/sodium.jar", "ab12", {dependency()}},
      AddonStatus{true, "버전이 맞지 않아요", "모드", true, 21, 22, true, true, "config/ostrivelkane"},
      AddonAddResult{{"a.jar"}, {"a-old.jar"}, {"b.jar"}},
      AddonRollbackEntry{"mymod-1.2.jar", "1717171717-mymod-1.2.jar", 1717171717},
      AddonUpdateResult{2, 1});
}

TEST(AddonRecords, WrittenForms) {
  // An absent version is written as null and not left out, so the key is there in both cases. The
  // fields come out in the order of the struct.
  AddonStatus status{false, "", "플러그인", false, std::nullopt, 22, false, false, "plugins/Ostrivelkane"};
  EXPECT_EQ(json::to_compact(status),
            R"({"supported":false,"reason":"","kind":"플러그인","installed":false,"installedVersion":null,)"
            R"("latestVersion":22,"needsUpdate":false,"running":false,"folder":"plugins/Ostrivelkane"})");
  // Empty lists are written as [] and not dropped.
  EXPECT_EQ(json::to_compact(AddonAddResult{}), R"({"added":[],"replaced":[],"queued":[]})");
  EXPECT_EQ(json::to_text(json::to_value(AddonUpdateResult{3, 4})), R"({"applied":3,"queued":4})");
}

// The name is split at its first dash: 1717171717-mymod-1.2.jar gives the time 1717171717 and the
// file mymod-1.2.jar. A front part that is no number, or is too large for 64 bits, gives time 0
// but still an entry: 18446744073709551615 fits, one more does not. Without a dash there is no
// entry. A byte that is not UTF-8 becomes U+FFFD in both names.
TEST(AddonRecords, RollbackEntryFromFileName) {
  struct Case {
    std::string name;
    std::optional<AddonRollbackEntry> entry;
  } cases[] = {
      {"1717171717-mymod-1.2.jar", AddonRollbackEntry{"mymod-1.2.jar", "1717171717-mymod-1.2.jar", 1717171717}},
      {"old-mymod.jar", AddonRollbackEntry{"mymod.jar", "old-mymod.jar", 0}},
      {"+12-a.jar", AddonRollbackEntry{"a.jar", "+12-a.jar", 12}},
      {"-a.jar", AddonRollbackEntry{"a.jar", "-a.jar", 0}},
      {"12-", AddonRollbackEntry{"", "12-", 12}},
      {"123456789012345678901-a.jar", AddonRollbackEntry{"a.jar", "123456789012345678901-a.jar", 0}},
      {"18446744073709551615-a.jar", AddonRollbackEntry{"a.jar", "18446744073709551615-a.jar", 18446744073709551615u}},
      {"18446744073709551616-a.jar", AddonRollbackEntry{"a.jar", "18446744073709551616-a.jar", 0}},
      {"1-\xff.jar", AddonRollbackEntry{"\xEF\xBF\xBD.jar", "1-\xEF\xBF\xBD.jar", 1}},
      {"mymod.jar", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rollback_entry_from_file_name(c.name), c.entry) << c.name;
}

// For mods, a known client-side name gives the cautious text and wins over the flag:
// XaerosMinimap.jar has the flag set and still gets "may be". The flag alone gives the definite
// text. A plugin gets no text, even with such a name and the flag.
TEST(AddonRecords, CompatibilityText) {
  struct Case {
    std::string file, kind;
    bool client_only;
    std::string text;
  } cases[] = {
      {"Sodium-Fabric-0.5.jar", "mod", false, "클라이언트 전용일 수 있어요"},
      {"XaerosMinimap.jar", "mod", true, "클라이언트 전용일 수 있어요"},
      {"cool.jar", "mod", true, "클라이언트 전용"},
      {"lithium.jar", "mod", false, ""},
      {"sodium-plugin.jar", "plugin", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(addon_compatibility_text(c.file, c.kind, c.client_only), c.text) << c.file;
}

// A line is hash, size and name, split at the first two tabs only, so a later tab stays in the
// name. The parts are trimmed at their ends, while the space inside "my mod" is kept. A blank
// name, a size that is no number or a missing third part gives no row.
TEST(AddonRecords, JarListingLines) {
  struct Case {
    std::string line;
    std::optional<JarHashLine> row;
  } cases[] = {
      {"ab12cd\t1024\tsodium.jar", JarHashLine{"ab12cd", 1024, "sodium.jar"}},
      {" ab12cd \t 1024 \t my mod.jar.disabled ", JarHashLine{"ab12cd", 1024, "my mod.jar.disabled"}},
      {"ab\t1\ta\tb.jar", JarHashLine{"ab", 1, "a\tb.jar"}},
      {"ab12cd\t1024\t ", std::nullopt},
      {"ab12cd\tbig\tsodium.jar", std::nullopt},
      {"ab12cd\t1024", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_jar_hash_line(c.line), c.row) << c.line;
}

TEST(AddonTargets, CompiledTablesRead) {
  const auto& neoforge = neoforge_targets();
  // ASSERT and not EXPECT, because the lines below index up to 8 and must not run on a shorter
  // table.
  ASSERT_EQ(neoforge.size(), 9u);
  EXPECT_EQ(neoforge[0], (ModTarget{"mc1_21_1", {"1.21", "1.21.1"}}));
  // One build can serve several game versions, so the id names just one of those in its list.
  EXPECT_EQ(neoforge[4], (ModTarget{"mc1_21_8", {"1.21.6", "1.21.7", "1.21.8"}}));
  EXPECT_EQ(neoforge[8], (ModTarget{"mc26_2", {"26.2"}}));
  const auto& fabric = fabric_targets();
  ASSERT_EQ(fabric.size(), 16u);
  EXPECT_EQ(fabric.front().id, "1.21");
  EXPECT_EQ(fabric.back().id, "26.2");
  EXPECT_EQ(pumpkin_targets(), (std::vector<PumpkinTarget>{{"26.45", {"0.1.0-dev+26.2-26.45"}}}));
  // Compares addresses, not contents: later calls return the same table, so a reference to it can
  // be kept.
  EXPECT_EQ(&neoforge_targets(), &neoforge);  // read once
}

TEST(AddonTargets, RowsNeedTheirKeys) {
  EXPECT_TRUE(json::parse_json<TargetFile>(R"({"targets":[{"id":"x","games":["1"],"neoforge":"21.1","bridge":"b"}]})"));
  // The column is the closing brace of the row, where the missing key becomes certain: character
  // 22 here, and 32 in the longer Pumpkin row below.
  EXPECT_EQ(json::parse_json<TargetFile>(R"({"targets":[{"id":"x"}]})").error(),
            "missing field `games` at line 1 column 22");
  EXPECT_EQ(json::parse_json<PumpkinTargetFile>(R"({"targets":[{"id":"x","api":"1"}]})").error(),
            "missing field `games` at line 1 column 32");
  // A Fabric row passes without games, which the two other kinds of row insist on.
  EXPECT_TRUE(json::parse_json<FabricTargetFile>(R"({"loader":"0.16","targets":[{"id":"1.21","yarn":"y"}]})"));
}

}  // namespace
}  // namespace ov
