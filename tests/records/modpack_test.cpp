// CurseForge modpack records and manifest entries.
#include "records/modpack.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

// Sends sample modpack records through the shared round-trip check, then pins two edges by hand:
// the exact text of a nearly empty pack, and which manifest entries become a ModRef. The same mod
// is checked alone and nested inside a Pack.
TEST(ModpackRecords, RoundTrip) {
  ModRef mod{238222, 5101366, true, "https://www.curseforge.com/projects/238222"};
  test::expect_round_trips(mod, Pack{"All the Mods", "1.2", "ATMTeam", "1.21.1", "neoforge", "21.1.66", {mod}, 412, 7},
                           CfImportResult{412, 3, "/srv/mc/모드팩-직접-받을-목록.txt"});
}

// Empty strings, an empty list and zero counts are still written, so a reader of this text finds
// all nine keys.
TEST(ModpackRecords, PackWithoutLoaderOrMods) {
  Pack pack{"P", "1", "A", "1.20.1", "", "", {}, 0, 0};
  EXPECT_EQ(json::to_compact(pack),
            R"({"name":"P","version":"1","author":"A","gameVersion":"1.20.1","loader":"","loaderVersion":"",)"
            R"("mods":[],"overrideCount":0,"bundledMods":0})");
}

// Both ids must be non-negative JSON integers: 1.0, "1" and a missing fileID each give no mod. A
// missing or non-boolean `required` falls back to true instead, and the link is built from the
// project id.
TEST(ModpackRecords, ManifestEntries) {
  struct Case {
    std::string text;
    std::optional<ModRef> mod;
  } cases[] = {
      {R"({"projectID":238222,"fileID":5101366,"required":false})",
       ModRef{238222, 5101366, false, "https://www.curseforge.com/projects/238222"}},
      {R"({"projectID":1,"fileID":2})", ModRef{1, 2, true, "https://www.curseforge.com/projects/1"}},
      {R"({"projectID":1,"fileID":2,"required":"no"})", ModRef{1, 2, true, "https://www.curseforge.com/projects/1"}},
      {R"({"projectID":-1,"fileID":2})", std::nullopt},
      {R"({"projectID":1.0,"fileID":2})", std::nullopt},
      {R"({"projectID":"1","fileID":2})", std::nullopt},
      {R"({"projectID":1})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest_mod_ref(json::Value::parse(c.text)), c.mod) << c.text;
}

}  // namespace
}  // namespace ov
