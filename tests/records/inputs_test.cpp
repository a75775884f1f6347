// Inputs of the modpack, world, player, properties and upload commands, and
// how both argument roads word a reading failure.
#include "records/inputs.hpp"

#include <gtest/gtest.h>

#include "commands/define.hpp"
#include "json/json.hpp"
#include "records/bookmark.hpp"
#include "records/instance.hpp"
#include "records/record_testing.hpp"
#include "records/settings.hpp"
#include "records/task.hpp"

namespace ov {
namespace {

using test::value_error;

// The path may be missing or null with the same meaning, and a memory limit that is not given
// becomes 4096.
TEST(ModpackInputs, ModpackCreateInput) {
  // The default record is spelled out in full, so a changed default fails here instead of changing
  // both sides of the comparison.
  ModpackCreateInput only_project{"1KVo5zza", std::nullopt, "", 4096};
  EXPECT_EQ(test::read_both<ModpackCreateInput>(R"({"projectId":"1KVo5zza"})"), only_project);
  EXPECT_EQ(test::read_both<ModpackCreateInput>(R"({"projectId":"1KVo5zza","path":null})"), only_project);
  EXPECT_EQ(test::read_both<ModpackCreateInput>(R"(["1KVo5zza"])"), only_project);
  // The largest value that fits in 32 unsigned bits. One more is refused below instead of wrapping
  // to 0.
  EXPECT_EQ(test::read_both<ModpackCreateInput>(R"({"projectId":"p","maxMemoryMib":4294967295})").maxMemoryMib,
            4294967295u);

  // Null is accepted for the optional path but not for operationId, which has a default and is
  // still a plain string. Whole numbers written with a fraction, such as 2048.0, are refused too.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"projectId":"p","maxMemoryMib":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"projectId":"p","maxMemoryMib":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"projectId":"p","maxMemoryMib":2048.0})", "invalid type: floating point `2048.0`, expected u32"},
      {R"({"projectId":"p","operationId":null})", "invalid type: null, expected a string"},
      {R"({"path":"/p.mrpack"})", "missing field `projectId`"},
      {"[]", "invalid length 0, expected struct ModpackCreateInput with 4 elements"},
      {R"(["p",null,"",1,2])", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<ModpackCreateInput>(c.text), c.error) << c.text;

  // This input has no defaults, so the array needs all three elements and the object all three
  // keys.
  EXPECT_EQ(test::read_both<MrpackImportInput>(R"(["s","/p.mrpack",false])"),
            (MrpackImportInput{"s", "/p.mrpack", false}));
  EXPECT_EQ(value_error<MrpackImportInput>(R"({"id":"s","path":"/p.mrpack"})"), "missing field `includeClientOnly`");
  // Text is not converted to a boolean. Otherwise a quoted "false" might pass for true.
  EXPECT_EQ(value_error<MrpackImportInput>(R"({"id":"s","path":"/p","includeClientOnly":"false"})"),
            "invalid type: string \"false\", expected a boolean");
  EXPECT_EQ(value_error<MrpackImportInput>(R"({})"), "missing field `id`");
  EXPECT_EQ(value_error<MrpackImportInput>(R"(["s","/p"])"),
            "invalid length 2, expected struct MrpackImportInput with 3 elements");
}

// An absent setting is kept apart from one given with a zero or false value, so the command can
// tell "leave it" from "set it to this".
TEST(WorldInputs, SettingsChangeOnlyWhatIsGiven) {
  // The remaining fields stay at their defaults: three empty optionals and an empty list of rules.
  WorldSettingsInput nothing{"s", "world"};
  EXPECT_EQ(test::read_both<WorldSettingsInput>(R"({"id":"s","world":"world"})"), nothing);
  // In array form the optionals need an explicit null. The list of rules is the one element that
  // may be left off the end, which is why four elements fail below and five are enough.
  EXPECT_EQ(test::read_both<WorldSettingsInput>(R"(["s","world",null,null,null])"), nothing);
  // Keys are case-sensitive and unknown ones are skipped, so the misspelled GameRules changes
  // nothing and raises no error.
  EXPECT_EQ(test::read_both<WorldSettingsInput>(R"({"id":"s","world":"world","GameRules":[{"name":"a","value":"b"}]})"),
            nothing);
  // The two rules come in different forms, one as an object and one as an array, since each
  // element chooses its own.
  auto all = test::read_both<WorldSettingsInput>(
      R"({"id":"s","world":"world","difficulty":7,"hardcore":false,"spawn":[0,64,0],)"
      R"("gameRules":[{"name":"keepInventory","value":"true"},["randomTickSpeed","10"]]})");
  EXPECT_EQ(all.difficulty, std::optional<uint8_t>(7));  // the command refuses it, not the reader
  // Has to be a present false. As an empty optional it would mean that hardcore is not to be
  // touched.
  EXPECT_EQ(all.hardcore, std::optional<bool>(false));
  EXPECT_EQ(all.spawn, std::optional<SpawnPoint>(SpawnPoint{0, 64, 0}));
  EXPECT_EQ(all.gameRules, (std::vector<GameRule>{{"keepInventory", "true"}, {"randomTickSpeed", "10"}}));

  // Holds the two required keys and ends in a comma, so each case adds the key under test and the
  // closing brace.
  const std::string head = R"({"id":"s","world":"w",)";
  // A null spawn means not given, while null gameRules is an error because that field is a list
  // and not an optional. Spawn takes exactly three whole numbers as an array, and rule values have
  // to be text even where they look like a boolean or a number.
  struct Case {
    std::string text, error;
  } cases[] = {
      {head + R"("difficulty":256})", "invalid value: integer `256`, expected u8"},
      {head + R"("difficulty":-1})", "invalid value: integer `-1`, expected u8"},
      {head + R"("difficulty":1.0})", "invalid type: floating point `1.0`, expected u8"},
      {head + R"("spawn":[0,64]})", "invalid length 2, expected an array of length 3"},
      {head + R"("spawn":[]})", "invalid length 0, expected an array of length 3"},
      {head + R"("spawn":[0,64,0,1]})", "invalid length 4, expected fewer elements in array"},
      {head + R"("spawn":[0,64.5,0]})", "invalid type: floating point `64.5`, expected i32"},
      {head + R"("spawn":[0,2147483648,0]})", "invalid value: integer `2147483648`, expected i32"},
      {head + R"("spawn":{"x":0}})", "invalid type: map, expected a sequence"},
      {head + R"("spawn":null})", "(read)"},
      {head + R"("gameRules":null})", "invalid type: null, expected a sequence"},
      {head + R"("gameRules":[]})", "(read)"},
      {head + R"("gameRules":[{"name":"keepInventory","value":true}]})",
       "invalid type: boolean `true`, expected a string"},
      {head + R"("gameRules":[{"name":"keepInventory","value":10}]})", "invalid type: integer `10`, expected a string"},
      {head + R"("gameRules":[{"name":"keepInventory"}]})", "missing field `value`"},
      {head + R"("gameRules":[["keepInventory"]]})", "invalid length 1, expected struct GameRule with 2 elements"},
      {head + R"("gameRules":[5]})", "invalid type: integer `5`, expected struct GameRule"},
      {R"({"world":"w"})", "missing field `id`"},
      {R"(["s","world",null,null])", "invalid length 4, expected struct WorldSettingsInput with 6 elements"},
      {"null", "invalid type: null, expected struct WorldSettingsInput"},
  };
  // The errors name the expected type but not the path to it, so a bad value deep in gameRules
  // reads like one at the top.
  for (const auto& c : cases) EXPECT_EQ(value_error<WorldSettingsInput>(c.text), c.error) << c.text;
}

// The uuid may be empty but has to be there. The reader does not check it, and the extra key on is
// skipped.
TEST(PlayerAccessInputs, FourRequiredTexts) {
  EXPECT_EQ(test::read_both<PlayerAccessInput>(
                R"({"id":"s","name":"Steve","uuid":"","action":"whitelist","on":true})"),
            (PlayerAccessInput{"s", "Steve", "", "whitelist"}));
  EXPECT_EQ(test::read_both<PlayerAccessInput>(R"(["s","Steve","","ban"])"),
            (PlayerAccessInput{"s", "Steve", "", "ban"}));
  // The key is reported as missing before anything is said about the action, a plain text that the
  // reader takes as it comes.
  EXPECT_EQ(value_error<PlayerAccessInput>(R"({"id":"s","name":"Steve","action":"kick"})"), "missing field `uuid`");
  EXPECT_EQ(value_error<PlayerAccessInput>(R"(["s","Steve",""])"),
            "invalid length 3, expected struct PlayerAccessInput with 4 elements");
}

TEST(ListInputs, PropertiesAndUploads) {
  using Properties = std::vector<PropertyEntry>;
  // An empty list is valid input and not an error.
  EXPECT_EQ(test::read_both<Properties>("[]"), Properties{});
  EXPECT_EQ(test::read_both<Properties>(R"([{"key":"motd","value":"안녕"},["pvp","false"]])"),
            (Properties{{"motd", "안녕"}, {"pvp", "false"}}));
  // One bad element fails the whole list, even after good ones. Key with a capital is an unknown
  // key, so the error is about the missing lowercase one. A single entry without a list around it
  // is refused and not wrapped.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"([{"key":"pvp","value":false}])", "invalid type: boolean `false`, expected a string"},
      {R"([{"key":"pvp","value":null}])", "invalid type: null, expected a string"},
      {R"([{"Key":"pvp","value":"true"}])", "missing field `key`"},
      {R"([["a","b","c"]])", "invalid length 3, expected fewer elements in array"},
      {R"([[]])", "invalid length 0, expected struct PropertyEntry with 2 elements"},
      {R"([["pvp"]])", "invalid length 1, expected struct PropertyEntry with 2 elements"},
      {R"([{"key":"a","value":"b"},null])", "invalid type: null, expected struct PropertyEntry"},
      {R"({"key":"a","value":"b"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Properties>(c.text), c.error) << c.text;

  // Empty data is allowed, so an empty file can be uploaded, and a missing upload reference
  // becomes empty text.
  EXPECT_EQ(test::read_both<std::vector<UploadFile>>(R"([{"name":"empty.jar","data":""}])"),
            (std::vector<UploadFile>{{"empty.jar", ""}}));
  // a file sent ahead to the upload route, by its reference
  EXPECT_EQ(test::read_both<std::vector<UploadFile>>(R"([{"name":"a.jar","data":"","upload":"f/a.jar"},["b.jar","","f/b.jar"]])"),
            (std::vector<UploadFile>{{"a.jar", "", "f/a.jar"}, {"b.jar", "", "f/b.jar"}}));
  // The array needs at least name and data. The count in the message is the full number of fields,
  // including the reference that may be left out.
  EXPECT_EQ(value_error<std::vector<UploadFile>>(R"([["a.jar"]])"),
            "invalid length 1, expected struct UploadFile with 3 elements");
  EXPECT_EQ(value_error<std::vector<UploadFile>>(R"([7])"), "invalid type: integer `7`, expected struct UploadFile");
}

// The two roads' texts, through the argument reader the command table uses.
template <class T>
std::string argument_error(std::string_view args_text, std::string_view key, Road road,
                           std::string_view command = "some_command") {
  // The command's name is all that is filled in. It shows up in the texts of the window road,
  // while those of the executor road name just the argument.
  CommandInfo info;
  info.name = command;
  // The type information chosen by T tells the reader what to expect, so one helper serves plain
  // values, lists and whole records.
  ArgInfo arg{key, std::string(key), &json::type_info<T>};
  T out{};
  auto read = command_detail::read_arg(json::Value::parse(args_text), arg, info, road, out);
  // The value that was read is thrown away. These tests compare error texts, and a fixed marker
  // stands for success.
  return read ? std::string("(read)") : read.error();
}

// On this road an absent argument is read as null, so leaving it out and sending null give the
// same result and the same text. The message starts with the argument's name, followed by the
// reader's own words.
TEST(ArgumentTexts, ExecutorRoad) {
  constexpr Road E = Road::Executor;
  EXPECT_EQ(argument_error<std::string>("{}", "id", E), "id이(가) 올바르지 않아요: invalid type: null, expected a string");
  EXPECT_EQ(argument_error<std::string>(R"({"id":null})", "id", E),
            "id이(가) 올바르지 않아요: invalid type: null, expected a string");
  EXPECT_EQ(argument_error<std::string>(R"({"id":5})", "id", E),
            "id이(가) 올바르지 않아요: invalid type: integer `5`, expected a string");
  // Null is a valid value for an optional, so an absent page passes where an absent id failed
  // above.
  EXPECT_EQ(argument_error<std::optional<uint32_t>>("{}", "page", E), "(read)");
  EXPECT_EQ(argument_error<std::optional<uint32_t>>(R"({"page":null})", "page", E), "(read)");
  EXPECT_EQ(argument_error<std::optional<uint32_t>>(R"({"page":-1})", "page", E),
            "page이(가) 올바르지 않아요: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(argument_error<bool>(R"({"on":"true"})", "on", E),
            "on이(가) 올바르지 않아요: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(argument_error<int32_t>(R"({"z":2147483648})", "z", E),
            "z이(가) 올바르지 않아요: invalid value: integer `2147483648`, expected i32");
  // An empty list is accepted, but an absent one would be null and fail, as properties does
  // further down.
  EXPECT_EQ(argument_error<std::vector<std::string>>(R"({"ids":[]})", "ids", E), "(read)");
  EXPECT_EQ(argument_error<std::vector<std::string>>(R"({"ids":["a",1,"b"]})", "ids", E),
            "ids이(가) 올바르지 않아요: invalid type: integer `1`, expected a string");
  // All settings have defaults, so an empty object is enough below, yet the argument itself still
  // has to be sent.
  EXPECT_EQ(argument_error<AppSettings>("{}", "settings", E),
            "settings이(가) 올바르지 않아요: invalid type: null, expected struct AppSettings");
  EXPECT_EQ(argument_error<AppSettings>(R"({"settings":{}})", "settings", E), "(read)");
  EXPECT_EQ(argument_error<Task>("{}", "task", E),
            "task이(가) 올바르지 않아요: invalid type: null, expected struct Task");
  EXPECT_EQ(argument_error<std::vector<PropertyEntry>>("{}", "properties", E),
            "properties이(가) 올바르지 않아요: invalid type: null, expected a sequence");
  // Records inside arguments follow the same rules as records in files: the array form works and
  // unknown keys are skipped.
  EXPECT_EQ(argument_error<RenameInstanceInput>(R"({"input":["s","n"]})", "input", E), "(read)");
  EXPECT_EQ(argument_error<RenameInstanceInput>(R"({"input":{"id":"s","name":"n","extra":[1]}})", "input", E),
            "(read)");
  // The prefix names the argument and the rest names the field inside it, which together locate
  // the problem.
  EXPECT_EQ(argument_error<BookmarkInput>(R"({"input":{"name":"n","dimension":"end","x":1,"y":2,"z":3}})", "input", E),
            "input이(가) 올바르지 않아요: missing field `serverId`");
  EXPECT_EQ(argument_error<WorldSettingsInput>("{}", "input", E),
            "input이(가) 올바르지 않아요: invalid type: null, expected struct WorldSettingsInput");
  // arguments that are no object: every argument is absent
  EXPECT_EQ(argument_error<std::string>(R"(["s"])", "id", E),
            "id이(가) 올바르지 않아요: invalid type: null, expected a string");
  // A record is not built from a bare string, even though the text could be meant as its first
  // field.
  EXPECT_EQ(argument_error<UpgradeInput>(R"({"input":"s"})", "input", E),
            "input이(가) 올바르지 않아요: invalid type: string \"s\", expected struct UpgradeInput");
}

// On this road the text names both the argument and the command, and an absent argument has a
// message of its own.
TEST(ArgumentTexts, WindowRoad) {
  constexpr Road W = Road::Window;
  // The command appears twice, once from the outer text and once from the message about the
  // missing key.
  EXPECT_EQ(argument_error<RenameInstanceInput>("{}", "input", W, "rename_instance"),
            "invalid args `input` for command `rename_instance`: command rename_instance missing required key input");
  EXPECT_EQ(argument_error<RenameInstanceInput>(R"({"input":["s"]})", "input", W, "rename_instance"),
            "invalid args `input` for command `rename_instance`: invalid length 1, expected struct "
            "RenameInstanceInput with 2 elements");
  // The key is present here, so this is a type error about null and not a missing key. The
  // executor road would word both cases alike.
  EXPECT_EQ(argument_error<Task>(R"({"task":null})", "task", W, "save_task"),
            "invalid args `task` for command `save_task`: invalid type: null, expected struct Task");
  EXPECT_EQ(argument_error<BookmarkInput>(R"({"input":{"name":"n"}})", "input", W, "save_bookmark"),
            "invalid args `input` for command `save_bookmark`: missing field `serverId`");
  // The command keeps the helper's default name, as a successful read never quotes it. Four fields
  // are enough for a task.
  EXPECT_EQ(argument_error<Task>(R"({"task":{"id":"t","name":"n","kind":"k","schedule":"s"}})", "task", W), "(read)");
}

}  // namespace
}  // namespace ov
