// The registry's commands driven through build/ostrivelkane-call on both
// roads, as the window, browsers and agents reach them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "servers/server_fixtures.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace ov {
namespace {

// Every call() starts the program afresh, so what a later call sees of an earlier one has gone
// through the data home on disk. Requests go in as one JSON object per line, built by window() or
// executor(), and the printed lines come back parsed, events and replies mixed; replies() keeps
// the latter.
class RegistryRoads : public test::TempHomeTest {
 protected:
  // One JSON value per printed line.
  std::vector<Json> call(const std::vector<Json>& lines) {
    fs::path input = home() / "input.jsonl";
    std::string text;
    for (const Json& line : lines) text += line.dump() + "\n";
    // Must come before the write, since the input file sits directly in the home; a directory that
    // already exists is left as it is.
    fs::create_directories(home());
    test::write_file(input, text);
    // The shell is needed for the "<" that feeds the file to the program's standard input.
    auto done = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                  std::chrono::seconds(60));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method returns a vector.
    EXPECT_TRUE(done.status.success()) << done.err;
    std::vector<Json> out;
    std::stringstream printed(done.out);
    // A line that is not JSON makes parse throw, which fails the test; no output gives an empty
    // vector.
    for (std::string line; std::getline(printed, line);) out.push_back(Json::parse(line));
    return out;
  }
  // The default is an empty object, so a command without arguments sends "args": {} and not null.
  static Json window(const std::string& cmd, Json args = Json::object()) {
    return {{"cmd", cmd}, {"args", std::move(args)}, {"road", "window"}};
  }
  static Json executor(const std::string& cmd, Json args = Json::object()) {
    return {{"cmd", cmd}, {"args", std::move(args)}, {"road", "executor"}};
  }
  // With the events gone, a reply's index equals that of its request, which the tests rely on.
  static std::vector<Json> replies(const std::vector<Json>& out) {
    std::vector<Json> r;
    for (const Json& line : out)
      if (!line.contains("event")) r.push_back(line);
    return r;
  }
};

TEST_F(RegistryRoads, CreateListRenameAndTrashOnBothRoads) {
  fs::create_directories(home());
  test::write_server_jar(home() / "server-core.jar");
  test::write_file(home() / "readme.jar", "a text file renamed to .jar");
  auto out = replies(call({
      window("create_instance_from_jar", {{"jarPath", (home() / "server-core.jar").string()}}),
      window("create_instance_from_jar", {{"jarPath", (home() / "server-core.jar").string()}}),
      window("create_instance_from_jar", {{"jarPath", (home() / "readme.jar").string()}}),
      executor("create_instance_from_jar", {{"jarPath", (home() / "server-core.jar").string()}}),
      executor("list_instances"),
      executor("suggest_server_name"),
  }));
  // ASSERT stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(out.size(), 6u);
  ASSERT_TRUE(out[0].contains("ok")) << out[0];
  EXPECT_EQ(out[0]["ok"]["name"], "서버 1");
  EXPECT_EQ(out[0]["ok"]["port"], 25565);
  EXPECT_EQ(out[0]["ok"]["launchMode"], "jar");
  EXPECT_EQ(out[0]["ok"]["status"], "stopped");
  EXPECT_EQ(out[1]["ok"]["name"], "서버 2");
  // Adding the same jar twice is allowed and gives two servers with separate folders.
  EXPECT_NE(out[1]["ok"]["path"], out[0]["ok"]["path"]);
  EXPECT_EQ(out[2]["err"], "다운로드한 파일이 정상적인 jar가 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.");
  EXPECT_EQ(out[3]["err"], "웹에서는 할 수 없는 일이에요.");
  // Six requests, but two servers: the text file and the executor's attempt left nothing behind,
  // so the next suggested number is 3.
  ASSERT_EQ(out[4]["ok"].size(), 2u);
  EXPECT_EQ(out[5]["ok"], "서버 3");

  // These ids come from the first run and are used in the second, so the edits also show that the
  // list was stored.
  std::string id = out[0]["ok"]["id"];
  std::string other = out[1]["ok"]["id"];
  auto edits = replies(call({
      executor("rename_instance", {{"input", {{"id", id}, {"name", "12:30"}}}}),
      executor("rename_instance", {{"input", {{"id", id}, {"name", "  Lobby  "}}}}),
      executor("reorder_instances", {{"ids", {id}}}),
      executor("reorder_instances", {{"ids", {other, id}}}),
      executor("set_custom_command", {{"id", id}, {"command", "java -jar x.jar"}}),
      executor("trash_instance", {{"id", id}}),
      executor("list_trash_instances"),
      window("restore_trash_instance", {{"id", id}}),
      window("list_instances"),
  }));
  ASSERT_EQ(edits.size(), 9u);
  // "12:30" is refused for its colon, while "  Lobby  " is accepted and trimmed.
  EXPECT_EQ(edits[0]["err"], "서버 이름은 1~80자이며 \\ / : 문자를 포함할 수 없어요.");
  EXPECT_EQ(edits[1]["ok"]["name"], "Lobby");
  // The order must name both servers; one id out of two is refused.
  EXPECT_EQ(edits[2]["err"], "서버 순서 정보가 형식이 맞지 않아요.");
  EXPECT_EQ(edits[3]["ok"], nullptr);
  EXPECT_EQ(edits[4]["err"], "웹에서는 할 수 없는 일이에요.");
  EXPECT_EQ(edits[5]["ok"], nullptr);
  ASSERT_EQ(edits[6]["ok"].size(), 1u);
  EXPECT_EQ(edits[6]["ok"][0]["name"], "Lobby");
  EXPECT_EQ(edits[7]["ok"]["id"], id);
  ASSERT_EQ(edits[8]["ok"].size(), 2u);
  EXPECT_EQ(edits[8]["ok"][0]["id"], other);  // reordered first
}

TEST_F(RegistryRoads, ImportWithCopyReportsProgressThenRefusesTheSameFolderTwice) {
  fs::path folder = home() / "world-server";
  fs::create_directories(folder / "world");
  // Sixty files take the copy past the report at 50 and leave a remainder, giving the counts 0, 50
  // and 60.
  for (int i = 0; i < 60; ++i) test::write_file(folder / "world" / std::to_string(i), "x");
  auto out = call({
      window("import_instance", {{"folder", folder.string()}, {"copy", true}}),
      window("import_instance", {{"folder", folder.string()}}),
      window("import_instance", {{"folder", folder.string() + "/"}, {"copy", nullptr}}),
      executor("import_instance", {{"folder", folder.string()}}),
  });
  std::vector<std::string> progress;
  std::vector<Json> answers;
  for (const Json& line : out) {
    if (line.contains("event")) {
      EXPECT_EQ(line["event"], "archive-import");
      // dump() writes object keys in sorted order, so the payloads can be compared as plain
      // strings.
      progress.push_back(line["payload"].dump());
    } else {
      answers.push_back(line);
    }
  }
  EXPECT_EQ(progress, (std::vector<std::string>{R"({"done":0,"stage":"copying","total":60})",
                                                R"({"done":50,"stage":"copying","total":60})",
                                                R"({"done":60,"stage":"copying","total":60})",
                                                R"({"stage":"complete"})"}));
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[0].contains("ok")) << answers[0];
  EXPECT_EQ(answers[0]["ok"]["name"], "world_server");  // named after the copy's folder
  EXPECT_NE(answers[0]["ok"]["path"], fs::canonical(folder).string());
  // Without "copy" the folder itself is registered; the earlier copy has another path and so does
  // not block it.
  EXPECT_EQ(answers[1]["ok"]["path"], fs::canonical(folder).string());
  // A trailing slash does not make it a different folder, and a null "copy" counts as not copying.
  EXPECT_EQ(answers[2]["err"], "이 폴더는 이미 등록되어 있어요.");
  // The folder is registered by now, yet the answer is the road's refusal and not the duplicate
  // message.
  EXPECT_EQ(answers[3]["err"], "웹에서는 할 수 없는 일이에요.");
}

}  // namespace
}  // namespace ov
