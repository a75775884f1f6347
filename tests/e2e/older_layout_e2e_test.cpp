// The first starts of this layout on a data folder of the older one, with
// the servers' folders on another disk than the data folder: the backups the
// older version kept in each server folder move to the data folder whole or
// not at all, through build/ostrivelkane-call. The data folder's disk fills
// up, or the program is killed (SIGKILL) at one point of the move or
// another; after the next start with room every backup is listed whole and
// none is left behind, and no backup listed on the way is ever listed cut
// or not at all again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "core/helpers.hpp"
#include "core/working_folders.hpp"
#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "servers/older_layout.hpp"
#include "support/noise.hpp"
#include "support/small_disk.hpp"
#include "support/working_folder.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Json;
using test::read_file;
using test::write_file;

// A backup's bytes, told briefly: its size and a hash of them.
std::string brief(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

class OlderLayoutMove : public test::TempHomeTest {
 protected:
  test::SmallDisk disk;
  std::map<std::string, std::map<std::string, std::string>> made;  // server id -> backup name -> brief()

  // The data folder on a tmpfs of `size`, so that every move is a copy.
  bool data_folder_on(const std::string& size) { return disk.mount(app_dir(), size); }

  // Servers of the older layout, each with `count` backups of `bytes` in
  // its folder's ".ostrivelkane-backups".
  void older_servers(const std::vector<std::pair<std::string, int>>& servers, size_t bytes) {
    std::vector<ServerInstance> list;
    uint32_t seed = 1;
    for (const auto& [id, count] : servers) {
      ServerInstance s = test::local_server(home() / "servers", id, "");
      for (int i = 0; i < count; ++i) {
        // recent: the start's pruning of old backups takes none
        std::string name = std::to_string(unix_time_secs() - 3600 + i) + "-" + id + "_" + std::to_string(i) + ".zip";
        std::string content = test::noise(bytes, seed++);
        made[id][name] = brief(content);
        write_file(fs::path(s.path) / ".ostrivelkane-backups" / name, content);
      }
      list.push_back(s);
    }
    test::register_servers(list);
  }
  fs::path moved_to(const std::string& id) const { return app_dir() / "server-data" / id / "backups"; }
  fs::path left_in(const std::string& id) const { return home() / "servers" / id / ".ostrivelkane-backups"; }

  // One start of the app, its housekeeping run to its end, or killed where `env` says.
  test::Finished start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    fs::path input = home() / "input.jsonl";
    write_file(input, test::executor("list_instances").dump() + "\n");
    return test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                             60s, env);
  }
  // The backups list_backups gives of a server: name -> brief() of the file.
  std::map<std::string, std::string> listed(const std::string& id) {
    auto run = test::call(home() / "calls", {test::executor("list_backups", {{"id", id}})}, 60s);
    std::map<std::string, std::string> rows;
    Json reply = run.replies().at(0);
    EXPECT_TRUE(reply.contains("ok")) << reply;
    for (const Json& row : reply.value("ok", Json::array())) {
      std::string name = row["fileName"];
      std::string bytes = read_file(moved_to(id) / name);
      rows[name] = brief(bytes);
      EXPECT_DOUBLE_EQ(row["sizeMib"].get<double>(), static_cast<double>(bytes.size()) / 1048576.0) << name;
    }
    return rows;
  }
  // Every backup that has arrived is whole, and one that had arrived is still there.
  void expect_arrived_whole(std::map<std::string, std::set<std::string>>& arrived) {
    for (const auto& [id, backups] : made) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(moved_to(id), ec)) {
        std::string name = entry.path().filename();
        if (name.starts_with(kWorkingPrefix)) continue;  // a copy cut short: never listed, gone at the next start
        ASSERT_TRUE(backups.contains(name)) << id << ": " << name << " is no backup that was made";
        EXPECT_EQ(brief(read_file(entry.path())), backups.at(name)) << id << ": " << name << " arrived cut";
        arrived[id].insert(name);
      }
      for (const std::string& name : arrived[id])
        EXPECT_TRUE(fs::exists(moved_to(id) / name)) << id << ": " << name << " arrived and went again";
    }
  }
  std::vector<OlderServer> noted() {
    auto note = read_older_layout(app_dir() / "older-layout.json");
    EXPECT_TRUE(note && *note);
    return note && *note ? **note : std::vector<OlderServer>{};
  }
  std::vector<std::string> working_left() {
    auto found = test::entries_named(app_dir(), kWorkingPrefix);
    for (const std::string& record : test::names_in(app_dir() / "working-jobs")) found.push_back("record " + record);
    return found;
  }
};

// The issue's case: three backups of 800,226 bytes and room for two.
TEST_F(OlderLayoutMove, AFullDiskTakesWhatFitsWholeAndTheNextStartWithRoomTheRest) {
  if (!data_folder_on("2m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  older_servers({{"s1", 3}}, 800226);
  test::Finished first = start();
  ASSERT_TRUE(first.status.success()) << first.err;
  auto rows = listed("s1");
  EXPECT_EQ(rows.size(), 2u) << "what fits";
  for (const auto& [name, bytes] : rows) EXPECT_EQ(bytes, made["s1"][name]) << name << " is whole";
  std::vector<std::string> left = test::names_in(left_in("s1"));
  ASSERT_EQ(left.size(), 1u) << "the one that did not fit stays where it was";
  EXPECT_EQ(brief(read_file(left_in("s1") / left[0])), made["s1"][left[0]]);
  EXPECT_EQ(noted().size(), 1u) << "the server stays noted: its move is not done";
  EXPECT_EQ(working_left(), std::vector<std::string>{});

  ASSERT_TRUE(disk.grow("8m"));
  test::Finished second = start();
  ASSERT_TRUE(second.status.success()) << second.err;
  EXPECT_EQ(listed("s1"), made["s1"]);
  EXPECT_FALSE(fs::exists(left_in("s1")));
  EXPECT_EQ(noted(), std::vector<OlderServer>{});
}

// One round: the starts killed in turn where each says, then one start to its end.
struct KilledRound {
  std::vector<std::pair<std::string, std::string>> kills;  // (variable, value) for each killed start
};
void PrintTo(const KilledRound& round, std::ostream* out) {
  for (const auto& [variable, value] : round.kills) *out << value << " ";
}

class OlderLayoutKilled : public OlderLayoutMove, public ::testing::WithParamInterface<KilledRound> {};

// s1's eight backups come first, then s2's four; each is a step when copied
// whole and one when named ("whole:N" counts them across a start).
TEST_P(OlderLayoutKilled, EveryBackupEndsListedWholeAndNoneListedIsEverLost) {
  if (!data_folder_on("32m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  older_servers({{"s1", 8}, {"s2", 4}}, 100 * 1024);
  std::map<std::string, std::set<std::string>> arrived;
  for (const auto& kill : GetParam().kills) {
    SCOPED_TRACE(kill.second);
    test::Finished killed = start({kill});
    EXPECT_FALSE(killed.status.success()) << "it died at " << kill.second;
    expect_arrived_whole(arrived);
    for (const auto& [id, backups] : made)
      for (const auto& [name, bytes] : backups)
        if (!arrived[id].contains(name)) {
          EXPECT_EQ(brief(read_file(left_in(id) / name)), bytes) << id << ": " << name << " neither arrived nor stayed whole";
        }
  }
  test::Finished last = start();
  ASSERT_TRUE(last.status.success()) << last.err;
  expect_arrived_whole(arrived);
  EXPECT_EQ(listed("s1"), made["s1"]);
  EXPECT_EQ(listed("s2"), made["s2"]);
  EXPECT_FALSE(fs::exists(left_in("s1")));
  EXPECT_FALSE(fs::exists(left_in("s2")));
  EXPECT_EQ(noted(), std::vector<OlderServer>{});
  EXPECT_EQ(working_left(), std::vector<std::string>{});
}

constexpr const char* kAtStep = "OSTRIVELKANE_CALL_KILL_AT_WORK_STEP";
constexpr const char* kAtHeldFile = "OSTRIVELKANE_CALL_KILL_AT_HELD_FILE";

INSTANTIATE_TEST_SUITE_P(
    Rounds, OlderLayoutKilled,
    ::testing::Values(KilledRound{{{kAtStep, "whole:1"}}},   // the first copy whole, not named
                      KilledRound{{{kAtStep, "whole:2"}}},   // the first named, its source still there
                      KilledRound{{{kAtStep, "whole:9"}}},   // halfway through s1
                      KilledRound{{{kAtStep, "whole:16"}}},  // s1's last named, the note not yet shrunk
                      KilledRound{{{kAtStep, "whole:19"}}},  // in s2, s1 done
                      KilledRound{{{kAtStep, "whole:24"}}},  // the very last named
                      // a start killed while the note lets go of s1, after one cut short in it
                      KilledRound{{{kAtStep, "whole:6"}, {kAtHeldFile, "older-layout.json"}}},
                      // two starts in a row killed early in what is left
                      KilledRound{{{kAtStep, "whole:5"}, {kAtStep, "whole:3"}, {kAtStep, "whole:2"}}}));

}  // namespace
}  // namespace ov
