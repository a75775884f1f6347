// Registered servers: instances.json, instance-trash.json, the list rows and
// the inputs of the instance commands.
#include "records/instance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "json/json.hpp"
#include "records/record_testing.hpp"

namespace ov {
namespace {

using test::text_error;
using test::value_error;

// Opened in binary mode so the bytes reach the comparison without newline translation. A fixture
// that can't be opened isn't reported here: the function returns an empty string, and the golden
// comparison then fails with nothing on one side.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(OV_TEST_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ten keys every stored server must have.
json::Value required_instance() {
  // Each call parses a fresh value, so a test may erase or overwrite keys without touching another
  // test's data. Keys with a default, such as launchMode and sortOrder, are left out on purpose;
  // adding one here would stop the default test from proving anything.
  return json::Value::parse(R"({"id":"srv-1","name":"야생","path":"/srv/mc","core":"Paper","version":"1.21.4",
    "javaPath":"java","maxMemoryMib":4096,"jvmArgs":"","port":25565,"createdAt":1718000000})");
}

TEST(ServerInstanceRecord, RequiredKeysAloneReadWithDefaultsAndWriteEveryKey) {
  // Wrapped in an array because the store file is a list of servers, so this reads the record the
  // way the file holds it.
  std::string file = "[\n  " + json::to_text(required_instance()) + "\n]";
  auto list = json::parse_json<std::vector<ServerInstance>>(file);
  ASSERT_TRUE(list) << list.error();
  // Has to be an ASSERT: front() on an empty vector is undefined, so the test must stop here if
  // the list came back empty.
  ASSERT_EQ(list->size(), 1u);
  const ServerInstance& s = list->front();
  EXPECT_EQ(s.launchMode, "jar");
  // An absent serverJar reads as no value at all, while the absent text fields checked below read
  // as empty strings.
  EXPECT_FALSE(s.serverJar);
  EXPECT_EQ(s.minMemoryMib, 0u);
  EXPECT_EQ(s.sortOrder, 0u);
  EXPECT_EQ(s.lastRunAt, 0u);
  EXPECT_FALSE(s.startWithApp || s.crashRestart || s.linked);
  // The list holds pointers so that the loop looks at the fields of s itself without copying eight
  // strings.
  for (const std::string* text : {&s.coreBuild, &s.customCommand, &s.startScript, &s.startScriptHash,
                                  &s.remoteHost, &s.panelHost, &s.panelServer, &s.panelDaemon})
    EXPECT_EQ(*text, "");
  // Reading and writing are not symmetric: ten keys went in, but the defaults are written out as
  // well. The comparison is byte for byte, so indentation, key order and the final newline of the
  // golden file all count.
  EXPECT_EQ(json::to_pretty(*list), read_fixture("golden/instances-required-only.json"));
}

// Each case changes one valid server and names the exact message expected. Rows that erase a key
// check required fields, rows that set a value check types and ranges, and the last rows show what
// is tolerated.
TEST(ServerInstanceRecord, ReadFailures) {
  // In the error column "(read)" is not a message but the mark for input that reads successfully,
  // as value_error reports it.
  struct Case {
    std::string name;
    std::function<void(json::Value&)> change;
    std::string error;
  } cases[] = {
      {"no javaPath", [](json::Value& v) { v.erase("javaPath"); }, "missing field `javaPath`"},
      {"no javaPath, no port", [](json::Value& v) { v.erase("javaPath"), v.erase("port"); },
       "missing field `javaPath`"},
      {"no createdAt", [](json::Value& v) { v.erase("createdAt"); }, "missing field `createdAt`"},
      {"ID in capitals is not id", [](json::Value& v) { v["ID"] = v["id"], v.erase("id"); }, "missing field `id`"},
      {"null launchMode", [](json::Value& v) { v["launchMode"] = nullptr; }, "invalid type: null, expected a string"},
      {"null remoteHost", [](json::Value& v) { v["remoteHost"] = nullptr; }, "invalid type: null, expected a string"},
      {"port 70000", [](json::Value& v) { v["port"] = 70000; }, "invalid value: integer `70000`, expected u16"},
      {"port -1", [](json::Value& v) { v["port"] = -1; }, "invalid value: integer `-1`, expected u16"},
      {"memory 4096.0", [](json::Value& v) { v["maxMemoryMib"] = 4096.0; },
       "invalid type: floating point `4096.0`, expected u32"},
      {"memory as text", [](json::Value& v) { v["maxMemoryMib"] = "4096"; },
       "invalid type: string \"4096\", expected u32"},
      {"createdAt negative", [](json::Value& v) { v["createdAt"] = -5; },
       "invalid value: integer `-5`, expected u64"},
      {"linked 1", [](json::Value& v) { v["linked"] = 1; }, "invalid type: integer `1`, expected a boolean"},
      {"serverJar a number", [](json::Value& v) { v["serverJar"] = 7; },
       "invalid type: integer `7`, expected a string"},
      // present values are checked before missing keys, in byte order of the keys
      {"bad version, no id", [](json::Value& v) { v["version"] = 1, v.erase("id"); },
       "invalid type: integer `1`, expected a string"},
      {"bad name and id", [](json::Value& v) { v["name"] = 1, v["id"] = 2; },
       "invalid type: integer `2`, expected a string"},
      {"extra keys of any kind", [](json::Value& v) { v["comment"] = json::Value::parse(R"([1,{"a":null}])"); },
       "(read)"},
      {"null serverJar", [](json::Value& v) { v["serverJar"] = nullptr; }, "(read)"},
      {"unknown words kept", [](json::Value& v) { v["launchMode"] = "exe", v["panelDaemon"] = "docker"; },
       "(read)"},
  };
  // Both readers are checked with the same change: first the message alone, then the same message
  // followed by a position when read from text. For example, with name set to 1 and id set to 2
  // the complaint is about `2`, since "id" sorts before "name".
  for (auto& c : cases) {
    // Built anew for each case; otherwise a key erased by one row would still be missing in the
    // next and hide the error expected there.
    json::Value v = required_instance();
    c.change(v);
    std::string text = json::to_text(v);
    EXPECT_EQ(value_error<ServerInstance>(text), c.error) << c.name;
    // Successful rows have no position to look for. The column is left open because it depends on
    // the length of the generated text, while the line is 1 because to_text writes no line breaks.
    if (c.error != "(read)") {
      EXPECT_TRUE(text_error<ServerInstance>(text).starts_with(c.error + " at line 1 column "))
          << c.name << ": " << text_error<ServerInstance>(text);
    }
  }
}

// A record may also come as an array with values in declaration order. Fields at the end may be
// left off as long as each has a default, so the position of a field is part of the format:
// inserting one in the middle changes what existing arrays mean.
TEST(ServerInstanceRecord, ArrayForm) {
  // Holds the sixteen values from id to coreBuild, which ends just before createdAt. That is the
  // last field without a default, so the cases below can test one value too few and just enough.
  const std::string first16 = R"("srv-1","야생","/srv/mc","Paper","1.21.4","jar",null,"java",4096,0,"",25565,0,false,false,"")";
  // The length in the message is the index of the first field that could not be filled, not the
  // number of values given. Five values fill indexes 0 to 4, launchMode at 5 takes its default,
  // and serverJar at 6 fails: "invalid length 6". Nine values reach maxMemoryMib, minMemoryMib at
  // 9 takes its default, and jvmArgs at 10 fails: "invalid length 10".
  struct Case {
    std::string text, error;
  } cases[] = {
      // launchMode takes "jar", serverJar (optional, no default) cannot be left off
      {R"(["a","b","c","d","e"])", "invalid length 6, expected struct ServerInstance with 26 elements"},
      {"[]", "invalid length 0, expected struct ServerInstance with 26 elements"},
      {R"(["a","b","c","d","e","jar",null,"java",4096])",
       "invalid length 10, expected struct ServerInstance with 26 elements"},
      {"[" + first16 + "]", "invalid length 16, expected struct ServerInstance with 26 elements"},
      {"[" + first16 + ",1718000000]", "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<ServerInstance>(c.text), c.error) << c.text;

  // Seventeen values are the shortest array that reads; the nine fields after createdAt take their
  // defaults, down to panelDaemon at the very end.
  auto short_form = test::read_both<ServerInstance>("[" + first16 + ",1718000000]");
  EXPECT_EQ(short_form.createdAt, 1718000000u);
  EXPECT_EQ(short_form.panelDaemon, "");

  // Sixteen values plus ten more fill all 26 fields, and "extra" is the 27th. The two readers word
  // this differently: the value reader knows the full count and reports 27, while the text reader
  // stops after the last field and finds characters where the array should close.
  std::string all26 = "[" + first16 + R"(,1718000000,0,"","","","",false,"","","",)" + "\"extra\"]";
  EXPECT_EQ(value_error<ServerInstance>(all26), "invalid length 27, expected fewer elements in array");
  EXPECT_TRUE(text_error<ServerInstance>(all26).starts_with("trailing characters at line 1 column "));
}

// These rules concern the file as a whole: one unreadable server fails the complete list instead
// of being skipped, and the top level must be an array.
TEST(ServerInstanceRecord, StoreFileRules) {
  // the whole list fails with one bad element
  json::Value list = json::Value::array({required_instance(), required_instance()});
  // Only the second element is damaged, which shows that a good first element does not rescue the
  // list. The message names the field but not the element's index.
  list[1].erase("port");
  EXPECT_TRUE(text_error<std::vector<ServerInstance>>(json::to_text(list)).starts_with("missing field `port` at line"));
  // Column 0 because the wrong kind of value is noticed before any character has been consumed.
  EXPECT_EQ(text_error<std::vector<ServerInstance>>(R"({"id":"x"})"),
            "invalid type: map, expected a sequence at line 1 column 0");
  // Column 15 is the closing quote of the second "id": the repeat is refused as soon as the key is
  // known, even though both values are equal.
  EXPECT_EQ(text_error<std::vector<ServerInstance>>(R"([{"id":"a","id":"a"}])"),
            "duplicate field `id` at line 1 column 15");
}

// The order of keys depends on the target. Direct text, compact or pretty, follows the declaration
// order of the struct; going through json::Value sorts the keys by bytes. Moving a member in the
// struct therefore changes the written files.
TEST(ServerInstanceRecord, KeyOrderPerTarget) {
  ServerInstance s = json::from_value<ServerInstance>(required_instance()).value();
  auto in_order = test::keys_in_order(json::to_compact(s));
  std::vector<std::string> table = {
      "id", "name", "path", "core", "version", "launchMode", "serverJar", "javaPath", "maxMemoryMib",
      "minMemoryMib", "jvmArgs", "port", "sortOrder", "startWithApp", "crashRestart", "coreBuild", "createdAt",
      "lastRunAt", "customCommand", "startScript", "startScriptHash", "remoteHost", "linked", "panelHost",
      "panelServer", "panelDaemon"};
  EXPECT_EQ(in_order, table);
  EXPECT_EQ(test::keys_in_order(json::to_pretty(s)), table);
  auto sorted = test::keys_in_order(json::to_text(json::to_value(s)));
  std::vector<std::string> expected = table;
  std::ranges::sort(expected);
  EXPECT_EQ(sorted, expected);
  // These fixed spots back up the computed order: "core" comes before "coreBuild" because a prefix
  // sorts first, and "coreBuild" before "crashRestart" because 'o' is below 'r'.
  EXPECT_EQ(sorted.front(), "core");
  EXPECT_EQ(sorted[1], "coreBuild");
  EXPECT_EQ(sorted[2], "crashRestart");
  EXPECT_EQ(sorted.back(), "version");
}

// The instance key is optional in a trash entry. An entry without it still reads, and once written
// again it carries an explicit null.
TEST(TrashEntryRecord, OlderEntriesAndWholeInstances) {
  auto old = test::read_both<TrashEntry>(
      R"({"id":"srv-1","name":"야생","originalPath":"/srv/mc","trashPath":"/trash/srv-1","deletedAt":1718000000})");
  EXPECT_FALSE(old.instance);
  // The closing brace in the searched text also proves that instance is the last key written.
  EXPECT_NE(json::to_compact(old).find(R"("deletedAt":1718000000,"instance":null})"), std::string::npos);
  // Five values are enough here: unlike serverJar in ServerInstance, the optional instance may be
  // left off the end of the array.
  EXPECT_EQ(test::read_both<TrashEntry>(R"(["srv-1","야생","/srv/mc","/trash/srv-1",1])"),
            (TrashEntry{"srv-1", "야생", "/srv/mc", "/trash/srv-1", 1, std::nullopt}));

  // Starts from the entry as it was just written, so the null instance is replaced by a whole
  // server and the rest stays as stored.
  json::Value with = json::Value::parse(json::to_compact(old));
  with["instance"] = required_instance();
  auto whole = json::from_value<TrashEntry>(with);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_TRUE(whole->instance);
  // The nested server goes through the same defaults as one in the main list: the key was not in
  // the input, yet it reads as "jar".
  EXPECT_EQ(whole->instance->launchMode, "jar");

  // Errors inside the nested server come out unchanged and without a path. The first case has an
  // outer id, so its "missing field `id`" speaks of the empty instance object; likewise "invalid
  // length 6" counts the fields of the inner array, not those of the entry.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"id":"a","name":"b","originalPath":"c","trashPath":"d","deletedAt":1,"instance":{}})",
       "missing field `id`"},
      {R"({"id":"a","name":"b","originalPath":"c","trashPath":"d","deletedAt":1,"instance":["a","b","c","d","e"]})",
       "invalid length 6, expected struct ServerInstance with 26 elements"},
      {R"({"id":"a","name":"b","originalPath":"c","trashPath":"d","instance":null})", "missing field `deletedAt`"},
      {R"({"id":"a","name":"b","originalPath":"c","trashPath":"d","deletedAt":1,"instance":"srv"})",
       "invalid type: string \"srv\", expected struct ServerInstance"},
      {R"(["a","b","c","d"])", "invalid length 4, expected struct TrashEntry with 6 elements"},
      {R"(["a","b","c","d",5])", "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<TrashEntry>(c.text), c.error) << c.text;
}

// A list row writes the server's keys and its live state side by side in one flat object, with no
// nested server object.
TEST(InstanceViewRecord, LocalRowsAndTheirKeys) {
  ServerInstance s = json::from_value<ServerInstance>(required_instance()).value();
  // Given a server and nothing else, the row describes one that isn't running: status "stopped",
  // no uptime, no crash reason and all flags false.
  InstanceView stopped{s};
  std::string text = json::to_compact(stopped);
  EXPECT_TRUE(text.ends_with(R"("panelDaemon":"","status":"stopped","uptimeSeconds":null,"crashReason":null,)"
                             R"("ready":false,"checking":false,"unreachable":false,"nextPort":null})"))
      << text;
  auto keys = test::keys_in_order(text);
  // 26 server keys plus 7 of the row itself make 33, so index 26 is the first row key. A new field
  // in ServerInstance shifts both numbers.
  EXPECT_EQ(keys.size(), 33u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys[26], "status");

  // Filled by position after the server: status, uptimeSeconds, crashReason, ready. The fields
  // after that keep their defaults.
  InstanceView running{s, std::string(kStatusRunning), 95, std::nullopt, true};
  EXPECT_TRUE(json::to_compact(running).ends_with(R"("status":"running","uptimeSeconds":95,"crashReason":null,"ready":true,)"
                                                  R"("checking":false,"unreachable":false,"nextPort":null})"));
  // a running server whose file names another port for its next start
  running.nextPort = 25570;
  EXPECT_TRUE(json::to_compact(running).ends_with(R"("unreachable":false,"nextPort":25570})"));
}

// Inputs of the instance commands, read on the argument roads.
TEST(InstanceInputs, CreateInstanceInput) {
  // Only these four keys are required. The empty name reads without complaint, so reading checks
  // the shape of the input and not whether the name is usable.
  auto minimal = test::read_both<CreateInstanceInput>(
      R"({"name":"","core":"Paper","version":"1.21.4","eulaAccepted":true})");
  EXPECT_EQ(minimal, (CreateInstanceInput{"", "Paper", "1.21.4", "", 4096, 0, true, ""}));
  // Seven values stop right after eulaAccepted, the last field without a default; the eighth is
  // filled with an empty string.
  EXPECT_EQ(test::read_both<CreateInstanceInput>(R"(["n","Paper","1.21.4","",2048,1024,true])"),
            (CreateInstanceInput{"n", "Paper", "1.21.4", "", 2048, 1024, true, ""}));
  // keys differing in case or form name no field: the default stays
  EXPECT_EQ(test::read_both<CreateInstanceInput>(
                R"({"name":"n","core":"c","version":"v","eulaAccepted":false,"MaxMemoryMib":1,"max_memory_mib":2})")
                .maxMemoryMib,
            4096u);

  // Present values are judged before missing keys, so {"name":5} complains about the number and
  // not about the absent core. 4294967295 is the largest u32 and reads; one more is refused, not
  // wrapped to 0. The three-value array reports length 6 because coreBuild and both memory fields
  // take defaults before eulaAccepted at index 6 fails.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"{}", "missing field `name`"},
      {R"({"name":"n","core":"c","version":"v"})", "missing field `eulaAccepted`"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","version":1,"coreBuild":2})", "invalid type: integer `2`, expected a string"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"maxMemoryMib":4096.5})",
       "invalid type: floating point `4096.5`, expected u32"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"maxMemoryMib":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"maxMemoryMib":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"maxMemoryMib":4294967295})", "(read)"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"operationId":null})",
       "invalid type: null, expected a string"},
      {R"({"name":"n","core":"c","version":"v","eulaAccepted":true,"x":{"y":[null]},"z":null})", "(read)"},
      {R"(["n","Paper","1.21.4"])", "invalid length 6, expected struct CreateInstanceInput with 8 elements"},
      {R"(["n","Paper","1.21.4","",1,2,true,"op",9])", "invalid length 9, expected fewer elements in array"},
      {R"("input")", "invalid type: string \"input\", expected struct CreateInstanceInput"},
      {"7", "invalid type: integer `7`, expected struct CreateInstanceInput"},
      {"null", "invalid type: null, expected struct CreateInstanceInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<CreateInstanceInput>(c.text), c.error) << c.text;
}

// Shows where absent, null and empty differ: a default replaces only an absent key, null is
// accepted only by an optional field, and an empty string is kept as a real value.
TEST(InstanceInputs, LaunchUpgradeAndRename) {
  EXPECT_EQ(test::read_both<LaunchSettingsInput>(R"({"id":"s","maxMemoryMib":4096,"jvmArgs":""})").javaPath, "java");
  // A javaPath that is present but empty stays empty; "java" is not put in its place, so code
  // using the field can meet both.
  EXPECT_EQ(test::read_both<LaunchSettingsInput>(R"({"id":"s","maxMemoryMib":4096,"jvmArgs":"","javaPath":""})")
                .javaPath,
            "");
  EXPECT_EQ(test::read_both<LaunchSettingsInput>(R"(["s",4096,0,"-Xss1M"])"),
            (LaunchSettingsInput{"s", 4096, 0, "-Xss1M", "java"}));
  EXPECT_EQ(test::read_both<UpgradeInput>(R"(["s","1.21.4"])"), (UpgradeInput{"s", "1.21.4", std::nullopt, false}));
  EXPECT_EQ(test::read_both<UpgradeInput>(R"({"id":"s","targetVersion":"v","targetBuild":null})").targetBuild,
            std::nullopt);
  // An empty targetBuild is not the same as none: null and an absent key give nullopt, while ""
  // gives an optional holding an empty string.
  EXPECT_EQ(test::read_both<UpgradeInput>(R"({"id":"s","targetVersion":"v","targetBuild":""})").targetBuild,
            std::optional<std::string>(""));
  EXPECT_EQ(test::read_both<RenameInstanceInput>(R"(["s","새 이름"])"), (RenameInstanceInput{"s", "새 이름"}));

  // In the array ["s",4096] minMemoryMib takes its default at index 2 and jvmArgs fails at index
  // 3, hence "invalid length 3". The null in the last row is refused although javaPath has a
  // default.
  struct Case {
    std::string text, error;
  } launch[] = {
      {R"({"id":"s","jvmArgs":"","MaxMemoryMib":1})", "missing field `maxMemoryMib`"},
      {R"({"maxMemoryMib":1})", "missing field `id`"},
      {R"(["s",4096])", "invalid length 3, expected struct LaunchSettingsInput with 5 elements"},
      {R"(["s",4096,0,"",null])", "invalid type: null, expected a string"},
  };
  for (const auto& c : launch) EXPECT_EQ(value_error<LaunchSettingsInput>(c.text), c.error) << c.text;
  // Values are not converted between types: the number 232 is no build text, and the text "true"
  // is no boolean.
  Case upgrade[] = {
      {R"({"id":"s","targetVersion":"v","targetBuild":232})", "invalid type: integer `232`, expected a string"},
      {R"({"id":"s","targetVersion":"v","skipBackup":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"targetVersion":"v"})", "missing field `id`"},
      {R"(["s"])", "invalid length 1, expected struct UpgradeInput with 4 elements"},
      {R"(["s","v",null,true,1])", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : upgrade) EXPECT_EQ(value_error<UpgradeInput>(c.text), c.error) << c.text;
  // Neither field has a default, so here the reported length is simply the number of values given.
  Case rename[] = {
      {R"(["s"])", "invalid length 1, expected struct RenameInstanceInput with 2 elements"},
      {R"({"name":"n"})", "missing field `id`"},
      {R"({"id":"s"})", "missing field `name`"},
  };
  for (const auto& c : rename) EXPECT_EQ(value_error<RenameInstanceInput>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace ov
