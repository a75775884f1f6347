// Start files: the name rule, the candidates, choosing one, and the content
// check before a start on each road.
#include <gtest/gtest.h>

#include "servers/list_edits.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/start_file_hash.hpp"
#include "servers/start_scripts.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Registers two servers before each test: a local one in the fixture's folder and a panel one
// whose path is no folder here, to show where start files do not apply.
class StartScripts : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    ServerInstance local;
    local.id = "local";
    local.path = folder.string();
    // Stored from the start so that a test can see it cleared when a start file is chosen.
    local.customCommand = "java -jar server.jar";
    ServerInstance panel;
    panel.id = "panel";
    panel.path = "panel:abc";
    panel.panelHost = "panel-1";
    ASSERT_TRUE(test::add_instances({local, panel}));
  }
};

TEST_F(StartScripts, NameRuleInItsOrder) {
  const std::string top = "시작 파일은 서버 폴더 맨 위의 파일 이름 하나여야 해요.";
  const std::string chars = "시작 파일 이름에 쓸 수 없는 글자가 있어요.";
  const std::string local = "로컬 서버는 .sh 파일로 시작할 수 있어요.";
  const std::string ssh = "SSH 서버는 .sh 파일로 시작할 수 있어요.";
  // The rules run in a fixed order and the first one broken gives the message: trimming, an empty
  // name, a single top-level name without a leading dot, forbidden characters, then the .sh
  // ending. So a/b&c.sh is refused for its slash, not its ampersand. The ssh flag changes just the
  // wording of the last refusal. The name with a zero byte passes its length, 6, because a string
  // built from the bare literal would end after "r".
  struct Case {
    std::string name;
    bool ssh;
    std::string result;  // the accepted name, or the refusal
    bool ok;
  } cases[] = {
      {" Start.SH ", false, "Start.SH", true},
      {"my start.sh", false, "my start.sh", true},
      {"서버.sh", true, "서버.sh", true},
      {"   ", false, "시작 파일을 골라주세요.", false},
      {"bin/run.sh", false, top, false},
      {"a\\b.sh", false, top, false},
      {"c:run.sh", false, top, false},
      {".sh", false, top, false},
      {".run.sh", false, top, false},
      {"..", false, top, false},
      {"a/b&c.sh", false, top, false},
      {"a&b.sh", false, chars, false},
      {"run?.sh", false, chars, false},
      {"run\n.sh", false, chars, false},
      {std::string("r\0n.sh", 6), false, chars, false},
      {"run.bat", false, local, false},
      {"run.bat", true, ssh, false},
      {"sh", true, ssh, false},
  };
  for (const Case& c : cases) {
    auto checked = check_start_script(c.name, c.ssh);
    EXPECT_EQ(checked.has_value(), c.ok) << c.name;
    // One comparison serves both outcomes, since result holds either the trimmed name or the
    // refusal.
    EXPECT_EQ(checked ? *checked : checked.error(), c.result) << c.name;
  }
}

TEST_F(StartScripts, CandidatesAreTopLevelFilesInNameOrder) {
  for (const char* name : {"b.sh", "C.sh", "a.SH", "notes.txt", ".hidden.sh", "run.bat"})
    test::write_file(folder / name, "echo\n");
  // A folder with a fitting name must not be offered as a start file.
  fs::create_directories(folder / "x.sh");
  auto names = list_start_scripts(app, "local");
  ASSERT_TRUE(names) << names.error();
  // The order ignores case. Sorted by bytes, C.sh would come first, as "C" is 67 and "a" is 97.
  EXPECT_EQ(*names, (std::vector<std::string>{"a.SH", "b.sh", "C.sh"}));
  // A panel server gives an empty list and no error, while a local folder that cannot be opened is
  // an error.
  EXPECT_TRUE(list_start_scripts(app, "panel")->empty());
  fs::remove_all(folder);
  EXPECT_TRUE(list_start_scripts(app, "local").error().starts_with("서버 폴더를 열 수 없어요: "));
}

TEST_F(StartScripts, ChoosingRecordsTheHashAndClearsTheCommand) {
  test::write_file(folder / "start.sh", "#!/bin/bash\njava -jar server.jar\n");
  ASSERT_TRUE(set_start_script(app, "local", " start.sh "));
  ServerInstance s = *find_instance("local");
  EXPECT_EQ(s.startScript, "start.sh");
  // The hash covers the exact bytes of the file, written as 64 hex digits for 32 bytes; one
  // changed line break would give another hash.
  EXPECT_EQ(s.startScriptHash, sha256_hex("#!/bin/bash\njava -jar server.jar\n"));
  EXPECT_EQ(s.startScriptHash.size(), 64u);
  EXPECT_EQ(s.customCommand, "");
  EXPECT_EQ(test::last_audit(app, "local")->action, "시작 파일로 켜기");

  EXPECT_EQ(set_start_script(app, "local", "gone.sh").error(), "시작 파일 gone.sh을(를) 서버 폴더에서 찾을 수 없어요.");
  // A failed choice leaves the earlier one in place.
  EXPECT_EQ(find_instance("local")->startScript, "start.sh");
  EXPECT_EQ(set_start_script(app, "panel", "").error(), "패널 서버는 패널이 정한 대로 켜요.");

  ASSERT_TRUE(set_custom_command(app, "local", "java -jar other.jar"));
  // A blank name means no start file. Unlike choosing a file, this leaves the custom command as it
  // is.
  ASSERT_TRUE(set_start_script(app, "local", "  "));
  // s is a copy, so it has to be read again to show the change.
  s = *find_instance("local");
  EXPECT_EQ(s.startScript, "");
  EXPECT_EQ(s.customCommand, "java -jar other.jar");
  auto audit = test::last_audit(app, "local");
  EXPECT_EQ(audit->action, "시작 파일 안 씀");
  EXPECT_EQ(audit->detail, "");
}

TEST_F(StartScripts, AnEditedFileIsRefusedFromTheWebAndRecordedFromTheWindow) {
  test::write_file(folder / "start.sh", "echo one\n");
  ASSERT_TRUE(set_start_script(app, "local", "start.sh"));
  // The last argument decides what happens when the content differs from the stored hash: false
  // refuses the start, true records the new hash and goes on.
  auto unchanged = verify_start_script(app, *find_instance("local"), false);
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ(unchanged->bytes, "echo one\n");

  test::write_file(folder / "start.sh", "echo two\n");
  auto refused = verify_start_script(app, *find_instance("local"), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "시작 파일 start.sh의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. 안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요.");
  // A refusal must not store the new hash, or the next try with false would pass.
  EXPECT_EQ(find_instance("local")->startScriptHash, sha256_hex("echo one\n"));

  auto recorded = verify_start_script(app, *find_instance("local"), true);
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(recorded->bytes, "echo two\n");
  EXPECT_EQ(find_instance("local")->startScriptHash, sha256_hex("echo two\n"));
  auto audit = test::last_audit(app, "local");
  EXPECT_EQ(audit->action, "시작 파일 확인");
  EXPECT_EQ(audit->detail, "start.sh");
  // With the new hash on record, the stricter check passes again.
  EXPECT_TRUE(verify_start_script(app, *find_instance("local"), false));

  fs::remove(folder / "start.sh");
  // Recording needs a file to read, so a missing one is refused even with true.
  EXPECT_EQ(verify_start_script(app, *find_instance("local"), true).error(),
            "시작 파일 start.sh을(를) 서버 폴더에서 찾을 수 없어요.");
}

TEST_F(StartScripts, AFifoOrDeviceIsNotAStartFile) {
  // A plain open of a FIFO for reading waits until someone writes to it, so this would hang if the
  // name were simply opened. It gets the same answer as a missing file.
  ASSERT_EQ(::mkfifo((folder / "pipe.sh").c_str(), 0644), 0);
  EXPECT_EQ(set_start_script(app, "local", "pipe.sh").error(), "시작 파일 pipe.sh을(를) 서버 폴더에서 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov
