// Lag diagnosis records: written only, in both targets.
#include "records/lag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

// The third and fourth numbers are value and limit, floating point and written as 310.0 and 200.0;
// x and z are integers and written without a fraction.
LagFinding hotspot() { return {"hotspot", "high", 310, 200, "world", -120, 640, "minecraft:item"}; }

TEST(LagRecords, RoundTrip) {
  // Filled with a report so that the round trip also covers the innermost record, not just a null
  // in its place.
  SparkInfo spark{true, true, true, SparkReport{"https://spark.lucko.me/abc", 1717171717000}};
  test::expect_round_trips(SparkReport{"https://spark.lucko.me/abc", 1717171717000}, spark, hotspot(),
                           LagDiagnosis{true, true, 12.5, 80.25, {hotspot()}, spark});
}

TEST(LagRecords, WrittenWithEveryKey) {
  // A diagnosis with nothing to tell still writes all six keys: absent numbers and spark become
  // null, and the empty findings list stays a list.
  LagDiagnosis quiet{false, false, std::nullopt, std::nullopt, {}, std::nullopt};
  EXPECT_EQ(json::to_compact(quiet),
            R"({"hasLive":false,"lagging":false,"tps":null,"mspt":null,"findings":[],"spark":null})");
  EXPECT_EQ(json::to_text(json::to_value(quiet)),
            R"({"findings":[],"hasLive":false,"lagging":false,"mspt":null,"spark":null,"tps":null})");

  // JSON has no NaN, so the value is written as null and looks the same as an absent number to a
  // reader of the file.
  LagFinding nowhere{"heap", "medium", NAN, 0.9, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(json::to_compact(nowhere),
            R"({"kind":"heap","level":"medium","value":null,"limit":0.9,"world":null,"x":null,"z":null,"subject":null})");
  EXPECT_EQ(json::to_text(json::to_value(hotspot())),
            R"({"kind":"hotspot","level":"high","limit":200.0,"subject":"minecraft:item","value":310.0,)"
            R"("world":"world","x":-120,"z":640})");
}

TEST(LagRecords, FindingsKeepTheirOrderAndBothTargetsAgree) {
  LagFinding low{"cpu", "low", 95, 90, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // The "low" finding stands before the "high" one on purpose: if writing sorted by level, the
  // check on the start of the text would fail.
  LagDiagnosis d{true, true, 20, 49.5, {low, hotspot()}, SparkInfo{false, true, false, std::nullopt}};
  std::string compact = json::to_compact(d);
  EXPECT_TRUE(compact.starts_with(R"({"hasLive":true,"lagging":true,"tps":20.0,"mspt":49.5,"findings":[{"kind":"cpu")"))
      << compact;
  EXPECT_TRUE(compact.ends_with(R"("spark":{"available":false,"bundled":true,"installable":false,"report":null}})"));
  // The key order differs between the two targets, but comparing parsed objects ignores order, so
  // only names, values and nesting must agree.
  EXPECT_EQ(json::Value::parse(compact), json::to_value(d));
}

}  // namespace
}  // namespace ov
