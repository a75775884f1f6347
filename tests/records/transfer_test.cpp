// The pane place and the two-pane transfer and terminal payloads.
#include "records/transfer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

// Checks how a Side is read from a tagged object or an array, and how the listing, progress,
// result and terminal payloads are written. read_side folds both outcomes into one string, the
// compact rewrite or the error text, so one table holds successes and failures together. The
// rewrite also shows what reading drops, since only the fields of the chosen kind come back out.
// The text reader takes the same forms but adds line and column to its errors.
std::string read_side(std::string_view text) {
  auto side = json::from_value<Side>(json::Value::parse(text));
  if (!side) return side.error();
  return json::to_compact(*side);
}

TEST(SideRecord, ObjectAndArrayForms) {
  struct Case {
    std::string text, result;
  } cases[] = {
      {R"({"kind":"local"})", R"({"kind":"local"})"},
      {R"({"kind":"local","host_id":"h1"})", R"({"kind":"local"})"},
      {R"({"kind":"ssh","host_id":"h1","note":[1,{}]})", R"({"kind":"ssh","host_id":"h1"})"},
      {R"({"kind":"ssh","host_id":"h1","instance_id":"i1"})", R"({"kind":"ssh","host_id":"h1"})"},
      {R"({"kind":"panel","instance_id":"i1"})", R"({"kind":"panel","instance_id":"i1"})"},
      {R"(["ssh","h1"])", R"({"kind":"ssh","host_id":"h1"})"},
      {R"(["panel","i1"])", R"({"kind":"panel","instance_id":"i1"})"},
      {R"(["local","ignored",3])", R"({"kind":"local"})"},
      // failures
      {R"({"kind":"ssh","hostId":"h1"})", "missing field `host_id`"},
      {R"({"kind":"panel","host_id":"h1"})", "missing field `instance_id`"},
      {R"({"kind":"SSH","host_id":"h1"})", "unknown variant `SSH`, expected one of `local`, `ssh`, `panel`"},
      {R"({"host_id":"h1"})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":"ssh","host_id":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"ssh","host_id":null})", "invalid type: null, expected a string"},
      {R"(["ssh"])", "invalid length 0, expected struct variant Side::Ssh with 1 element"},
      {R"(["panel"])", "invalid length 0, expected struct variant Side::Panel with 1 element"},
      {R"(["ssh","h1","h2"])", "invalid length 2, expected 1 element in sequence"},
      {R"("local")", "invalid type: string \"local\", expected internally tagged enum Side"},
      {R"(null)", "invalid type: null, expected internally tagged enum Side"},
  };
  // The kind picks the fields: unknown keys are skipped, so a misspelt "hostId" is reported as a
  // missing host_id, and "SSH" is no kind because case counts. In arrays the kind comes first and
  // is left out of the reported length: ["ssh"] has length 0 and ["ssh","h1","h2"] has 2. Extra
  // elements are ignored for local but refused for ssh.
  for (const auto& c : cases) EXPECT_EQ(read_side(c.text), c.result) << c.text;
}

TEST(SideRecord, TextRoadReadsTheSameForms) {
  // host_id comes before kind here, so the reader must hold on to fields until the kind is known.
  EXPECT_EQ(json::parse_json<Side>(R"({"host_id": "h1", "kind": "ssh"})"), Side::ssh("h1"));
  EXPECT_EQ(json::parse_json<Side>(R"(["panel", "i1"])"), Side::panel("i1"));
  // A repeated kind is refused and does not override the first; column 24 is the closing quote of
  // the second key.
  EXPECT_EQ(json::parse_json<Side>(R"({"kind": "local", "kind": "ssh"})").error(),
            "duplicate field `kind` at line 1 column 24");
}

TEST(SideRecord, ArgumentOfAWindowCommand) {
  // the bindings see Side as its object form
  const json::TypeInfo& type = json::type_info<Side>();
  ASSERT_EQ(type.shape, json::Shape::Record);
  const json::RecordInfo& info = type.record();
  EXPECT_EQ(info.name, "Side");
  // Stops the test on a mismatch, because the lines below index the list. The three fields are the
  // kind and the payload keys of both variants, side by side in one flat record.
  ASSERT_EQ(info.fields.size(), 3u);
  EXPECT_EQ(info.fields[1].key, "host_id");
  EXPECT_EQ(info.fields[2].key, "instance_id");
  EXPECT_EQ(json::from_value<std::vector<Side>>(json::Value::parse(R"([{"kind":"local"},["ssh","h"]])")),
            (std::vector<Side>{Side::local(), Side::ssh("h")}));
}

TEST(TransferRecords, RoundTrip) {
  // The terminal data holds raw escape characters, which JSON allows only in escaped form, so this
  // also checks that they survive both ways.
  test::expect_round_trips(
      FileRow{"world", true, 4096, 1717171717},
      Listing{"/srv/mc/world", "/srv/mc", {{"level.dat", false, 1234, 1717171717}}},
      SftpProgress{"job-1", "world/level.dat", 512, 1234, 3, 9, "running", "잠깐"},
      TransferResult{4, 1, 2, true, {"받는 쪽에 같은 이름이 있어요."}},
      TermOutput{"term-1", "\x1b[32m$ \x1b[0m", true});
}

TEST(TransferRecords, WrittenForms) {
  // A listing without a parent still writes the key, as null, so the set of keys stays the same.
  EXPECT_EQ(json::to_compact(Listing{"/", std::nullopt, {}}), R"({"path":"/","parent":null,"entries":[]})");
  EXPECT_EQ(json::to_compact(FileRow{"a.jar", false, 10, 20}),
            R"({"name":"a.jar","directory":false,"sizeBytes":10,"modifiedAt":20})");
  EXPECT_EQ(json::to_compact(TermOutput{"t", "", true}), R"({"id":"t","data":"","exited":true})");
  // Four different numbers, so two swapped counters would show.
  EXPECT_EQ(json::to_compact(SftpProgress{"j", "f", 1, 2, 3, 4, "done", ""}),
            R"({"job":"j","file":"f","sent":1,"total":2,"index":3,"count":4,"stage":"done","note":""})");
}

TEST(TransferRecords, KeepsTheFirstFiveFailures) {
  TransferResult result;
  for (int i = 1; i <= 7; ++i) result.note_failure("실패 " + std::to_string(i));
  // The counter goes on after the list is full: seven failures leave failed at 7 and five texts.
  // Take the total from failed, not from the size of errors.
  EXPECT_EQ(result.failed, 7u);
  EXPECT_EQ(result.errors, (std::vector<std::string>{"실패 1", "실패 2", "실패 3", "실패 4", "실패 5"}));
}

}  // namespace
}  // namespace ov
