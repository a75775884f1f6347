// Renaming, reordering, the two switches and the hand-written start command.
#include <gtest/gtest.h>

#include "servers/list_edits.hpp"
#include "servers/server_audit.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Runs the small edits to the server list against three stored servers, a, b and c, and reads the
// list back to see what was saved. Edits go through calls that take an id and return an error for
// an unknown one; those given app can also leave an audit entry, which the tests read by the same
// id. Refused edits are checked for leaving the earlier value in place.
class ListEdits : public test::TempHomeTest {
 protected:
  App app;
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
      for (const char* id : {"a", "b", "c"}) {
        ServerInstance s;
        s.id = id;
        s.name = id;
        s.path = std::string("/srv/") + id;
        // The start file and its made-up hash are there for the custom command test, which watches
        // whether they are cleared or kept.
        s.startScript = "run.sh";
        s.startScriptHash = std::string(64, 'a');
        list.push_back(s);
      }
      return {};
    }));
  }
  // Reads the saved record afresh, so a test does not rely on what the edit returned. The result
  // is dereferenced unchecked, so the id must be one that exists.
  ServerInstance stored(const std::string& id) { return *find_instance(id); }
};

TEST_F(ListEdits, RenameTrimsAndKeepsTheNameRules) {
  auto renamed = rename_instance(app, {"a", "  Lobby 1  "});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->instance.name, "Lobby 1");
  EXPECT_EQ(stored("a").name, "Lobby 1");

  std::string syllables;
  // This syllable takes three bytes in UTF-8, so 80 of them make 240 bytes. The name is accepted,
  // which shows that the limit counts characters.
  for (int i = 0; i < 80; ++i) syllables += "가";
  EXPECT_TRUE(rename_instance(app, {"a", syllables}));
  const std::string refused = "서버 이름은 1~80자이며 \\ / : 문자를 포함할 수 없어요.";
  // One syllable too many, a name that is empty once trimmed, and the three forbidden characters
  // all get the same message.
  for (std::string name : {syllables + "가", std::string("   "), std::string("12:30 서버"), std::string("a/b"),
                           std::string("a\\b")})
    EXPECT_EQ(rename_instance(app, {"a", name}).error(), refused) << name;
  EXPECT_EQ(rename_instance(app, {"nobody", "x"}).error(), "서버를 찾을 수 없어요.");
  // The last accepted name is still stored after the five refusals.
  EXPECT_EQ(stored("a").name, syllables);
}

TEST_F(ListEdits, ReorderSetsSortOrderAndKeepsTheFileOrder) {
  // A server's position in the given list becomes its sortOrder: c gets 0, b gets 1 and a gets 2.
  // The records themselves stay in the order a, b, c.
  ASSERT_TRUE(reorder_instances({"c", "b", "a"}));
  auto list = test::stored_instances();
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[0].sortOrder, 2u);
  EXPECT_EQ(list[2].sortOrder, 0u);

  const std::string format = "서버 순서 정보가 형식이 맞지 않아요.";
  // The list must name each stored server exactly once. The second row has the right length but
  // repeats a, so it counts as malformed; the last has three distinct ids and fails only because x
  // is unknown.
  struct Case {
    std::vector<std::string> ids;
    std::string error;
  } cases[] = {
      {{"a", "b"}, format},
      {{"a", "a", "b"}, format},
      {{"a", "b", "c", "d"}, format},
      {{"a", "b", "x"}, "서버 순서에 알 수 없는 인스턴스가 있어요."},
  };
  for (const Case& c : cases) EXPECT_EQ(reorder_instances(c.ids).error(), c.error);
  // None of the refused orders touched the one saved first.
  EXPECT_EQ(test::stored_instances()[0].sortOrder, 2u);
}

TEST_F(ListEdits, SwitchesSaveAndRecordEveryTime) {
  ASSERT_TRUE(set_start_with_app(app, "b", true));
  // The second call changes nothing in the record but is still recorded, hence two entries.
  ASSERT_TRUE(set_start_with_app(app, "b", true));
  EXPECT_TRUE(stored("b").startWithApp);
  auto entries = list_audit_entries(app, "b");
  ASSERT_EQ(entries->size(), 2u);
  for (const AuditEntry& e : *entries) {
    EXPECT_EQ(e.action, "앱과 함께 켜기 켬");
    EXPECT_EQ(e.detail, "앱을 켤 때 이 서버를 같이 켤지를 변경했어요.");
  }

  ASSERT_TRUE(set_crash_restart(app, "b", false));
  EXPECT_EQ(test::last_audit(app, "b")->action, "크래시 시 자동 재시작 끔");
  EXPECT_EQ(set_crash_restart(app, "nobody", true).error(), "서버를 찾을 수 없어요.");
}

TEST_F(ListEdits, CustomCommandAndStartFileExcludeEachOther) {
  ASSERT_TRUE(set_custom_command(app, "a", "  java -Xmx2G -jar server.jar nogui  "));
  ServerInstance a = stored("a");
  EXPECT_EQ(a.customCommand, "java -Xmx2G -jar server.jar nogui");
  // A custom command replaces the start file, so the script and its hash are both emptied along
  // with it.
  EXPECT_EQ(a.startScript, "");
  EXPECT_EQ(a.startScriptHash, "");
  EXPECT_EQ(test::last_audit(app, "a")->action, "시작 명령 직접 쓰기");

  // A blank command means going back to the automatic start, and that leaves the start file alone.
  ASSERT_TRUE(set_custom_command(app, "b", "   "));
  ServerInstance b = stored("b");
  EXPECT_EQ(b.customCommand, "");
  EXPECT_EQ(b.startScript, "run.sh");
  auto audit = test::last_audit(app, "b");
  EXPECT_EQ(audit->action, "시작 명령 자동으로");
  EXPECT_EQ(audit->detail, "");

  // a program that is not Java is refused before anything changes
  test::write_file(home() / "notjava", "#!/bin/sh\n");
  // The path does lead to a file that exists; the refusal is about the program not being java.
  auto refused = set_custom_command(app, "c", (home() / "notjava").string() + " -jar x.jar");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Java 실행 파일은 java여야 해요.");
  EXPECT_EQ(stored("c").startScript, "run.sh");
}

}  // namespace
}  // namespace ov
