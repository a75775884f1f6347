// The journals (audit log, automation and upgrade histories), the core build
// news and the pending add-on queue.
#include "records/journal.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::text_error;
using test::value_error;

// Shared by the tests of both key orders; the sorted golden file holds exactly these values, so
// the two must be changed together.
const UpgradeHistoryEntry kUpgrade{"srv-1", "1.20.4", "1.21.4", "/data/server-data/srv-1/upgrade/paper-1.20.4.jar",
                                   1718000400};

TEST(JournalRecords, UpgradeHistoryKeyOrders) {
  // The pretty writer keeps the declaration order, while the golden comparison below covers the
  // sorted order that comes from json::Value.
  EXPECT_EQ(test::keys_in_order(json::to_pretty(kUpgrade)),
            (std::vector<std::string>{"serverId", "fromVersion", "toVersion", "previousJar", "createdAt"}));
  std::ifstream in(OV_TEST_FIXTURES "/golden/upgrade-history-entry.sorted.json", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  // Compared byte for byte, and to_text adds no final newline, so an editor that appends one to
  // the fixture breaks this test.
  EXPECT_EQ(json::to_text(json::to_value(kUpgrade)), golden.str());
}

// None of the three history records has a default, so a short array always reports the number of
// values it holds: ["s","a"] gives length 2. A longer one is refused too, with the full count of
// its elements.
TEST(JournalRecords, EveryKeyIsRequired) {
  struct Case {
    std::string text, error;
  } upgrades[] = {
      {R"({"serverId":"s","toVersion":"b","createdAt":1})", "missing field `fromVersion`"},
      {R"({"serverId":"s","fromVersion":"a","toVersion":"b","createdAt":1})", "missing field `previousJar`"},
      {R"(["s","a"])", "invalid length 2, expected struct UpgradeHistoryEntry with 5 elements"},
      {R"(["s","a","b","p",1,2])", "invalid length 6, expected fewer elements in array"},
      {R"({"serverId":"s","fromVersion":"a","toVersion":"b","previousJar":"p","createdAt":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"serverId":"s","fromVersion":"a","toVersion":"b","previousJar":"p","createdAt":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"serverId":"s","fromVersion":"a","toVersion":"b","previousJar":null,"createdAt":1})",
       "invalid type: null, expected a string"},
  };
  for (const auto& c : upgrades) EXPECT_EQ(value_error<UpgradeHistoryEntry>(c.text), c.error) << c.text;
  // Column 27 is the closing quote of the second "serverId"; the repeated key is refused before
  // its value is read.
  EXPECT_EQ(text_error<std::vector<UpgradeHistoryEntry>>(R"([{"serverId":"s","serverId":"s"}])"),
            "duplicate field `serverId` at line 1 column 27");

  // One value more and one value less than the six fields: neither is cut or padded to fit.
  EXPECT_EQ(value_error<AuditEntry>(R"(["audit-1","s","서버","켜기","",1,2])"),
            "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(value_error<AuditEntry>(R"(["audit-1","s","서버","켜기",""])"),
            "invalid length 5, expected struct AuditEntry with 6 elements");
  EXPECT_EQ(value_error<AutomationHistoryEntry>(R"({"serverId":"s","action":"a","createdAt":1})"),
            "missing field `detail`");
  EXPECT_EQ(value_error<AutomationHistoryEntry>("[]"),
            "invalid length 0, expected struct AutomationHistoryEntry with 4 elements");
}

TEST(JournalRecords, StoredTextIsKeptAsItIs) {
  // the 500-character cut belongs to making an entry, not to reading one
  std::string detail(700, 'x');
  // The raw string needs the delimiter j because the action text contains (SSH)" and a plain raw
  // string would end at that bracket and quote.
  json::Value v = json::Value::parse(
      R"j({"id":"audit-1718000000123","serverId":"s","category":"서버","action":"서버 켜기 (SSH)","createdAt":1,)j"
      R"j("later":{"kept":false}})j");
  v["detail"] = detail;
  auto entry = test::read_both<AuditEntry>(json::to_text(v));
  EXPECT_EQ(entry.detail.size(), 700u);
  // An unknown key does not stop the read, but it isn't carried along either: reading an entry and
  // writing it again loses "later".
  EXPECT_EQ(json::to_text(json::to_value(entry)).find("later"), std::string::npos);

  AuditEntry tabbed{"audit-1", "s", "파일", "파일 저장", "줄\t끝", 1};
  std::string pretty = json::to_pretty(std::vector<AuditEntry>{tabbed});
  EXPECT_EQ(pretty,
            "[\n  {\n    \"id\": \"audit-1\",\n    \"serverId\": \"s\",\n    \"category\": \"파일\",\n"
            "    \"action\": \"파일 저장\",\n    \"detail\": \"줄\\t끝\",\n    \"createdAt\": 1\n  }\n]");
}

// The detail contains a colon and spaces of its own, which the compact form must leave alone while
// putting none between keys and values.
TEST(JournalRecords, AutomationEntryWritesFourKeys) {
  AutomationHistoryEntry run{"srv-1", "밤 백업", "하지 못했어요: 디스크가 가득 찼어요.", 1718000300};
  EXPECT_EQ(json::to_compact(run),
            R"({"serverId":"srv-1","action":"밤 백업","detail":"하지 못했어요: 디스크가 가득 찼어요.","createdAt":1718000300})");
}

// An empty current build means none was recorded. It sets unknown and leaves behind false,
// although "" and "232" differ; without that exception each server with no recorded build would be
// shown as behind.
TEST(CoreBuildNewsRecord, ComparesOnlyRecordedBuilds) {
  struct Case {
    std::string current, newest;
    bool behind, unknown;
  } cases[] = {
      {"", "232", false, true},
      {"230", "232", true, false},
      {"232", "232", false, false},
      {"233", "232", true, false},  // any difference counts, newest is picked elsewhere
  };
  for (const auto& c : cases) {
    // The whole record is compared, so this also proves that both build texts and the channel are
    // passed through unchanged.
    CoreBuildNews news = core_build_news(c.current, c.newest, "STABLE");
    EXPECT_EQ(news, (CoreBuildNews{c.current, c.newest, "STABLE", c.behind, c.unknown})) << c.current;
  }
  // An empty channel is written as an empty string, not as null or a missing key.
  EXPECT_EQ(json::to_compact(core_build_news("", "232", "")),
            R"({"current":"","newest":"232","channel":"","behind":false,"unknown":true})");
}

// Three texts may be absent and then read as empty: replaces, fromVersion and toVersion. The other
// six keys are required.
TEST(WaitingRecord, DefaultsAndRequiredKeys) {
  auto fresh = test::read_both<Waiting>(
      R"({"id":"w1","fileName":"a.jar","displayName":"A","staged":"w1-a.jar","queuedAt":5,"source":"직접 넣음"})");
  // Comparing with kAddedByHand ties the constant to the stored words: changing its text would no
  // longer match the source in files already written.
  EXPECT_EQ(fresh, (Waiting{"w1", "", "a.jar", "A", "", "", "w1-a.jar", 5, std::string(kAddedByHand)}));
  EXPECT_EQ(json::to_compact(fresh),
            R"({"id":"w1","replaces":"","fileName":"a.jar","displayName":"A","fromVersion":"","toVersion":"",)"
            R"("staged":"w1-a.jar","queuedAt":5,"source":"직접 넣음"})");

  // Eight values end just before source, which has no default, so the array fails at index 8. In
  // the last row the null is reported ahead of the missing fileName, because present values are
  // checked first.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"id":"w1","fileName":"a.jar","displayName":"A","queuedAt":5,"source":"저장소"})",
       "missing field `staged`"},
      {R"(["w1","","a.jar","A","","","w1-a.jar",5])", "invalid length 8, expected struct Waiting with 9 elements"},
      {R"(["w1","","a.jar","A","","","w1-a.jar",5,"저장소"])", "(read)"},
      {R"({"id":"w1","replaces":null})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Waiting>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace ov
