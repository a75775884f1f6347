// Panel records: the server input, marketplace entries and the results the
// window receives.
#include "records/panel.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::value_error;

// Pins how panel records cross the JSON boundary in both directions. Reading PanelNewServer is
// strict, with one bad or missing field failing the whole record under a fixed error text, while
// reading a marketplace answer is lenient and drops just the entries that do not read. The writing
// tests compare whole strings, so a renamed, reordered or omitted key fails them. The two writers
// differ in key order: to_value sorts keys by name, to_compact keeps the order of declaration.
TEST(PanelNewServerRecord, EveryFieldIsRequired) {
  json::Value full = json::Value::parse(
      R"({"name":"로비","owner":3,"egg":5,"dockerImage":"yolks:java_21","startup":"java -jar server.jar",)"
      R"("environment":{"MC_VERSION":"1.21.4"},"memoryMib":4096,"diskMib":10240,"cpu":0,"allocation":17})");
  // The unchanged input must read first, otherwise the failing cases below would prove nothing
  // about their one change. Its cpu of 0 is a real value, distinct from a missing cpu, which is an
  // error.
  auto server = json::from_value<PanelNewServer>(full);
  ASSERT_TRUE(server) << server.error();
  EXPECT_EQ(server->cpu, 0u);
  EXPECT_EQ(server->environment.at("MC_VERSION"), "1.21.4");

  // With name and cpu both gone the error names `name`, because fields are checked in declaration
  // order and not in the order of removal. 4294967296 is 2^32, one more than a u32 can hold.
  struct Case {
    std::string name;
    std::function<void(json::Value&)> change;
    std::string error;
  } cases[] = {
      {"no cpu", [](json::Value& v) { v.erase("cpu"); }, "missing field `cpu`"},
      {"no name, no cpu", [](json::Value& v) { v.erase("cpu"), v.erase("name"); }, "missing field `name`"},
      {"memory -1", [](json::Value& v) { v["memoryMib"] = -1; }, "invalid value: integer `-1`, expected u32"},
      {"memory too big", [](json::Value& v) { v["memoryMib"] = 4294967296; },
       "invalid value: integer `4294967296`, expected u32"},
      {"memory 1.5", [](json::Value& v) { v["memoryMib"] = 1.5; }, "invalid type: floating point `1.5`, expected u32"},
      {"environment value a number", [](json::Value& v) { v["environment"] = {{"A", 1}}; },
       "invalid type: integer `1`, expected a string"},
      {"environment a list", [](json::Value& v) { v["environment"] = json::Value::array(); },
       "invalid type: sequence, expected a map"},
      {"null owner", [](json::Value& v) { v["owner"] = nullptr; }, "invalid type: null, expected u32"},
  };
  for (auto& c : cases) {
    // Each case changes its own copy of the full input, so an erased or replaced field does not
    // leak into the next case.
    json::Value v = full;
    c.change(v);
    EXPECT_EQ(value_error<PanelNewServer>(json::to_text(v)), c.error) << c.name;
  }
  // A record may also come as an array in declaration order. Nine elements end at cpu = 3 and
  // leave allocation without a value, so the error names the struct and its ten elements.
  EXPECT_EQ(value_error<PanelNewServer>(R"(["n",3,5,"i","s",{},1,2,3])"),
            "invalid length 9, expected struct PanelNewServer with 10 elements");
  // Too many elements get a different message from too few. Exactly ten, as in the last check,
  // read.
  EXPECT_EQ(value_error<PanelNewServer>(R"(["n",3,5,"i","s",{},1,2,3,4,5])"),
            "invalid length 11, expected fewer elements in array");
  EXPECT_EQ(value_error<PanelNewServer>(R"(["n",3,5,"i","s",{},1,2,3,4])"), "(read)");
}

// Of the three entries, the one with a null type and the bare 7 are dropped without failing the
// list, so one install remains.
TEST(MarketInstallRecord, PanelAnswersKeepWhatReads) {
  auto installs = read_market_installs(json::Value::parse(
      R"({"installs":[{"type":"mod","source":"modrinth","project_id":"AANobbMI"},{"type":null},7]})"));
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0], (MarketInstall{"mod", "modrinth", "AANobbMI"}));

  // An answer that is not an object, or whose `installs` is absent or not a list, counts as no
  // installs. `{}` and `[]` both read as entries because each field has a default. In the last
  // case the seven-element array reads, nulls included, but eight elements are one too many, so
  // the count is 1.
  struct Case {
    std::string answer;
    size_t count;
  } cases[] = {
      {R"({"installs":{"type":"mod"}})", 0},
      {"{}", 0},
      {"[]", 0},
      {"null", 0},
      {R"({"installs":[{},[]]})", 2},
      {R"({"installs":[["mod","modrinth","p",null,null,null,"f.jar"],["a","b","c","d","e","f","g","h"]]})", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(read_market_installs(json::Value::parse(c.answer)).size(), c.count) << c.answer;

  // An empty entry is kept and equals the default record, so callers can meet installs with
  // nothing filled in.
  auto empty = read_market_installs(json::Value::parse(R"({"installs":[{}]})"));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], MarketInstall{});
}

TEST(MarketInstallRecord, RequestBodyHasEveryMember) {
  // The title has no value here and must appear as null in the body, not vanish from it.
  MarketInstall entry{"mod", "modrinth", "AANobbMI", std::nullopt, "v1", "0.6.0", "sodium.jar"};
  EXPECT_EQ(json::to_text(json::to_value(entry)),
            R"({"filename":"sodium.jar","project_id":"AANobbMI","project_title":null,"source":"modrinth",)"
            R"("type":"mod","version_id":"v1","version_name":"0.6.0"})");
}

TEST(PanelResults, KeysInDeclarationOrder) {
  // The empty permissions list and empty username are written too, as [] and "".
  PanelProbe probe{{PanelServer{"d3aac109", "로비", "node", "wings", 4096, 25565, false, true}}, "wings", {}, "", false,
                   false};
  EXPECT_EQ(json::to_compact(probe),
            R"({"servers":[{"identifier":"d3aac109","name":"로비","node":"node","daemon":"wings",)"
            R"("memoryLimitMib":4096,"port":25565,"suspended":false,"owner":true}],"daemon":"wings",)"
            R"("permissions":[],"username":"","admin":false,"accountKey":false})");
  EXPECT_EQ(json::to_compact(PanelSync{1, 0, {"우리 패널: 시간이 지났어요."}}),
            R"({"added":1,"removed":0,"failed":["우리 패널: 시간이 지났어요."]})");
  EXPECT_EQ(json::to_compact(PanelAllocation{17, "10.0.0.5", "", 25567}),
            R"({"id":17,"ip":"10.0.0.5","alias":"","port":25567})");
  // Nested records follow the same order rule at each depth, here options, egg, image and
  // variable.
  PanelCreateOptions options{3, {PanelUser{3, "kim", "k@x"}}, {PanelNode{2, "n"}},
                             {PanelEgg{5, "Minecraft", "Paper", {PanelImage{"Java 21", "img"}}, "java",
                                       {PanelEggVariable{"V", "MC_VERSION", "latest", "d"}}}}};
  EXPECT_EQ(json::to_compact(options),
            R"({"me":3,"users":[{"id":3,"username":"kim","email":"k@x"}],"nodes":[{"id":2,"name":"n"}],)"
            R"("eggs":[{"id":5,"nest":"Minecraft","name":"Paper","images":[{"label":"Java 21","image":"img"}],)"
            R"("startup":"java","variables":[{"name":"V","env":"MC_VERSION","defaultValue":"latest","description":"d"}]}]})");
  EXPECT_EQ(json::to_compact(PanelStartup{"java", "img", {PanelVariable{"V", "d", "E", "1", "0", false, "r"}}}),
            R"({"command":"java","dockerImage":"img","variables":[{"name":"V","description":"d","env":"E",)"
            R"("value":"1","defaultValue":"0","editable":false,"rules":"r"}]})");
}

}  // namespace
}  // namespace ov
