// The lag judgement, spark's availability and the lag watcher's rhythm.
#include <gtest/gtest.h>

#include "console/line_handler.hpp"
#include "logs/lag.hpp"
#include "logs/lag_watcher.hpp"

namespace ov::lag {
namespace {

// Checks the lag judgement, the facts about spark and the watcher that raises alerts. Diagnosis
// cases fill a Facts, call run and compare the kinds, values and levels of the findings. Watcher
// cases play a list of TPS values through watch_pass on a made-up clock, or call observe with
// times of their own. The watcher's state lives in a LagWatchTable, so each case starts with a
// fresh one. Many numbers sit right at a limit, so moving a limit by one step breaks a case.
struct Facts {
  std::optional<LiveState> live;
  std::vector<GameEvent> records;
  LagInputs in;
  Facts() {
    // The inputs point at this object's own members, so values set later are seen by run. A copied
    // Facts would still point into the one it was copied from, which is why the setups take it by
    // reference.
    in.live = &live;
    in.perf_records = &records;
    // Large enough that taking off the oldest record age used below, 1,800,001 ms, stays above
    // zero.
    in.now_ms = 10'000'000;
  }
  LagDiagnosis run() { return diagnose(in); }
};

LiveState live_with(std::optional<double> tps, std::optional<double> mspt = std::nullopt) {
  LiveState live;
  live.tps = tps;
  live.mspt = mspt;
  return live;
}

std::vector<std::string> kinds(const LagDiagnosis& d) {
  std::vector<std::string> out;
  for (const LagFinding& f : d.findings) out.push_back(f.kind);
  return out;
}

TEST(Diagnose, LaggingFollowsTpsThenMspt) {
  // 18.0 is not yet lagging and 17.9 is. MSPT decides when TPS is unknown, with 50 still fine; at
  // 19 TPS even 80 ms is not called lagging.
  const std::tuple<std::optional<double>, std::optional<double>, bool> cases[] = {
      {18.0, 50.0, false}, {17.9, std::nullopt, true}, {std::nullopt, 50.1, true}, {19.0, 80.0, false}};
  for (const auto& [tps, mspt, lagging] : cases) {
    Facts f;
    f.live = live_with(tps, mspt);
    EXPECT_EQ(f.run().lagging, lagging);
  }
}

TEST(Diagnose, WithoutLiveStateOnlyMemoryAndCpu) {
  Facts f;
  f.in.memory_mib = 8192;
  f.in.machine_mib = 8192;
  f.in.cpu_percent = 85.0f;
  LagDiagnosis d = f.run();
  EXPECT_FALSE(d.hasLive);
  EXPECT_FALSE(d.lagging);
  EXPECT_FALSE(d.tps);
  ASSERT_EQ(kinds(d), (std::vector<std::string>{"machine-memory", "cpu"}));
  EXPECT_EQ(d.findings[0].value, 8192);
  EXPECT_EQ(d.findings[0].limit, 8192);
  EXPECT_EQ(d.findings[1].value, 85);
  EXPECT_EQ(d.findings[1].level, "medium");
  // With 1536 MiB in the machine even a setting of 1 MiB is reported, so the finding cannot come
  // from comparing the setting with the machine's total alone.
  f.in.machine_mib = 1536;
  f.in.memory_mib = 1;
  f.in.cpu_percent.reset();
  EXPECT_EQ(kinds(f.run()), std::vector<std::string>{"machine-memory"}) << "a small host: any setting is too much";
}

// Three hotspots are kept, taken in the order given and not by size: 50 is too small, and 120 is
// left out because 90, 300 and 85 come before it. Sorting then puts the high one first and leaves
// 90 ahead of 85.
TEST(Diagnose, HotspotsSortedByLevel) {
  Facts f;
  f.live = live_with(19.0);
  for (uint64_t count : {90, 50, 300, 85, 120}) f.live->hotspots.push_back({"world", -3, 5, count, std::nullopt});
  LagDiagnosis d = f.run();
  ASSERT_EQ(d.findings.size(), 3u);
  EXPECT_EQ(d.findings[0].value, 300);
  EXPECT_EQ(d.findings[0].level, "high");
  EXPECT_EQ(d.findings[1].value, 90);
  EXPECT_EQ(d.findings[2].value, 85);
  // The position is the middle of the chunk in blocks: -3 * 16 + 8 = -40 and 5 * 16 + 8 = 88.
  EXPECT_EQ(d.findings[1].x, -40);
  EXPECT_EQ(d.findings[1].z, 88);
  EXPECT_EQ(d.findings[1].world, "world");
}

// Each row changes a Facts through its setup and names the findings expected in order; value,
// limit and level belong to the last of them.
TEST(Diagnose, FindingTable) {
  struct Case {
    const char* name;
    std::function<void(Facts&)> setup;
    std::vector<std::string> kinds;
    std::optional<double> value, limit;
    std::string level;
  };
  // When one chunk holds 850 of the 1000 items, the hotspot tells the whole story and no items
  // finding is added; with 790 of 1000 both appear. Items do not raise one-kind, though 1000 is
  // above its limit of 400.
  auto items = [](uint64_t hot) {
    return [hot](Facts& f) {
      f.live = live_with(19.0);
      f.live->entityKinds = {{"minecraft:item", 1000}};
      f.live->hotspots = {{std::nullopt, 0, 0, hot, "minecraft:item"}};
    };
  };
  auto kinds_of = [](std::vector<EntityKind> list) {
    return [list](Facts& f) {
      f.live = live_with(19.0);
      f.live->entityKinds = list;
    };
  };
  // For two players the limit is 2 * 21 * 21 = 882 chunks, the square that reaches 10 chunks to
  // each side of a player. A finding needs more than twice that, so 1764 passes and 1765 does not.
  auto chunks = [](uint64_t n, size_t players) {
    return [n, players](Facts& f) {
      f.live = live_with(19.0);
      f.live->chunks = n;
      f.live->players.resize(players);
    };
  };
  // The finding's value is the percentage used, 820 of 1000 giving 82, while its limit is the
  // maximum in MiB. A maximum of 0 gives no percentage and no finding.
  auto heap = [](uint64_t used, uint64_t most) {
    return [used, most](Facts& f) {
      f.live = live_with(19.0);
      f.live->memoryMib = used;
      f.live->maxMemoryMib = most;
    };
  };
  // Growth must reach 500 as well as double the old count: 400 to 899 is more than double but adds
  // 499. The old record counts for 30 minutes, and 1,800,001 ms is one past that.
  auto growth = [](uint64_t before, uint64_t now, uint64_t age_ms) {
    return [=](Facts& f) {
      f.live = live_with(19.0);
      f.live->entities = now;
      GameEvent old;
      old.at = f.in.now_ms - age_ms;
      old.entities = before;
      f.records = {old};
    };
  };
  // Distances are reported while the server lags, hence the TPS parameter. The view distance shown
  // as limit is 10, but 11 is let through and 12 is the first to be reported.
  auto distances = [](double tps, std::optional<uint32_t> view, std::optional<uint32_t> sim) {
    return [=](Facts& f) {
      f.live = live_with(tps);
      f.in.view_distance = view;
      f.in.simulation_distance = sim;
    };
  };
  // The option name is matched with its case, so the lower-case spelling counts as missing. The
  // advice starts at 4096 MiB.
  auto aikar = [](uint64_t memory, std::string args) {
    return [=](Facts& f) {
      f.live = live_with(10.0);
      f.in.memory_mib = memory;
      f.in.jvm_args = args;
    };
  };
  const Case cases[] = {
      {"items mostly in one chunk", items(850), {"hotspot"}, 850, 80, "high"},
      {"items spread out", items(790), {"hotspot", "items"}, 1000, 300, "high"},
      {"players do not count", kinds_of({{"minecraft:player", 500}, {"minecraft:zombie", 399}}), {}, {}, {}, ""},
      {"of equal counts the later", kinds_of({{"minecraft:zombie", 400}, {"minecraft:cow", 400}}), {"one-kind"}, 400, 400, "medium"},
      {"few chunks", chunks(1400, 0), {}, {}, {}, ""},
      {"chunks over twice the view", chunks(1765, 2), {"chunks"}, 1765, 882, "medium"},
      {"chunks at twice the view", chunks(1764, 2), {}, {}, {}, ""},
      {"heap at 82 %", heap(820, 1000), {"heap"}, 82, 1000, "medium"},
      {"heap at 92 %", heap(920, 1000), {"heap"}, 92, 1000, "high"},
      {"heap without a maximum", heap(820, 0), {}, {}, {}, ""},
      {"entities doubled", growth(400, 900, 60'000), {"entity-growth"}, 900, 400, "medium"},
      {"entities grew less than 500", growth(400, 899, 60'000), {}, {}, {}, ""},
      {"records older than 30 minutes", growth(400, 900, 1'800'001), {}, {}, {}, ""},
      {"distances while not lagging", distances(19.0, 16, 12), {}, {}, {}, ""},
      {"view distance 11", distances(10.0, 11, std::nullopt), {}, {}, {}, ""},
      {"view distance 12", distances(10.0, 12, std::nullopt), {"view-distance"}, 12, 10, "low"},
      {"simulation distance 10", distances(10.0, std::nullopt, 10), {"simulation-distance"}, 10, 8, "low"},
      {"aikar without the pause option", aikar(4096, "-XX:maxgcpausemillis=200"), {"aikar"}, {}, {}, "low"},
      {"aikar with the pause option", aikar(4096, "-XX:MaxGCPauseMillis=200"), {}, {}, {}, ""},
      {"aikar below 4096", aikar(4095, ""), {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    Facts f;
    c.setup(f);
    LagDiagnosis d = f.run();
    EXPECT_EQ(kinds(d), c.kinds) << c.name;
    // A wrong kinds list does not stop the test, so an empty result has to be skipped here before
    // back() is called on it.
    if (c.kinds.empty() || d.findings.empty()) continue;
    const LagFinding& last = d.findings.back();
    EXPECT_EQ(last.value, c.value) << c.name;
    EXPECT_EQ(last.limit, c.limit) << c.name;
    EXPECT_EQ(last.level, c.level) << c.name;
  }
}

// Paper and Purpur bring spark along from 1.21 on, and 26.1 must count as later than that. A
// version too short to tell, "1" or empty, counts as not bundled. On Forge and NeoForge spark can
// be installed, and a jar already there makes it available.
TEST(Spark, InfoFollowsCoreAndVersion) {
  const std::tuple<std::string, std::string, bool, bool, bool, bool> cases[] = {
      // core, version, present, available, bundled, installable
      {"Paper", "1.20.6", false, false, false, false}, {"Paper", "1.21", false, true, true, false},
      {"Paper", "1.21.4", false, true, true, false},   {"Paper", "26.1", false, true, true, false},
      {"Paper", "1", false, false, false, false},      {"Paper", "", false, false, false, false},
      {"Purpur", "1.21.1", false, true, true, false},  {"Forge", "1.20.1", false, false, false, true},
      {"NeoForge", "1.21.1", true, true, false, true}, {"Vanilla", "1.21.4", false, false, false, false},
  };
  for (const auto& [core, version, present, available, bundled, installable] : cases) {
    SparkInfo info = spark_info_for(core, version, present);
    EXPECT_EQ(info, (SparkInfo{available, bundled, installable, std::nullopt})) << core << " " << version;
  }
  // The name has to start with spark in any case and end in .jar, so sparkle.jar passes too, while
  // a disabled jar does not.
  const std::pair<std::string, bool> jars[] = {
      {"Spark-1.0-neoforge.jar", true}, {"sparkle.jar", true}, {"spark.jar.disabled", false}, {"my-spark.jar", false}};
  for (const auto& [name, spark] : jars) EXPECT_EQ(is_spark_jar(name), spark) << name;
}

// Closing punctuation is not part of the link, but a query and a fragment are. The bare address
// without a code is no link, and the first of two links wins.
TEST(Spark, LinksInConsoleLines) {
  const std::string prefix = "https://spark.lucko.me/";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"done: " + prefix + "AbC123.", prefix + "AbC123"},
      {"(" + prefix + "AbC123)", prefix + "AbC123"},
      {prefix, std::nullopt},
      {prefix + ".", std::nullopt},
      {prefix + "one " + prefix + "two", prefix + "one"},
      {prefix + "x?y=1#top", prefix + "x?y=1#top"},
  };
  for (const auto& [line, link] : cases) EXPECT_EQ(console::find_spark_link(line), link) << line;
}

// A world of one running server whose TPS follows a script, one pass each 10 s.
struct ScriptedWorld {
  std::vector<std::optional<double>> tps;
  size_t pass = 0;
  uint64_t now = 1'000'000;
  std::vector<uint64_t> alerts;  // times
  // The callbacks hold a pointer to this script, so the returned world must not outlive it.
  // live_tps reads the value of the current pass, which run moves on together with the clock.
  WatchWorld world() {
    WatchWorld w;
    w.running_ids = [] { return std::vector<std::string>{"s1"}; };
    w.live_tps = [this](const std::string&) { return tps[pass]; };
    w.now_secs = [this] { return now; };
    w.alert = [this](const std::string&, double) { alerts.push_back(now); };
    return w;
  }
  void run(LagWatchTable& table) {
    WatchWorld w = world();
    for (pass = 0; pass < tps.size(); ++pass, now += 10) watch_pass(table, w);
  }
};

TEST(LagWatcher, OneAlertAfterAMinuteLow) {
  ScriptedWorld script;
  // Passes at 0, 10, ... 60 s make seven before a full minute has gone by; six reach just 50 s.
  // The other 23 low passes raise nothing more, as one slow spell gives one alert.
  script.tps.assign(30, 10.0);
  LagWatchTable table;
  script.run(table);
  ASSERT_EQ(script.alerts.size(), 1u);
  EXPECT_EQ(script.alerts[0], 1'000'060u) << "the seventh low pass";

  ScriptedWorld six;
  six.tps.assign(6, 10.0);
  LagWatchTable fresh;
  six.run(fresh);
  EXPECT_TRUE(six.alerts.empty());
}

TEST(LagWatcher, RhythmOfSlowSpells) {
  auto repeat = [](std::vector<std::optional<double>>& out, size_t n, std::optional<double> tps) {
    out.insert(out.end(), n, tps);
  };
  {
    ScriptedWorld s;  // 14 and 16 in turn: no low period lasts
    // The 16 is enough to end a low period, though it is no recovery in the sense of the cases
    // below.
    for (int i = 0; i < 40; ++i) s.tps.push_back(i % 2 ? 16.0 : 14.0);
    LagWatchTable t;
    s.run(t);
    EXPECT_TRUE(s.alerts.empty());
  }
  {
    ScriptedWorld s;  // alert, re-armed at 19, low again from 3 minutes on: waits for 600 s
    repeat(s.tps, 12, 14.0);
    repeat(s.tps, 1, 19.0);
    // The first alert falls at 60 s and the 19 at 120 s. TPS is low again from 130 s and has been
    // for a minute at 190 s, but the alert is held until 660 s.
    repeat(s.tps, 60, 14.0);
    LagWatchTable t;
    s.run(t);
    ASSERT_EQ(s.alerts.size(), 2u);
    EXPECT_EQ(s.alerts[1] - s.alerts[0], 600u);
  }
  {
    ScriptedWorld s;  // 17 does not re-arm
    repeat(s.tps, 12, 14.0);
    repeat(s.tps, 1, 17.0);
    // Seventy passes run to 820 s, well past the 600 s gap, so the missing second alert is due to
    // the 17 and not to the waiting time.
    repeat(s.tps, 70, 14.0);
    LagWatchTable t;
    s.run(t);
    EXPECT_EQ(s.alerts.size(), 1u);
  }
  {
    ScriptedWorld s;  // no fresh live state: nothing is kept
    repeat(s.tps, 20, std::nullopt);
    LagWatchTable t;
    s.run(t);
    EXPECT_TRUE(s.alerts.empty());
    // An unknown TPS must leave no entry behind, not even an idle one.
    EXPECT_TRUE(t.entries().empty());
  }
}

// The alert went out at 10,060 and the clock then drops to 6,460. The times are unsigned, so a
// plain subtraction of the old alert time would wrap to a huge gap and send at once.
TEST(LagWatcher, ClockSetBackWaitsForTheOldAlertTime) {
  LagWatchTable t;
  for (uint64_t at = 10'000; at <= 10'060; at += 10) t.observe("s", 10.0, at);
  EXPECT_FALSE(t.entries().at("s").armed);
  EXPECT_FALSE(t.observe("s", 19.0, 6'460));  // an hour back, re-armed
  bool sent = false;
  uint64_t at = 6'470;
  // Low passes start again at 6,470 and the loop ends at the first alert, expected at 10,060 +
  // 600.
  for (; at <= 11'000 && !sent; at += 10) sent = t.observe("s", 10.0, at);
  EXPECT_TRUE(sent);
  EXPECT_EQ(t.entries().at("s").last_alert, 10'660u) << "600 s after the first alert, not before";
}

// Without this a server that stopped while slow would keep its old low period and alert time in
// the table.
TEST(LagWatcher, StoppedServersAreForgotten) {
  LagWatchTable t;
  t.observe("a", 10.0, 1);
  t.observe("b", 10.0, 1);
  t.keep_only({"b"});
  EXPECT_EQ(t.entries().size(), 1u);
  EXPECT_TRUE(t.entries().contains("b"));
}

}  // namespace
}  // namespace ov::lag
