// tasks.json entries and the `task` of save_task.
#include "records/task.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::text_error;
using test::value_error;

// Reads tasks from JSON objects and positional arrays, writes them back, and compares records and
// error texts literally. Absent optional keys take defaults, wrong types and ranges are refused,
// and any string passes as kind or schedule. Arrays are matched by position and the compact text
// follows field order, so moving a field breaks several tests at once.
TEST(TaskRecord, RequiredKeysAloneGiveAnEnabledTask) {
  Task t = test::read_both<Task>(R"({"id":"t1","name":"알림","kind":"notify","schedule":"daily"})");
  EXPECT_EQ(t, (Task{"t1", "알림", true, "", "notify", "", "", "daily", 0, "", 0}));
  EXPECT_EQ(json::to_compact(t),
            R"({"id":"t1","name":"알림","enabled":true,"serverId":"","kind":"notify","command":"","message":"",)"
            R"("schedule":"daily","intervalMinutes":0,"dailyTime":"","lastRunAt":0})");
  // Going through a JSON value loses the field order: the keys come out sorted by name, unlike in
  // the direct text above.
  EXPECT_EQ(test::keys_in_order(json::to_text(json::to_value(t))),
            (std::vector<std::string>{"command", "dailyTime", "enabled", "id", "intervalMinutes", "kind",
                                      "lastRunAt", "message", "name", "schedule", "serverId"}));
  // a word outside the three reads; save_task refuses it
  EXPECT_EQ(test::read_both<Task>(R"({"id":"t","name":"n","kind":"reboot","schedule":"weekly","note":[1]})").kind,
            "reboot");
}

TEST(TaskRecord, ReadFailures) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"id":"t","name":"n","schedule":"daily"})", "missing field `kind`"},
      {R"({"name":"n","schedule":"daily"})", "missing field `id`"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","serverId":null})", "invalid type: null, expected a string"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","enabled":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","intervalMinutes":-5})",
       "invalid value: integer `-5`, expected u32"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","intervalMinutes":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"t","name":"n","kind":"k","schedule":"s","intervalMinutes":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {"[]", "invalid length 0, expected struct Task with 11 elements"},
      {R"(["t"])", "invalid length 1, expected struct Task with 11 elements"},
      {R"(["t","n"])", "invalid length 4, expected struct Task with 11 elements"},
      {R"(["t","n",false,"s","backup"])", "invalid length 7, expected struct Task with 11 elements"},
      {R"(["t","n",false,"s","backup","",""])", "invalid length 7, expected struct Task with 11 elements"},
      {R"(["t","n",false,"s","backup","","","daily",0,"03:00",0,"x"])",
       "invalid length 12, expected fewer elements in array"},
      {R"("task")", "invalid type: string \"task\", expected struct Task"},
  };
  // A default covers only an absent key, so null is a type error. Missing keys are reported in
  // field order: without id and kind, id is named. For a short array the length is the position of
  // the first required field not found: ["t","n"] reports 4, because enabled and serverId at 2 and
  // 3 take defaults and kind at 4 cannot. 4294967296 is 2^32, one above the u32 range.
  for (const auto& c : cases) EXPECT_EQ(value_error<Task>(c.text), c.error) << c.text;
  // The text reader stops after the eleventh element, so the surplus shows up as trailing
  // characters instead of a length. The prefix check leaves the exact column open.
  EXPECT_TRUE(text_error<Task>(R"(["t","n",false,"s","backup","","","daily",0,"03:00",0,"x"])")
                  .starts_with("trailing characters at line 1 column "));
}

TEST(TaskRecord, ShortArrayTakesTrailingDefaults) {
  // Eight elements are the shortest array that works, since schedule is the last required field;
  // the three after it become 0, "" and 0.
  Task t = test::read_both<Task>(R"(["t","n",false,"s","backup","","","daily"])");
  EXPECT_EQ(t, (Task{"t", "n", false, "s", "backup", "", "", "daily", 0, "", 0}));
}

TEST(TaskRecord, StoreLayout) {
  Task empty{};
  // Set by hand, so the expected text does not hang on the member's own initialiser.
  empty.enabled = true;
  // An empty list stays on one line; a filled one is indented by two spaces a level and ends
  // without a newline.
  EXPECT_EQ(json::to_pretty(std::vector<Task>{}), "[]");
  EXPECT_EQ(json::to_pretty(std::vector<Task>{empty}),
            "[\n  {\n    \"id\": \"\",\n    \"name\": \"\",\n    \"enabled\": true,\n    \"serverId\": \"\",\n"
            "    \"kind\": \"\",\n    \"command\": \"\",\n    \"message\": \"\",\n    \"schedule\": \"\",\n"
            "    \"intervalMinutes\": 0,\n    \"dailyTime\": \"\",\n    \"lastRunAt\": 0\n  }\n]");
}

}  // namespace
}  // namespace ov
