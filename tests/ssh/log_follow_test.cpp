// Following a server's log on a real sshd, one follower after another: each
// starts where the last stopped, a log moved aside is read to its end and
// the new one from its start, a cut log goes on from its copy, what cannot
// be read is told, and a log that is a link is not followed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/log_follow.hpp"
#include "ssh/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A piece of a file as the follower on the host sends it.
std::string sent(std::string_view bytes) {
  std::string size = std::to_string(bytes.size());
  return "ovdata " + size + "\n" + std::string(bytes) + "ovgot " + size + "\n";
}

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
  const std::string gone(kLogPartGone), cut(kLogPartCut);
  const std::string first = "ovfollow 12 0 first\n";
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    Lines lines;
  };
  const Row rows[] = {
      {"records and lines in pieces",
       {"ovfol", "low 12 0 first\novda", "ta 6\nl1\nl", "2\novg", "ot 6\n" + sent("l3\n")}, {"l1", "l2", "l3"}},
      {"what a login prints first is skipped", {"Welcome!\nlast login\n" + first + sent("l1\n")}, {"l1"}},
      {"log text that looks like our records is log text", {first + sent("ovfollow 13 0 gone\novdata 3\n") + sent("l1\n")},
       {"ovfollow 13 0 gone", "ovdata 3", "l1"}},
      {"a line ends where the next follower starts", {first + sent("l1\nl"), "", "ovfollow 12 4 same\n" + sent("2\n")},
       {"l1", "l2"}},
      {"of a piece read short only what was read counts, and the line goes on in the copy",
       {first + sent("l1\n") + "ovdata 6\nl2\nl\n\novgot 4\n", "", "ovfollow 40 7 same\n" + sent("3\n")},
       {"l1", "l2", "l3"}},
      {"a piece whose count never came is read again",
       {first + sent("l1\n") + "ovdata 3\nl2\n", "", "ovfollow 12 3 same\n" + sent("l2\n")}, {"l1", "l2"}},
      {"a count past its piece is none", {first + "ovdata 3\nl1\novgot 4\n" + sent("l2\n")}, {"l2"}},
      {"a line goes on in the file moved aside or copied",
       {first + sent("l1\nl"), "", "ovfollow 40 4 same\n" + sent("2\n")}, {"l1", "l2"}},
      {"another file ends the line left, in one follower too",
       {first + sent("l1\nl") + "ovnext 13\novfollow 13 0 next\n" + sent("n1\n")}, {"l1", "l", "n1"}},
      {"an old file gone is told between the lines", {first + sent("l1\n"), "", "ovfollow 13 0 gone\n" + sent("n1\n")},
       {"l1", gone, "n1"}},
      {"a cut log without its copy is told", {first + sent("l1\nl"), "", "ovfollow 12 0 cut\n" + sent("n1\n")},
       {"l1", "l", cut, "n1"}},
      {"what took the log's place is told once, and again only after a file was read",
       {first + sent("l1\nl") + "ovodd dir\novodd dir\n", "", "ovodd dir\n",
        "ovnext 13\novfollow 13 0 next\n" + sent("n1\n") + "ovodd link\n"},
       {"l1", "l", place_taken_text("dir"), "n1", place_taken_text("link")}},
      {"a login's talk shaped like our word is no word", {"ovodd link\n" + first + sent("l1\n")}, {"l1"}},
      {"a follower with no log yet tells what is there, once, and the log's lines when it comes",
       {"ovnone\novodd dir\novwait 2\n", "", "ovnone\novodd gone\n", "", first + sent("l1\n")},
       {place_taken_text("dir"), "l1"}},
      {"a head that is not ours is no head",
       {"ovfollow x\novfollow 12 z first\novfollow 12 0 sideways\novfollow 12 +0 first\n" + sent("l1\n")}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(lines_of(row.pieces), row.lines) << row.name;

  LogFollower follower;
  follower.begin();
  EXPECT_FALSE(follower.place());
  std::vector<size_t> parts;
  follower.take("ovfollow 77 100 first\n" + sent(std::string(kFollowedLineCap * 2 + 3, 'x') + "\nab"),
                [&](std::string_view line) { parts.push_back(line.size()); });
  EXPECT_EQ(parts, (std::vector<size_t>{kFollowedLineCap, kFollowedLineCap, 3})) << "a line past the cap comes in pieces";
  EXPECT_EQ(follower.place(), (LogPlace{"77", 100 + kFollowedLineCap * 2 + 3 + 1 + 2}));
  // the next follower is told where it stopped, the bytes before it and the file that came next
  follower.take("ovnext 78\n", [](std::string_view) {});
  std::string script = follower.script("/srv/logs/latest.log", 200);
  EXPECT_TRUE(script.starts_with("f='/srv/logs/latest.log' d='/srv/logs' i='77' o=" +
                                 std::to_string(follower.place()->offset) + " k='" +
                                 hex_of(std::string(kFollowedMarkBytes - 3, 'x') + "\nab") + "' x='78' "))
      << script.substr(0, 200);
}

TEST(LogFollower, SaysOnceWhatTheHostLacksAndNothingOfALogGoneAfterItsServerStopped) {
  LogFollower follower;
  Lines lines;
  auto feed = [&](std::string_view bytes) {
    follower.begin();
    follower.take(bytes, [&](std::string_view line) { lines.emplace_back(line); });
  };
  feed("ovmissing stat-c /proc\n");
  feed("ovmissing stat-c /proc\n");
  EXPECT_EQ(lines, Lines{cannot_follow_text("stat -c, /proc")});
  EXPECT_EQ(follower.missing(), "stat-c /proc");
  EXPECT_FALSE(follower.place());
  feed("ovfollow 5 0 first\n" + sent("a\n"));
  EXPECT_EQ(follower.missing(), "");
  // the server stopped, and rotated its log when it started again
  follower.settle();
  feed("ovfollow 6 0 gone\n" + sent("b\n"));
  feed("ovfollow 7 0 gone\n" + sent("c\n"));
  EXPECT_EQ(lines, (Lines{cannot_follow_text("stat -c, /proc"), "a", "b", std::string(kLogPartGone), "c"}));
}

// A follower on the host waits for a line on its input: it gets one, with
// the bytes its waker said on the error stream since the last one, once its
// log changed or once the seconds it asked for are over ("0": at once), and
// never two within the gap that keeps a busy log to a few rounds a second.
TEST(LogFollower, WakesAWaitingFollowerWhenItsLogChangedOrItsWaitIsOverAtMostOnceAGap) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{std::chrono::hours(1)};
  struct Step {
    const char* name;
    std::string out;
    size_t err;
    int at_ms;
    const char* answer;
    int again_at_ms;  // when the next turn is wanted (-1: no wish)
  };
  const Step steps[] = {
      {"a log that changed before the follower waits", "ovfollow 3 0 first\n", 40, 0, "", -1},
      {"wakes it as soon as it waits", "ovwait 30\n", 0, 0, "40\n", -1},
      {"a wait", "ovwait 30\n", 0, 1000, "", 31000},
      {"goes on while the log is quiet", "", 0, 30000, "", 31000},
      {"until the log changes", "", 7, 30500, "7\n", -1},
      {"a look at once, within the gap", "ovwait 0\n", 0, 30600, "", 30650},
      {"the gap over", "", 0, 30650, "0\n", -1},
      {"news within the gap", "ovwait 30\n", 3, 30700, "", 30800},
      {"is told once it is over", "", 2, 30800, "5\n", -1},
      {"a change while it looks", "", 1, 32000, "", -1},
      {"wakes it as soon as it waits again", "ovwait 30\n", 0, 33000, "1\n", -1},
      {"a quiet wait", "ovwait 5\n", 0, 41000, "", 46000},
      {"ends after the seconds it asked for", "", 0, 46000, "0\n", -1},
      {"a wait no follower's is none", "ovwait +5\n", 0, 47000, "0\n", -1},
  };
  LogFollower follower;
  follower.begin();
  for (const Step& step : steps) {
    StreamTurn turn{step.out, step.err, {}, {}};
    follower.take(turn, [](std::string_view) {}, start + std::chrono::milliseconds(step.at_ms));
    EXPECT_EQ(turn.answer, step.answer) << step.name;
    if (step.again_at_ms >= 0) {
      EXPECT_EQ(turn.again_by, start + std::chrono::milliseconds(step.again_at_ms)) << step.name;
    }
  }
  // a new follower waits afresh: what the last one was owed is not carried over
  follower.begin();
  StreamTurn turn{"ovfollow 3 0 same\novwait 30\n", 0, {}, {}};
  follower.take(turn, [](std::string_view) {}, start + std::chrono::seconds(60));
  EXPECT_EQ(turn.answer, "");
}

// The name a follower's tail bears in its stream, from the follower's script.
std::string stream_name_of(const LogFollower& follower) {
  std::string script = follower.script("/srv/logs/latest.log", 200);
  size_t at = script.find(" t='");
  if (at == std::string::npos) return {};
  at += 4;
  return script.substr(at, script.find('\'', at) - at);
}

// Where the host can, the follower's tail sends the log as it grows, among
// records that begin with its name: its bytes count once the tail is known
// to read the file pinned, and no more once it says the log was cut; what
// follows the stream's end is the follower's own again.
TEST(LogFollower, TakesTheLogAsItsTailStreamsItAmongItsRecords) {
  const std::string first = "ovfollow 12 0 first\n";
  struct Row {
    const char* name;
    // "NAME" is the tail's name ("HALF1" and "HALF2" its halves), "OLD" the last follower's
    std::vector<std::string> pieces;
    Lines lines;
    uint64_t offset;
  };
  const Row rows[] = {
      {"bytes held until the tail reads the file pinned", {first + "ovstream 0\nl1\nl2", "NAME: ovok\n", "\nl3\n"},
       {"l1", "l2", "l3"}, 9},
      {"a record in pieces, and an end that may begin one held",
       {first + "ovstream 0\nNAME: o", "vok\nl1\nHALF1", "HALF2: ovwait 120\nl2\no", "x\n"}, {"l1", "l2", "ox"}, 9},
      {"a tail that opened another file counts for nothing",
       {first + "ovstream 0\nl1\nNAME: ovwrong\nNAME: ovend\novplace\n" + sent("l1\n")}, {"l1"}, 3},
      {"nothing counts after the tail's word that the log was cut",
       {first + "ovstream 0\nNAME: ovok\nl1\nNAME: /srv/logs/latest.log: file truncated\nd1\nNAME: ovend\n"}, {"l1"}, 3},
      {"text shaped like our records without the name is log text",
       {first + "ovstream 0\nNAME: ovok\novend\nNAMEx: ovend\nNAME:ovend\n"}, {"ovend", "NAMEx: ovend", "NAME:ovend"}, 58},
      {"a stream from another offset than the place counts for nothing",
       {first + sent("l1\n") + "ovstream 0\nNAME: ovok\nl2\nNAME: ovend\n" + sent("l3\n")}, {"l1", "l3"}, 6},
      {"a line left unfinished goes on in the pieces after the stream",
       {first + "ovstream 0\nNAME: ovok\nl1\nl", "NAME: ovend\novplace\n" + sent("2\n")}, {"l1", "l2"}, 6},
      {"a tail's word cut short as it was ended (its line feed never came) leaves the stream's end said",
       {first + "ovstream 0\nNAME: ovok\nl1\nNAME: 'latest.log' has been replaced;  following new fileNAME: ovend\novplace\n" +
        sent("l2\n")},
       {"l1", "l2"}, 6},
      {"and so does one cut short before it said anything",
       {first + "ovstream 0\nNAME: ovok\nl1\nNAME: NAME: ovend\novplace\n" + sent("l2\n")}, {"l1", "l2"}, 6},
      {"the name of an earlier follower's tail is log text",
       {first + "ovstream 0\nNAME: ovok\nl1\nl", "", "ovfollow 12 4 same\novstream 4\nNAME: ovok\n2\nOLD: ovend\n"},
       {"l1", "l2", "OLD: ovend"}, 32},
  };
  for (const Row& row : rows) {
    LogFollower follower;
    Lines lines;
    follower.begin();
    std::string name = stream_name_of(follower), old;
    ASSERT_TRUE(name.starts_with("ov") && name.size() >= 10) << name;
    auto named = [&](std::string text) {
      for (auto [word, by] : {std::pair{std::string("NAME"), name}, std::pair{std::string("HALF1"), name.substr(0, 4)},
                              std::pair{std::string("HALF2"), name.substr(4)}, std::pair{std::string("OLD"), old}})
        for (size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, word.size(), by);
      return text;
    };
    for (const std::string& piece : row.pieces) {
      if (piece.empty()) {
        old = std::exchange(name, {});
        follower.begin();
        name = stream_name_of(follower);
        continue;
      }
      follower.take(named(piece), [&](std::string_view line) { lines.emplace_back(line); });
    }
    Lines wanted;
    for (const std::string& line : row.lines) wanted.push_back(named(line));
    EXPECT_EQ(lines, wanted) << row.name;
    ASSERT_TRUE(follower.place()) << row.name;
    EXPECT_EQ(follower.place()->offset, row.offset) << row.name;
  }
}

// During a stream the shell waits for a word: a look once the stream fell
// still for a second or its wait is over, "stop" once the tail said the log
// was cut, "gone" once the tail ended by itself; and, asked, how much of the
// stream was taken. No word comes before the tail's file was checked: only
// from then on does a stopped stream say where it ended.
TEST(LogFollower, WakesAStreamingFollowerToLookWhenItsStreamFellStillOrEnded) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{std::chrono::hours(1)};
  struct Step {
    const char* name;
    std::string out;  // "NAME" is the tail's name
    int at_ms;
    const char* answer;
    int again_at_ms;  // when the next turn is wanted (-1: no wish)
  };
  const Step steps[] = {
      {"a stream begins", "ovfollow 3 0 first\novstream 0\nNAME: ovok\nNAME: ovwait 120\n", 0, "", 120000},
      {"a line", "l1\n", 100, "", 1100},
      {"more within the second", "l2\n", 600, "", 1600},
      {"fell still", "", 1600, "0\n", -1},
      {"waits again, quiet", "NAME: ovwait 120\n", 1700, "", 121700},
      {"until its wait is over", "", 121700, "0\n", -1},
      {"the tail says the log was cut", "NAME: ovwait 120\nNAME: latest.log: file truncated\nx\n", 122000, "stop\n", -1},
      {"the stream ends and the shell asks", "NAME: ovend\novplace\n", 122100, "6\n", -1},
      {"the next stream", "ovstream 6\nNAME: ovok\nNAME: ovwait 120\n", 122200, "", 242200},
      {"its tail ends by itself", "NAME: ovend\n", 123000, "gone\n", -1},
      {"the shell asks", "ovplace\n", 123100, "6\n", -1},
      {"a stream that is to stop before its tail's file was checked", "ovstream 6\nNAME: ovwait 120\nNAME: latest.log: gone\n",
       123200, "", -1},
      {"is told so once it was", "NAME: ovwrong\n", 123300, "stop\n", -1},
  };
  LogFollower follower;
  follower.begin();
  const std::string name = stream_name_of(follower);
  for (const Step& step : steps) {
    std::string out = step.out;
    for (size_t at; (at = out.find("NAME")) != std::string::npos;) out.replace(at, 4, name);
    StreamTurn turn{out, 0, {}, {}};
    follower.take(turn, [](std::string_view) {}, start + std::chrono::milliseconds(step.at_ms));
    EXPECT_EQ(turn.answer, step.answer) << step.name;
    if (step.again_at_ms >= 0) {
      EXPECT_EQ(turn.again_by, start + std::chrono::milliseconds(step.again_at_ms)) << step.name;
    }
  }
}

// Where the log was when its server was found is where the first follower
// begins, with the last lines before it; once a follower said where it
// reads, a later find changes nothing.
TEST(LogFollower, BeginsWhereTheLogWasWhenItsServerWasFound) {
  LogFollower follower;
  EXPECT_NE(follower.script("/srv/logs/latest.log", 200).find(" i='' o=0 k='' x='' a= l=200 "), std::string::npos);
  follower.join({"77", 5000});
  EXPECT_EQ(follower.place(), (LogPlace{"77", 5000}));
  EXPECT_NE(follower.script("/srv/logs/latest.log", 200).find(" i='77' o=5000 k='' x='' a=1 l=200 "), std::string::npos);
  Lines lines;
  follower.begin();
  follower.take("ovfollow 77 4000 first\n" + sent("l1\n"), [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, Lines{"l1"});
  EXPECT_EQ(follower.place(), (LogPlace{"77", 4003}));
  follower.join({"78", 100});
  EXPECT_EQ(follower.place(), (LogPlace{"77", 4003}));
  EXPECT_NE(follower.script("/srv/logs/latest.log", 200).find(" a= "), std::string::npos);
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

  // The host's shell for its followers: "bash" (this machine's PATH, whose bash the follower
  // becomes), "dash" (its sh and the GNU tools the follower uses, and no bash) or "busybox" (BusyBox's
  // applets alone: its ash as sh, its tail, and a stat that tells whole seconds), with the programs
  // of `first` ahead of them.
  void use_host(std::string_view kind, const fs::path& first = {}) {
    std::string path = first.empty() ? "" : first.string() + ":";
    if (kind == "bash") {
      path = first.empty() ? "" : path + "/usr/bin:/bin";
    } else {
      fs::path tools = sshd.dir() / ("tools-" + std::string(kind));
      fs::create_directories(tools);
      if (kind == "busybox") {
        EXPECT_TRUE(test::run_program({"busybox", "--install", "-s", tools.string()}).status.success());
      } else {
        if (!fs::exists(fs::symlink_status(tools / "sh"))) fs::create_symlink("/bin/dash", tools / "sh");
        for (const char* tool : {"stat", "dd", "od", "tr", "tail", "head", "wc", "sleep", "date", "cp", "mv", "rm", "mkfifo"})
          if (!fs::exists(fs::symlink_status(tools / tool))) fs::create_symlink(fs::path("/usr/bin") / tool, tools / tool);
      }
      path += tools.string();
    }
    sshd.login_path = path;
    sshd.start('A');
    forget_ssh_connection("h1");
    conn = test::connect_as(sshd.host("h1"), std::nullopt);
    ASSERT_TRUE(conn);
  }

  // One follower, until `enough` says so of the lines it gave.
  Result<StreamEnd> follow_once(LogFollower& follower, Lines& lines, int last_lines,
                                const std::function<bool(const Lines&)>& enough) {
    follower.begin();
    auto ended = ssh_stream(*conn, follower.script(log.string(), last_lines), 100ms, [&](StreamTurn& turn) {
      follower.take(turn, [&](std::string_view line) { lines.emplace_back(line); });
      return !enough(lines);
    });
    return ended;
  }

  // Followers one after another in the background, as the console has them.
  void follow() {
    following_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::unique_lock held(lock_);
        follower_.begin();
        std::string script = follower_.script(log.string(), 200);
        held.unlock();
        auto ended = ssh_stream(*conn, script, 100ms, [&](StreamTurn& turn) {
          std::lock_guard taking(lock_);
          follower_.take(turn, [&](std::string_view line) { lines_.emplace_back(line); });
          return !stop.stop_requested();
        });
        if (!ended || *ended == StreamEnd::Stopped) return;
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  // "a1" followed, then "a2" and "b1" in two logs moved aside at once, with no log in their place
  void follow_and_move_aside_twice() {
    test::write_file(log, "a1\n");
    follow();
    ASSERT_TRUE(shown({"a1"}));
    append(log, "a2\n");
    fs::rename(log, log.parent_path() / "2024-01-01-1.log");
    test::write_file(log, "b1\n");
    fs::rename(log, log.parent_path() / "2024-01-01-2.log");
  }
  void stop() { following_ = {}; }
  // a fresh console, as for another server
  void reset() {
    stop();
    follower_ = LogFollower{};
    lines_.clear();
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

// Two rotations while no follower looked: the files moved aside are read in
// the order they were written to, each from where the last one stopped.
TEST_F(FollowedLog, LogsMovedAsideWhileNoFollowerLookedAreReadInTheOrderWritten) {
  test::write_file(log, "a1\n");
  LogFollower follower;
  Lines lines;
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return !got.empty(); }));
  append(log, "a2\n");
  fs::rename(log, log.parent_path() / "2024-01-01-1.log");
  test::write_file(log, "b1\n");
  fs::rename(log, log.parent_path() / "2024-01-01-2.log");
  test::write_file(log, "c1\n");
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return got.size() >= 4; }));
  EXPECT_EQ(lines, (Lines{"a1", "a2", "b1", "c1"}));
}

// A server whose mod loader writes a log of its own beside it (debug.log)
// and packs old logs away: neither is the file that came after a log moved
// aside, whether the follower looked while it moved or not.
TEST_F(FollowedLog, NeitherAnotherWritersLogNorAPackedOneIsTakenForTheNextFile) {
  const fs::path logs = log.parent_path();
  auto others_write = [&] {
    append(logs / "debug.log", "debug line\n");
    test::write_file(logs / "2023-12-31-1.log.gz", "\x1f\x8b packed bytes\n");
  };
  // no follower looked: the log moved aside once, the other files written since
  test::write_file(log, "a1\n");
  LogFollower follower;
  Lines lines;
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return !got.empty(); }));
  append(log, "a2\n");
  fs::rename(log, logs / "2024-01-01-1.log");
  test::write_file(log, "b1\n");
  others_write();
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return got.size() >= 3; }));
  EXPECT_EQ(lines, (Lines{"a1", "a2", "b1"}));
}

// Two rotations before the follower's next look: the file between them is
// read too, in its turn, and the other writers' files are not.
TEST_F(FollowedLog, ALogMovedAsideTwiceBetweenTwoLooksIsReadFileByFile) {
  const fs::path logs = log.parent_path();
  follow_and_move_aside_twice();
  test::write_file(log, "c1\n");
  append(logs / "debug.log", "debug line\n");
  test::write_file(logs / "2024-01-01-1.log.gz", "\x1f\x8b packed bytes\n");
  EXPECT_TRUE(shown({"a1", "a2", "b1", "c1"})) << testing::PrintToString(lines());
  append(log, "c2\n");
  EXPECT_TRUE(shown({"a1", "a2", "b1", "c1", "c2"})) << testing::PrintToString(lines());
}

// The log moved aside with none made after it (a server stopped just after
// its logger rotated, a user moving the log away): what was written to it is
// read all the same, whether the follower was on it or still on the file
// before, and a log made later is followed from its start.
TEST_F(FollowedLog, ALogMovedAsideWithNoneAfterItIsReadToItsEnd) {
  const fs::path logs = log.parent_path();
  follow_and_move_aside_twice();
  EXPECT_TRUE(shown({"a1", "a2", "b1"})) << testing::PrintToString(lines());
  append(logs / "2024-01-01-2.log", "b2\n");
  EXPECT_TRUE(shown({"a1", "a2", "b1", "b2"})) << testing::PrintToString(lines());
  test::write_file(log, "c1\n");
  EXPECT_TRUE(shown({"a1", "a2", "b1", "b2", "c1"})) << testing::PrintToString(lines());
}

// The log turns into a FIFO in the moment between the follower's look at
// its kind and its open (a stat of the host's own makes the swap just after
// the follower's first look): the follower ends within its limit, leaving
// nothing of it waiting on the host, and the next one follows the log once
// it is a file again.
TEST_F(FollowedLog, AFollowerWhoseLogTurnsIntoAFifoAsItOpensItEndsWithinItsLimit) {
  test::write_file(log, "a1\n");
  fs::path bin = sshd.dir() / "bin", swapped = sshd.dir() / "swapped", fifo = log.string() + ".fifo";
  test::write_file(bin / "stat", "#!/bin/sh\n/usr/bin/stat \"$@\"; s=$?\ncase \"$*\" in *'%i %s -- " + log.string() +
                                     "') [ -e '" + swapped.string() + "' ] || { : >'" + swapped.string() + "'; mkfifo '" +
                                     fifo.string() + "' && mv -f '" + fifo.string() + "' '" + log.string() +
                                     "'; } ;; esac\nexit $s\n");
  fs::permissions(bin / "stat", fs::perms::owner_all);
  use_host("bash", bin);
  LogFollower follower;
  Lines lines;
  auto began = std::chrono::steady_clock::now();
  auto ended = follow_once(follower, lines, 200, [](const Lines&) { return false; });
  auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, StreamEnd::Closed);
  EXPECT_TRUE(fs::exists(swapped)) << "the log was swapped for a FIFO";
  EXPECT_LT(took, 20s);
  EXPECT_EQ(lines, Lines{});
  // no reader of the FIFO is left on the host
  EXPECT_EQ(test::run_program({"pgrep", "-f", "-- " + log.string()}).out, "");
  fs::remove(log);
  test::write_file(log, "b1\n");
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return !got.empty(); }));
  EXPECT_EQ(lines, Lines{"b1"});
}

// The file the follower read is gone when the next one starts (a server
// packs its old log away when it starts): the console says that lines may be
// missing there, unless the server had stopped when following ended.
TEST_F(FollowedLog, AnOldLogGoneBeforeTheNextFollowerIsToldUnlessItsServerHadStopped) {
  test::write_file(log, "a1\na2\n");
  LogFollower follower;
  Lines lines;
  auto until = [&](size_t count) { return [count](const Lines& got) { return got.size() >= count; }; };
  auto replace_log = [&](std::string_view text) {
    // made before the old one goes, so it never takes the old one's inode
    test::write_file(log.string() + ".new", text);
    fs::rename(log.string() + ".new", log);
  };
  ASSERT_TRUE(follow_once(follower, lines, 200, until(2)));
  append(log, "a3\n");
  replace_log("b1\n");
  ASSERT_TRUE(follow_once(follower, lines, 200, until(4)));
  EXPECT_EQ(lines, (Lines{"a1", "a2", std::string(kLogPartGone), "b1"}));
  follower.settle();
  replace_log("c1\n");
  ASSERT_TRUE(follow_once(follower, lines, 200, until(5)));
  EXPECT_EQ(lines, (Lines{"a1", "a2", std::string(kLogPartGone), "b1", "c1"}));
}

// A log cut in place (logrotate's copytruncate): what it held past the
// follower's place is read from the copy left beside it, then the cut log
// from its start; no line comes twice.
TEST_F(FollowedLog, ACutLogGoesOnFromItsCopy) {
  test::write_file(log, "c1\nc2\n");
  follow();
  ASSERT_TRUE(shown({"c1", "c2"}));
  append(log, "c3\nc4\n");
  fs::copy_file(log, log.parent_path() / "latest.log.1");
  fs::resize_file(log, 0);
  append(log, "d1\n");
  EXPECT_TRUE(shown({"c1", "c2", "c3", "c4", "d1"})) << testing::PrintToString(lines());
  append(log, "d2\n");
  EXPECT_TRUE(shown({"c1", "c2", "c3", "c4", "d1", "d2"})) << testing::PrintToString(lines());
}

// Without a copy, the console says where lines are missing.
TEST_F(FollowedLog, ACutLogWithoutACopyIsReadFromItsStartAndSaysSo) {
  test::write_file(log, "c1\nc2\n");
  follow();
  ASSERT_TRUE(shown({"c1", "c2"}));
  append(log, "c3\n");
  fs::resize_file(log, 0);
  append(log, "d1\n");
  const std::string cut(kLogPartCut);
  // c3 is shown when the follower read it before the cut
  bool told = false;
  for (auto until = std::chrono::steady_clock::now() + 15s; !told && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms))
    told = lines() == Lines{"c1", "c2", cut, "d1"} || lines() == Lines{"c1", "c2", "c3", cut, "d1"};
  EXPECT_TRUE(told) << testing::PrintToString(lines());
}

// The log is cut (after a copy, or with none) in the moment between the
// follower's look at its size and its read (a dd of the host's own cuts it
// just before the read of the piece; a follower that is no bash reads much
// so): the follower counts none of the piece, and the next one reads it
// from the copy, or says that it is missing.
TEST_F(FollowedLog, ALogCutUnderTheReadGoesOnFromItsCopyOrSaysSo) {
  fs::path bin = sshd.dir() / "bin", cut_now = sshd.dir() / "cut-now";
  fs::create_directories(bin);
  use_host("dash", bin);
  const std::string cut(kLogPartCut), copy = log.string() + ".1", kLongLine = "a2 " + std::string(20000, 'x');
  struct Row {
    const char* name;
    const char* cut;  // shell text, given the log in $1
    Lines lines;
  };
  const Row rows[] = {
      {"copied, then cut", "cp \"$1\" \"$1.1\" && : >\"$1\"", {"a1", kLongLine, "b1"}},
      {"cut with no copy", ": >\"$1\"", {"a1", cut, "b1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // the read of a piece of the log (not the waker's, nor a look at a mark)
    test::write_file(bin / "dd", "#!/bin/sh\ncase \"$# $1 $2\" in '2 bs=65536 count=1') ;; '2 bs='*' count=1')\n"
                                 "  [ -e '" + cut_now.string() + "' ] && rm -f '" + cut_now.string() + "' &&\n"
                                 "  set -- '" + log.string() + "' \"$@\" && { " + row.cut + "; } && shift ;;\n"
                                 "esac\nexec /usr/bin/dd \"$@\"\n");
    fs::permissions(bin / "dd", fs::perms::owner_all);
    fs::remove(copy);
    test::write_file(log, "a1\n");
    reset();
    follow();
    ASSERT_TRUE(shown({"a1"})) << testing::PrintToString(lines());
    // much at once, once the follower waits on its waker: read by a look at the log's size and a dd
    std::this_thread::sleep_for(1s);
    test::write_file(cut_now, "");
    append(log, kLongLine + "\n");
    for (auto until = std::chrono::steady_clock::now() + 15s;
         fs::exists(cut_now) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(fs::exists(cut_now)) << "the log was cut under the read";
    append(log, "b1\n");
    EXPECT_TRUE(shown(row.lines)) << testing::PrintToString(lines());
    stop();
  }
}

// The log is moved aside, and a new file or a FIFO put in its place, just
// as the tail that would stream it opens it by name: the tail reads the new
// file, which is not the one the follower holds, so none of what it sends
// counts, or it waits on the FIFO until the follower ends it. The old file
// is read to its end, then the new one from its start, or the FIFO is said
// once and the file that comes after it followed; each line once.
TEST_F(FollowedLog, AStreamWhoseTailOpensAnotherFileThanThePinnedOneCountsNothingOfIt) {
  fs::path bin = sshd.dir() / "bin", once = sshd.dir() / "swap-once";
  fs::create_directories(bin);
  struct Row {
    const char* name;
    std::string put;  // shell text that takes the log's place
    Lines told;       // what the console shows then
  };
  const Row rows[] = {
      {"a new file", "printf 'b1\\n' >'" + log.string() + "'", {"a1", "b1"}},
      {"a FIFO", "mkfifo '" + log.string() + "'", {"a1", place_taken_text("other")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_file(bin / "tail", "#!/bin/sh\ncase \" $* \" in *' --follow=name '*)\n  if [ -e '" + once.string() + "' ]; then rm -f '" +
                                       once.string() + "'; mv '" + log.string() + "' '" +
                                       (log.parent_path() / "2024-01-01-1.log").string() + "'; " + row.put +
                                       "; fi ;;\nesac\nexec /usr/bin/tail \"$@\"\n");
    fs::permissions(bin / "tail", fs::perms::owner_all);
    use_host("bash", bin);
    fs::remove_all(log.parent_path());
    fs::create_directories(log.parent_path());
    test::write_file(log, "a1\n");
    test::write_file(once, "");
    reset();
    follow();
    Lines then = row.told;
    EXPECT_TRUE(shown(then)) << testing::PrintToString(lines());
    EXPECT_FALSE(fs::exists(once)) << "the tail opened the log as it was swapped";
    if (!fs::is_regular_file(fs::symlink_status(log))) {
      fs::remove(log);
      test::write_file(log, "b1\n");
      then.push_back("b1");
      EXPECT_TRUE(shown(then)) << testing::PrintToString(lines());
    }
    append(log, "b2\n");
    then.push_back("b2");
    EXPECT_TRUE(shown(then)) << testing::PrintToString(lines());
    stop();
  }
}

// A host whose following tail ends at once (or keeps saying something, as one
// with no inotify left to use does): after a few streams the follower reads
// the log in rounds, woken by its `tail -F`, and every line comes once.
TEST_F(FollowedLog, AStreamThatKeepsEndingLeavesTheLogToRounds) {
  fs::path bin = sshd.dir() / "bin";
  fs::create_directories(bin);
  test::write_file(bin / "tail", "#!/bin/sh\ncase \" $* \" in *' --follow=name '*) exit 1 ;; esac\nexec /usr/bin/tail \"$@\"\n");
  fs::permissions(bin / "tail", fs::perms::owner_all);
  use_host("bash", bin);
  test::write_file(log, "a1\n");
  follow();
  EXPECT_TRUE(shown({"a1"})) << testing::PrintToString(lines());
  append(log, "a2\n");
  EXPECT_TRUE(shown({"a1", "a2"})) << testing::PrintToString(lines());
  // by now woken by its waker
  std::this_thread::sleep_for(1s);
  append(log, "a3\n");
  auto written = std::chrono::steady_clock::now();
  EXPECT_TRUE(shown({"a1", "a2", "a3"})) << testing::PrintToString(lines());
  EXPECT_LT(std::chrono::steady_clock::now() - written, 2s);
}

// The log is moved aside and a link to a file outside the folder takes its
// name while it is followed: the file that came next is the link itself,
// never the file it leads to (which an open racing a swap back could reach),
// and the console says why it follows no more.
TEST_F(FollowedLog, ALinkThatTakesTheLogsPlaceIsNeverTheNextFile) {
  fs::path outside = home() / "outside" / "secret.log";
  test::write_file(outside, "secret\n");
  test::write_file(log, "a1\n");
  auto inode = [](const fs::path& path, bool follow) {
    struct stat at {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &at) : ::lstat(path.c_str(), &at), 0) << path;
    return std::to_string(at.st_ino);
  };
  LogFollower follower;
  Lines lines;
  std::optional<std::chrono::steady_clock::time_point> swapped;
  auto followed = follow_once(follower, lines, 200, [&](const Lines& got) {
    if (!got.empty() && !swapped) {
      fs::rename(log, log.parent_path() / "2024-01-01-1.log");
      fs::create_symlink(outside, log);
      swapped = std::chrono::steady_clock::now();
    }
    return swapped && std::chrono::steady_clock::now() - *swapped > 2500ms;
  });
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(lines, (Lines{"a1", place_taken_text("link")}));
  std::string script = follower.script(log.string(), 200);
  EXPECT_EQ(script.find(" x='" + inode(outside, true) + "'"), std::string::npos) << script.substr(0, 200);
  EXPECT_NE(script.find(" x='" + inode(log, false) + "'"), std::string::npos) << script.substr(0, 200);
}

// The log moved aside and something that is no file put in its place: the
// console says so once, in our words, and goes on with the file that comes
// there next, from its start. (A link or FIFO takes the name at once, as a
// rename over it does: a log gone for an instant is a log removed.)
TEST_F(FollowedLog, WhatTakesTheLogsPlaceIsSaidOnceAndTheNextFileFollowed) {
  fs::path outside = home() / "outside" / "secret.log";
  test::write_file(outside, "secret\n");
  struct Case {
    const char* kind;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"dir", [&](const fs::path& at) { fs::create_directory(at); }},
      {"link", [&](const fs::path& at) { fs::create_symlink(outside, at); }},
      {"other", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(log.parent_path());
    fs::create_directories(log.parent_path());
    test::write_file(log, "a1\n");
    reset();
    follow();
    ASSERT_TRUE(shown({"a1"})) << testing::PrintToString(lines());
    append(log, "a2\n");
    const fs::path aside = log.parent_path() / "2024-01-01-1.log";
    if (std::string_view(c.kind) == "dir") {
      fs::rename(log, aside);
      c.make(log);
    } else {
      fs::create_hard_link(log, aside);
      c.make(log.parent_path() / "next");
      fs::rename(log.parent_path() / "next", log);
    }
    const Lines told{"a1", "a2", place_taken_text(c.kind)};
    ASSERT_TRUE(shown(told)) << testing::PrintToString(lines());
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(lines(), told) << "said once";
    fs::remove(log);
    test::write_file(log, "b1\n");
    Lines then = told;
    then.push_back("b1");
    EXPECT_TRUE(shown(then)) << testing::PrintToString(lines());
    stop();
  }
}

// A quiet log (nothing written for a while) replaced by a folder, removed,
// or made unreadable to the account, and a log that is no file the account
// can read when following begins: the console says so once, in a sentence
// of ours, within seconds, and follows the log again once a file it can
// read is there (one made unreadable from where it stopped). The host's
// account is one of its own, for whom a mode of 000 means what it says.
TEST_F(FollowedLog, WhatBecomesOfAQuietLogIsSaidOnceAndTheLogFollowedAgain) {
  const uid_t uid = test::Sshd::free_uid();
  ASSERT_NE(uid, 0u);
  sshd.accounts = {{"ovlogs", "/bin/sh", "", "", uid}};
  sshd.start('A');
  SshHost host = sshd.host("h2");
  host.username = "ovlogs";
  conn = test::connect_as(host);
  ASSERT_TRUE(conn);
  log = sshd.dir() / "srv" / "logs" / "latest.log";
  auto owned = [&](const fs::path& path) { ASSERT_EQ(::chown(path.c_str(), uid, uid), 0) << path; };
  struct Case {
    const char* name;
    std::string kind;
    std::function<void()> take, give_back;
    Lines back;  // what the console shows once the log is back
  };
  const fs::path aside = log.parent_path() / "2024-01-01-1.log";
  const Case cases[] = {
      {"a folder in its place", "dir", [&] { fs::rename(log, aside); fs::create_directory(log); },
       [&] { fs::remove(log); test::write_file(log, "b1\n"); owned(log); }, {"b1"}},
      {"removed", "gone", [&] { fs::remove(log); }, [&] { test::write_file(log, "b1\n"); owned(log); }, {"b1"}},
      {"made unreadable", "unreadable", [&] { fs::permissions(log, fs::perms::none); append(log, "a2\n"); },
       [&] { fs::permissions(log, fs::perms(0644)); }, {"a2"}},
      {"a file of another's in its place", "unreadable",
       [&] { fs::rename(log, aside); test::write_file(log, "b1\n"); fs::permissions(log, fs::perms::owner_read); },
       [&] { owned(log); }, {"b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(log.parent_path());
    fs::create_directories(log.parent_path());
    owned(log.parent_path());
    test::write_file(log, "a1\n");
    owned(log);
    reset();
    follow();
    ASSERT_TRUE(shown({"a1"})) << testing::PrintToString(lines());
    std::this_thread::sleep_for(2s);  // quiet: the follower waits on its stream
    c.take();
    Lines told{"a1", place_taken_text(c.kind)};
    auto taken = std::chrono::steady_clock::now();
    ASSERT_TRUE(shown(told)) << testing::PrintToString(lines());
    EXPECT_LT(std::chrono::steady_clock::now() - taken, 5s) << "said within seconds";
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(lines(), told) << "said once";
    c.give_back();
    told.insert(told.end(), c.back.begin(), c.back.end());
    EXPECT_TRUE(shown(told)) << testing::PrintToString(lines());
    append(log, "c1\n");
    told.push_back("c1");
    EXPECT_TRUE(shown(told)) << testing::PrintToString(lines());
    stop();
  }

  // no log to follow when following begins: said once some seconds on, then followed once there
  fs::remove_all(log.parent_path());
  fs::create_directories(log);
  reset();
  follow();
  const Lines told{place_taken_text("dir")};
  for (auto until = std::chrono::steady_clock::now() + 20s; lines() != told && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(lines(), told);
  fs::remove(log);
  test::write_file(log, "b1\n");
  owned(log);
  EXPECT_TRUE(shown({place_taken_text("dir"), "b1"})) << testing::PrintToString(lines());
  stop();
}

class FollowedLogOn : public FollowedLog, public testing::WithParamInterface<const char*> {};

// 2,000 lines a second, the log moved aside every second with a few lines
// still going to the moved file: every line comes once, in order, to a
// follower that is bash and to one that is dash.
TEST_P(FollowedLogOn, AFastLogMovedAsideEverySecondLosesNoLine) {
  use_host(GetParam());
  const fs::path logs = log.parent_path();
  test::write_file(log, "begin\n");
  follow();
  ASSERT_TRUE(shown({"begin"}));
  int written = 0;
  {
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto began = std::chrono::steady_clock::now();
    int rotations = 0, old_lines = 0;
    while (std::chrono::steady_clock::now() - began < 8s) {
      for (int i = 0; i < 10; ++i) {
        std::string line = "line " + std::to_string(++written) + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        if (old_lines > 0 && --old_lines == 0) {
          ::close(fd);
          fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
          ASSERT_GE(fd, 0);
        }
      }
      if (std::chrono::steady_clock::now() - began > (rotations + 1) * 1s) {
        fs::rename(log, logs / ("2024-01-01-" + std::to_string(++rotations) + ".log"));
        old_lines = 5;
      }
      std::this_thread::sleep_for(5ms);
    }
    ::close(fd);
  }
  Lines wanted{"begin"};
  for (int i = 1; i <= written; ++i) wanted.push_back("line " + std::to_string(i));
  bool all = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !all && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms))
    all = lines().size() >= wanted.size();
  std::this_thread::sleep_for(500ms);
  Lines got = lines();
  size_t differ = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end()).first - got.begin();
  ASSERT_EQ(got.size(), wanted.size()) << "first differing line " << differ << ": "
                                       << (differ < got.size() ? got[differ] : "(none)") << " / "
                                       << (differ < wanted.size() ? wanted[differ] : "(none)");
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], wanted[i]) << "at " << i;
  std::printf("%d lines, %zu followed\n", written, got.size());
}

INSTANTIATE_TEST_SUITE_P(Shells, FollowedLogOn, testing::Values("bash", "dash"));

// A host with bash, one whose sh is dash and no bash, and one whose tools
// are BusyBox's alone (its ash as sh, its tail, and a stat that tells whole
// seconds only) follow alike: what comes, across a rotation, and a log moved
// aside earlier in the same second as the one followed is not taken for the
// file that came after it.
TEST_F(FollowedLog, ALogIsFollowedAlikeWithTheToolsOfGnuAndOfBusyBox) {
  const fs::path logs = log.parent_path();
  auto set_time = [](const fs::path& file, time_t secs, long nanos) {
    const timespec times[2] = {{secs, nanos}, {secs, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  };
  for (const char* tools : {"bash", "dash", "busybox"}) {
    SCOPED_TRACE(tools);
    use_host(tools);
    fs::remove_all(logs);
    fs::create_directories(logs);

    // an older log moved aside in the same second as the log was last written
    time_t second = ::time(nullptr) - 100;
    test::write_file(logs / "2024-01-01-1.log", "o1\n");
    test::write_file(log, "a1\n");
    set_time(logs / "2024-01-01-1.log", second, 100'000'000);
    set_time(log, second, 600'000'000);
    LogFollower once;
    Lines read;
    ASSERT_TRUE(follow_once(once, read, 200, [](const Lines& got) { return !got.empty(); }));
    fs::rename(log, logs / "2024-01-01-2.log");
    set_time(logs / "2024-01-01-2.log", second, 600'000'000);
    test::write_file(log, "b1\n");
    ASSERT_TRUE(follow_once(once, read, 200, [](const Lines& got) { return got.size() >= 2; }));
    EXPECT_EQ(read, (Lines{"a1", "b1"}));

    // lines as they come, and a rotation while followed
    fs::remove_all(logs);
    fs::create_directories(logs);
    test::write_file(log, "c1\n");
    reset();
    follow();
    ASSERT_TRUE(shown({"c1"})) << testing::PrintToString(lines());
    append(log, "c2\n");
    ASSERT_TRUE(shown({"c1", "c2"})) << testing::PrintToString(lines());
    fs::rename(log, logs / "2024-01-01-3.log");
    append(logs / "2024-01-01-3.log", "c3\n");
    test::write_file(log, "d1\n");
    EXPECT_TRUE(shown({"c1", "c2", "c3", "d1"})) << testing::PrintToString(lines());
    append(log, "d2\n");
    EXPECT_TRUE(shown({"c1", "c2", "c3", "d1", "d2"})) << testing::PrintToString(lines());
    stop();
  }
}

// The follower becomes bash where the host has it, on an account whose
// login shell is dash: bash, which would read the account's ~/.bashrc when
// it finds itself started over SSH, and the file BASH_ENV names, reads
// neither (one that talks, waits for a line or becomes another program).
TEST_F(FollowedLog, AFollowerThatBecomesBashRunsNoStartUpFileOfTheAccount) {
  const std::string account = "ovdash";
  const fs::path home = sshd.home_of(account);
  sshd.accounts = {{account, "/bin/dash", "", "BASH_ENV=" + (home / "env.sh").string()}};
  sshd.start('A');
  for (const char* file : {".bashrc", "env.sh"})
    test::write_file(home / file, "echo from " + std::string(file) + "; read -r x; exec sleep 600\n");
  SshHost host = sshd.host("h2");
  host.username = account;
  conn = test::connect_as(host, std::nullopt);
  ASSERT_TRUE(conn);
  test::write_file(log, "a1\n");
  LogFollower follower;
  Lines lines;
  std::set<std::string> readers;  // the programs that hold the log, as the follower reads it
  ASSERT_TRUE(follow_once(follower, lines, 200, [&](const Lines& got) {
    for (pid_t pid : test::processes_below(sshd.pid())) {
      std::error_code failed;
      for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", failed))
        if (fs::read_symlink(fd.path(), failed) == log)
          readers.insert(test::read_file(fs::path("/proc") / std::to_string(pid) / "comm"));
    }
    return !got.empty();
  }));
  EXPECT_TRUE(readers.contains("bash\n")) << testing::PrintToString(readers);
  append(log, "a2\n");
  ASSERT_TRUE(follow_once(follower, lines, 200, [](const Lines& got) { return got.size() >= 2; }));
  EXPECT_EQ(lines, (Lines{"a1", "a2"}));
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
