// Access changes on a running local server go through its console, and a
// name that is not a player name never reaches it.
#include <gtest/gtest.h>

#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "records/inputs.hpp"

namespace ov {

Result<PlayerAccessResult> toggle_player_access(App& app, PlayerAccessInput input);

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PlayerConsole : public test::LocalServerTest {
 protected:
  fs::path folder;
  void SetUp() override {
    LocalServerTest::SetUp();
    folder = add_server("pc", "boot\ndone\n").path;
    // Ann starts as an operator and Bob does not, so the same action has to grant for one and
    // withdraw for the other.
    test::write_file(folder / "ops.json", R"([{"name":"Ann","uuid":"11111111-2222-3333-4444-555555555555"}])");
    // The server has to be running and ready before a test starts, since a stopped one has its
    // list files edited instead.
    ASSERT_TRUE(start_instance(app, Road::Window, "pc"));
    ASSERT_TRUE(ready("pc"));
  }
  std::string received() { return test::read_file(folder / "fake-stdin.txt"); }
};

TEST_F(PlayerConsole, SelectorsAreRefusedAndPlayersGoThroughTheConsole) {
  for (std::string name : {"@a", "@p[name=x]", "Bob Smith", "Bob;stop"})
    EXPECT_EQ(toggle_player_access(app, {"pc", name, "", "operator"}).error(),
              "Minecraft 닉네임은 영문·숫자·밑줄 16자 이내예요.")
        << name;
  EXPECT_EQ(toggle_player_access(app, {"pc", "", "", "ban"}).error(), "실행 중인 서버에서는 플레이어 이름이 필요해요.");
  auto given = toggle_player_access(app, {"pc", " Bob ", "", "operator"});
  ASSERT_TRUE(given) << given.error();
  // The first flag tells that the change went to a running server, the second whether the player
  // now has the right.
  EXPECT_EQ(*given, (PlayerAccessResult{true, true}));
  // The entry is found as "Ann", but the command carries the name as it was typed.
  auto taken = toggle_player_access(app, {"pc", "ann", "", "operator"});
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(*taken, (PlayerAccessResult{true, false})) << "found by name, case aside";
  ASSERT_TRUE(toggle_player_access(app, {"pc", "Bob", "", "kick"}));
  // The server reads its input in its own time, hence the wait. Comparing the whole text also
  // shows the order and that none of the refused names left a line.
  ASSERT_TRUE(test::eventually([&] { return received() == "op Bob\ndeop ann\nkick Bob\n"; }, 15s)) << received();
  auto audit = test::audit_of("pc");
  // Only the last three entries are compared, so records made before these actions don't matter.
  EXPECT_EQ(std::vector<std::string>(audit.end() - 3, audit.end()),
            (std::vector<std::string>{"권한 변경|op Bob", "권한 변경|deop ann", "내보내기|Bob"}));
}

}  // namespace
}  // namespace ov
