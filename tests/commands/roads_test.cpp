// The two roads into the command table: name lookup, argument reading and
// replies, over a table of test commands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>

#include "app/window_road.hpp"
#include "commands/define.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

std::string greet(std::string id, bool on, std::optional<uint32_t> page, int32_t z,
                  std::vector<std::string> ids, std::optional<std::vector<std::string>> tags) {
  std::string out = id + (on ? "+" : "-") + (page ? std::to_string(*page) : "none") + ":" + std::to_string(z);
  for (const auto& i : ids) out += "," + i;
  out += tags ? " tags=" + std::to_string(tags->size()) : " no tags";
  return out;
}

Result<> refuse(App&) { return fail("서버를 찾을 수 없어요."); }
uint32_t window_only() { return 7; }
std::string explode() { throw std::runtime_error("boom"); }

Registry test_table() {
  Registry r;
  define<&greet>(r, {1, "list_instances", CommandKind::Sync, {"id", "on", "page", "z", "ids", "tags"},
                     "", true, WebList::Read});
  define<&refuse>(r, {2, "start_instance", CommandKind::Async, {}, "", true, WebList::Server});
  define<&window_only>(r, {3, "import_instance", CommandKind::Sync, {}});
  define<&explode>(r, {4, "save_task", CommandKind::Sync, {}, "", true, WebList::Admin});
  return r;
}

class RoadsTest : public ::testing::Test {
 protected:
  Registry table = test_table();
  App app;

  std::string window(std::string_view name, std::string_view args) {
    auto r = window_invoke(table, app, name, json::Value::parse(args));
    return r ? "ok " + *r : "err " + r.error();
  }
  std::string executor(std::string_view name, std::string_view args) {
    auto r = web_invoke(table, app, name, json::Value::parse(args));
    return r ? "ok " + json::to_text(*r) : "err " + r.error();
  }
};

TEST_F(RoadsTest, NamesMatchExactly) {
  const std::string good = R"({"id":"a","on":true,"z":1,"ids":[]})";
  struct Case {
    std::string name, window, executor;
  } cases[] = {
      {"list_instances", "ok \"a+none:1 no tags\"", "ok \"a+none:1 no tags\""},
      {"list_instances ", "err Command list_instances  not found", "err 웹에서는 할 수 없는 일이에요."},
      {"List_instances", "err Command List_instances not found", "err 웹에서는 할 수 없는 일이에요."},
      {"list_instance", "err Command list_instance not found", "err 웹에서는 할 수 없는 일이에요."},
      {"", "err Command  not found", "err 웹에서는 할 수 없는 일이에요."},
      {"import_instance", "ok 7", "err 웹에서는 할 수 없는 일이에요."},
      {"start_instance", "err 서버를 찾을 수 없어요.", "err 서버를 찾을 수 없어요."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window(c.name, good), c.window) << "[" << c.name << "]";
    EXPECT_EQ(executor(c.name, good), c.executor) << "[" << c.name << "]";
  }
}

TEST_F(RoadsTest, ArgumentsAreReadInParameterOrderWithEachRoadsWording) {
  struct Case {
    std::string args, window, executor;
  } cases[] = {
      {R"({})",
       "err invalid args `id` for command `list_instances`: command list_instances missing required key id",
       "err id이(가) 올바르지 않아요: invalid type: null, expected a string"},
      {R"({"id":null,"on":true})",
       "err invalid args `id` for command `list_instances`: invalid type: null, expected a string",
       "err id이(가) 올바르지 않아요: invalid type: null, expected a string"},
      // `id` is read before `on`, so a missing `id` is reported even when `on` is bad too
      {R"({"on":"true"})",
       "err invalid args `id` for command `list_instances`: command list_instances missing required key id",
       "err id이(가) 올바르지 않아요: invalid type: null, expected a string"},
      {R"({"id":"a","on":"true"})",
       "err invalid args `on` for command `list_instances`: invalid type: string \"true\", expected a boolean",
       "err on이(가) 올바르지 않아요: invalid type: string \"true\", expected a boolean"},
      {R"({"id":"a","on":true,"page":-1,"z":0,"ids":[]})",
       "err invalid args `page` for command `list_instances`: invalid value: integer `-1`, expected u32",
       "err page이(가) 올바르지 않아요: invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","on":true,"page":4294967295,"z":-2147483648,"ids":[]})",
       "ok \"a+4294967295:-2147483648 no tags\"", "ok \"a+4294967295:-2147483648 no tags\""},
      {R"({"id":"a","on":true,"page":null,"z":2147483648,"ids":[]})",
       "err invalid args `z` for command `list_instances`: invalid value: integer `2147483648`, expected i32",
       "err z이(가) 올바르지 않아요: invalid value: integer `2147483648`, expected i32"},
      {R"({"id":"a","on":true,"z":1.0,"ids":[]})",
       "err invalid args `z` for command `list_instances`: invalid type: floating point `1.0`, expected i32",
       "err z이(가) 올바르지 않아요: invalid type: floating point `1.0`, expected i32"},
      {R"({"id":"a","on":true,"z":1,"ids":null})",
       "err invalid args `ids` for command `list_instances`: invalid type: null, expected a sequence",
       "err ids이(가) 올바르지 않아요: invalid type: null, expected a sequence"},
      {R"({"id":"a","on":true,"z":1,"ids":["x",1]})",
       "err invalid args `ids` for command `list_instances`: invalid type: integer `1`, expected a string",
       "err ids이(가) 올바르지 않아요: invalid type: integer `1`, expected a string"},
      {R"({"id":"a","on":false,"z":1,"ids":["x"],"tags":null,"server":"extra"})",
       "ok \"a-none:1,x no tags\"", "ok \"a-none:1,x no tags\""},
      {R"({"id":"a","on":false,"z":1,"ids":[],"tags":[]})",
       "ok \"a-none:1 tags=0\"", "ok \"a-none:1 tags=0\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window("list_instances", c.args), c.window) << c.args;
    EXPECT_EQ(executor("list_instances", c.args), c.executor) << c.args;
  }
  EXPECT_EQ(executor("list_instances", "[1,2]"), "err id이(가) 올바르지 않아요: invalid type: null, expected a string")
      << "arguments that are no object count as absent";
}

TEST_F(RoadsTest, WindowArgumentTextThatIsNotJsonIsRefused) {
  WorkPool pool;
  auto handler = window_invoke_handler(app, pool);
  auto call = [&](std::string command, std::string args) {
    std::promise<std::string> answer;
    handler(command, args, [&](bool ok, std::string body) { answer.set_value((ok ? "ok " : "err ") + body); });
    return answer.get_future().get();
  };
  EXPECT_EQ(call("list_audit_entries", "{\"id\": \"a\""),
            "err invalid args `id` for command `list_audit_entries`: command list_audit_entries expected a value "
            "for key id but the IPC call used a bytes payload");
  EXPECT_EQ(call("list_audit_entries", ""),
            "err invalid args `id` for command `list_audit_entries`: command list_audit_entries expected a value "
            "for key id but the IPC call used a bytes payload");
  EXPECT_EQ(call("list_audit_entries", "{\"id\": \"a\"}"), "err 서버를 찾을 수 없어요.");
  EXPECT_EQ(call("app_version", "not json"), "ok \"" OV_VERSION "\"") << "a command without arguments reads none";
}

TEST_F(RoadsTest, AFaultInABodyStillAnswersOnce) {
  EXPECT_EQ(window("save_task", "{}"), "err 명령을 처리하다가 예기치 않은 오류가 났어요.");
  EXPECT_EQ(executor("save_task", "{}"), "err 명령을 처리하다가 예기치 않은 오류가 났어요.");
}

TEST(Registry, RefusesArgumentNamesThatDoNotMatchTheBody) {
  Registry r;
  EXPECT_THROW((define<&greet>(r, {1, "x", CommandKind::Sync, {"id"}})), InternalFault);
}

}  // namespace
}  // namespace ov
