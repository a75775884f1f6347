// Following a server's log on a real sshd, one follower after another: each
// starts where the last stopped, a replaced or cut log is read from its
// start, and a log that is a link is not followed.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/log_follow.hpp"
#include "ssh/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// What a follower's bytes come to, fed in the given pieces, the followers
// separated by an empty piece.
Lines lines_of(const std::vector<std::string>& pieces) {
  LogFollower follower;
  Lines out;
  follower.begin();
  for (const std::string& piece : pieces) {
    if (piece.empty()) follower.begin();
    else follower.take(piece, [&](std::string_view line) { out.emplace_back(line); });
  }
  return out;
}

TEST(LogFollower, CutsLinesAndKeepsItsPlace) {
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    Lines lines;
  };
  const Row rows[] = {
      {"a head and lines in pieces", {"ovfol", "low 12 0\nl1\nl", "2\n"}, {"l1", "l2"}},
      {"what a login prints first is skipped", {"Welcome!\nlast login\novfollow 12 0\nl1\n"}, {"l1"}},
      {"a line ends where the next follower starts", {"ovfollow 12 0\nl1\nl", "", "ovfollow 12 4\n2\n"}, {"l1", "l2"}},
      {"another file ends the line left", {"ovfollow 12 0\nl1\nl", "", "ovfollow 13 0\nn1\n"}, {"l1", "l", "n1"}},
      {"a head that is not ours is no head", {"ovfollow x\novfollow 12 z\nl1\n"}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(lines_of(row.pieces), row.lines) << row.name;

  LogFollower follower;
  follower.begin();
  EXPECT_FALSE(follower.place());
  std::vector<size_t> parts;
  follower.take("ovfollow 77 100\n" + std::string(kFollowedLineCap * 2 + 3, 'x') + "\nab",
                [&](std::string_view line) { parts.push_back(line.size()); });
  EXPECT_EQ(parts, (std::vector<size_t>{kFollowedLineCap, kFollowedLineCap, 3})) << "a line past the cap comes in pieces";
  EXPECT_EQ(follower.place(), (LogPlace{"77", 100 + kFollowedLineCap * 2 + 3 + 1 + 2}));
}

class FollowedLog : public test::TempHomeTest {
 protected:
  test::Sshd sshd;
  std::shared_ptr<SshConnection> conn;
  fs::path log;

  void SetUp() override {
    TempHomeTest::SetUp();
    conn = test::connect_as(sshd.host("h1"), std::nullopt);
    ASSERT_TRUE(conn);
    log = home() / "srv" / "logs" / "latest.log";
    fs::create_directories(log.parent_path());
  }
  void TearDown() override {
    following_ = {};
    TempHomeTest::TearDown();
  }

  static void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
  }

  // One follower, until `enough` says so of the lines it gave.
  Result<StreamEnd> follow_once(LogFollower& follower, Lines& lines, int last_lines,
                                const std::function<bool(const Lines&)>& enough) {
    follower.begin();
    return ssh_stream(*conn, follow_log_script(log.string(), follower.place(), last_lines), 100ms,
                      [&](std::string_view bytes) {
                        follower.take(bytes, [&](std::string_view line) { lines.emplace_back(line); });
                        return !enough(lines);
                      });
  }

  // Followers one after another in the background, as the console has them.
  void follow() {
    following_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::unique_lock held(lock_);
        follower_.begin();
        held.unlock();
        auto ended = ssh_stream(*conn, follow_log_script(log.string(), place(), 200), 100ms, [&](std::string_view bytes) {
          std::lock_guard taking(lock_);
          follower_.take(bytes, [&](std::string_view line) { lines_.emplace_back(line); });
          return !stop.stop_requested();
        });
        if (!ended || *ended == StreamEnd::Stopped) return;
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  Lines lines() {
    std::lock_guard held(lock_);
    return lines_;
  }
  std::optional<LogPlace> place() {
    std::lock_guard held(lock_);
    return follower_.place();
  }
  bool shown(const Lines& wanted) {
    for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms))
      if (lines() == wanted) return true;
    return false;
  }

 private:
  std::mutex lock_;
  LogFollower follower_;
  Lines lines_;
  std::jthread following_;
};

TEST_F(FollowedLog, StartsAtTheLastLinesAndTheNextFollowerWhereTheLastStopped) {
  test::write_file(log, "l1\nl2\nl3\nl4\nl5\n");
  LogFollower follower;
  Lines lines;
  auto first = follow_once(follower, lines, 3, [](const Lines& got) { return got.size() >= 3; });
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, StreamEnd::Stopped);
  EXPECT_EQ(lines, (Lines{"l3", "l4", "l5"}));
  // a line half written when the follower stopped is ended by the next one
  append(log, "l6\nl7");
  auto second = follow_once(follower, lines, 3, [](const Lines& got) { return got.size() >= 4; });
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(follower.place()->offset, 20u) << "every byte passed on is counted, a half line too";
  append(log, " ends\nl8\n");
  auto third = follow_once(follower, lines, 3, [](const Lines& got) { return got.size() >= 6; });
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(lines, (Lines{"l3", "l4", "l5", "l6", "l7 ends", "l8"}));
  EXPECT_EQ(follower.place()->offset, fs::file_size(log));
}

TEST_F(FollowedLog, AReplacedLogIsReadToItsEndAndTheNewOneFromItsStart) {
  test::write_file(log, "a1\n");
  follow();
  ASSERT_TRUE(shown({"a1"}));
  // the server's logger moves the log aside and starts a new one
  append(log, "a2\n");
  fs::rename(log, log.parent_path() / "2024-01-01-1.log");
  append(log.parent_path() / "2024-01-01-1.log", "a3\n");
  test::write_file(log, "b1\n");
  ASSERT_TRUE(shown({"a1", "a2", "a3", "b1"})) << testing::PrintToString(lines());
  append(log, "b2\n");
  EXPECT_TRUE(shown({"a1", "a2", "a3", "b1", "b2"})) << testing::PrintToString(lines());
}

TEST_F(FollowedLog, ACutLogIsReadFromItsStart) {
  test::write_file(log, "c1\nc2\n");
  follow();
  ASSERT_TRUE(shown({"c1", "c2"}));
  fs::resize_file(log, 0);
  // the next follower begins at the start of the cut file
  bool again = false;
  for (auto until = std::chrono::steady_clock::now() + 15s; !again && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms))
    again = place() && place()->offset == 0;
  ASSERT_TRUE(again);
  append(log, "d1\n");
  EXPECT_TRUE(shown({"c1", "c2", "d1"})) << testing::PrintToString(lines());
}

TEST_F(FollowedLog, ALogThatIsALinkIsNotFollowed) {
  fs::path outside = home() / "outside";
  test::write_file(outside / "latest.log", "secret\n");
  struct Case {
    const char* name;
    std::function<void()> link, unlink;
  };
  const Case cases[] = {
      {"the log", [&] { fs::create_symlink(outside / "latest.log", log); }, [&] { fs::remove(log); }},
      {"its folder",
       [&] {
         fs::remove_all(log.parent_path());
         fs::create_directory_symlink(outside, log.parent_path());
       },
       [&] {
         fs::remove(log.parent_path());
         fs::create_directories(log.parent_path());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.link();
    LogFollower follower;
    Lines lines;
    std::atomic<bool> unlinked = false;
    auto began = std::chrono::steady_clock::now();
    auto followed = follow_once(follower, lines, 200, [&](const Lines& got) {
      // nothing comes while it is a link; then the real log
      if (!unlinked && std::chrono::steady_clock::now() - began > 1500ms) {
        c.unlink();
        test::write_file(log, "real\n");
        unlinked = true;
      }
      return !got.empty();
    });
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_TRUE(unlinked);
    EXPECT_EQ(lines, Lines{"real"});
    fs::remove(log);
  }
}

}  // namespace
}  // namespace ov
