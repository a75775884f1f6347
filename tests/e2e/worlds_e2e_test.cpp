// Hostile level.dat files through build/ostrivelkane-call: every reply is a
// refusal with the NBT reason, the program goes on and ends normally, and
// its memory stays small.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "e2e/call_driver.hpp"
#include "servers/server_fixtures.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::Json;
using test::window;

// Copies four damaged worlds and one readable one into a registered server folder, has a single
// run of the program read the settings of each in turn, and checks the replies by their position.
// The readable world comes last, so its answer shows that the program outlived the four before it.
class HostileWorlds : public test::TempHomeTest {};

TEST_F(HostileWorlds, EachIsRefusedAndTheProgramLivesOn) {
  fs::path fx = home() / "fx";
  test::write_nbt_fixtures(fx);
  fs::path folder = home() / "srv";
  fs::create_directories(folder);
  std::vector<std::string> worlds = {"hostile-truncated", "hostile-deep", "hostile-huge", "hostile-bomb"};
  for (const std::string& w : worlds) fs::copy(fx / w, folder / w, fs::copy_options::recursive);
  fs::copy(fx / "older-gzip", folder / "world", fs::copy_options::recursive);
  test::register_world_server("h1", folder);

  std::vector<Json> lines;
  for (const std::string& w : worlds) lines.push_back(window("read_world_settings", {{"id", "h1"}, {"world", w}}));
  lines.push_back(window("read_world_settings", {{"id", "h1"}, {"world", "world"}}));
  auto run = test::call(home() / "calls", lines);
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 5u) << run.err;
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(replies[i].contains("err")) << replies[i].dump();
    EXPECT_TRUE(replies[i]["err"].get<std::string>().starts_with("NBT 형식을 읽을 수 없어요: ")) << replies[i].dump();
  }
  EXPECT_EQ(replies[4]["ok"]["seed"], "-5") << replies[4].dump();
  // RUSAGE_CHILDREN covers children that have ended and been waited for, so this has to come after
  // the run. ru_maxrss is the largest single child, in KiB on Linux, which makes the limit 256
  // MiB.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 256 * 1024) << "peak resident KiB of the program";
}

}  // namespace
}  // namespace ov
