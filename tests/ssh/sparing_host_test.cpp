// Hosts that allow few sessions on one login, links that go silent, and
// hosts that take the login but run nothing: every call still ends, in turn,
// with one of our own sentences.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <numeric>
#include <sstream>
#include <regex>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "console/console_log.hpp"
#include "core/settings_store.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/log_follow.hpp"
#include "ssh/numbered_log.hpp"
#include "ssh/server_fixture.hpp"
#include "ssh/sftp.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::read_file;
using test::write_file;
using test::NumberedLog;
using test::expect_every_number_once;

// A server "There" in `srv` on host h1, whose sshd starts with `first_lines`.
class SparingHost : public test::RemoteServerTest {
 protected:
  void start_host(const std::string& first_lines, bool sftp = true) {
    sshd.first_lines = first_lines;
    sshd.sftp = sftp;
    sshd.start('A');
    forget_ssh_connection("h1");
    if (registered_) return;
    ServerInstance ssh;
    ssh.id = id, ssh.name = "There", ssh.path = srv.string(), ssh.remoteHost = "h1";
    ASSERT_TRUE(test::add_instances({ssh}));
    registered_ = true;
  }
  bool registered_ = false;

  std::string call(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    args["id"] = id;
    auto reply = window_invoke(app, command, args);
    return reply ? *reply : "error: " + reply.error();
  }

  std::vector<std::string> console_lines() {
    std::vector<std::string> out;
    for (const ServerLogEvent& e : console::get_console_logs(app, id)) out.push_back(e.line);
    return out;
  }
  bool console_holds(const std::string& text, std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // A process the watcher takes for the server's JVM, running in its folder
  // outside any session, the watcher started, and room in the console for
  // every line of a long test.
  void run_server() {
    fs::path java = sshd.dir() / "jdk" / "bin" / "java";
    fs::create_directories(java.parent_path());
    fs::copy_file("/bin/sleep", java, fs::copy_options::overwrite_existing);
    server_.emplace(srv, std::vector<std::string>{java.string(), "300"});
    ASSERT_EQ(server_->spawn_error(), "");
    auto list = load_instances();
    ASSERT_TRUE(list);
    ServerInstance* there = find_in(*list, id);
    ASSERT_TRUE(there);
    there->core = "Paper", there->version = "1.21.1";  // nothing to look at again
    ASSERT_TRUE(save_instances(*list));
    AppSettings settings = load_app_settings().value();
    settings.consoleLineLimit = 100000;
    ASSERT_TRUE(save_app_settings(settings));
    start_ssh_watcher(app);
  }
  std::optional<test::ServerRun> server_;

  // Ends the writer: its last line reaches the console, and every line before it once, in order.
  void expect_whole_log(NumberedLog& writer) {
    int last = writer.stop();
    char name[32];
    std::snprintf(name, sizeof name, "Line %05d", last);
    ASSERT_TRUE(console_holds(name, 30s)) << console_lines().back() << " of " << last;
    expect_every_number_once(console_lines(), last);
  }
};

// A server already running when the app finds it, writing 2,000 lines a
// second, on a host whose logins are slow to start (a .bashrc that sleeps):
// its console begins where the log was when the server was found, with the
// lines before it, and every line written since comes once, in order, where
// a console that began at the last lines of the log as its follower started
// lost the lines written in between.
TEST_F(SparingHost, AConsoleJoiningARunningServerMissesNoLineWrittenAfterItWasFound) {
  start_host("");
  write_file(sshd.home() / ".bashrc", "sleep 1\n");
  NumberedLog writer(srv / "logs" / "latest.log", 20, 10ms);
  std::this_thread::sleep_for(500ms);
  run_server();
  int found_by = -1;
  for (auto until = std::chrono::steady_clock::now() + 30s; found_by < 0 && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    if (app.remote().running.with([&](auto& running) { return running.contains(id); })) found_by = writer.written();
  ASSERT_GE(found_by, 0) << "the watcher found the server";
  ASSERT_TRUE(console_holds("]: Line ", 30s));
  std::this_thread::sleep_for(2s);
  expect_whole_log(writer);
  std::vector<std::string> shown = console_lines();
  auto first = std::find_if(shown.begin(), shown.end(), [](const std::string& line) { return line.find("]: Line ") != std::string::npos; });
  ASSERT_NE(first, shown.end());
  int begins_at = std::stoi(first->substr(first->find("]: Line ") + 8));
  EXPECT_LE(begins_at, found_by) << "the console began before the line written when the server was found";
}

// An error of ours: Korean, with a reason after every colon, and none of the
// SSH library's English.
void expect_our_sentence(const std::string& reply) {
  SCOPED_TRACE(reply);
  ASSERT_TRUE(reply.starts_with("error: "));
  EXPECT_TRUE(std::regex_search(reply, std::regex("[가-힣]")));
  EXPECT_FALSE(reply.ends_with(": ") || reply.ends_with(":"));
  for (const char* english : {"connection has ended", "Connection lost", "Socket error", "Timeout", "Channel"})
    EXPECT_EQ(reply.find(english), std::string::npos) << english;
}

TEST(CommandFailures, AlwaysGiveAReason) {
  struct Row {
    CommandOutput output;
    std::string error;
  };
  const Row rows[] = {
      {{"", "", -1}, "SSH 서버에서 명령이 실패했어요(-1): 명령이 종료 상태를 남기지 않고 끝났어요. SSH 서버가 명령을 실행하지 않고 "
                     "채널을 닫았을 수 있어요."},
      {{" \n", "", 2}, "SSH 서버에서 명령이 실패했어요(2): 명령이 아무 메시지도 남기지 않았어요."},
      {{"out", " err\n", 1}, "SSH 서버에서 명령이 실패했어요(1): err"},
  };
  for (const Row& row : rows) EXPECT_EQ(check_ssh_output(row.output).error(), row.error);
}

// The log followers on the host for `log`, judged by what they hold: the
// processes that have it open for reading, but not those below one that does
// (the follower's shell, not its stat, dd or the tail that wakes it).
size_t followers_of(const fs::path& log) {
  auto parent_of = [](const std::string& pid) {
    std::istringstream stat(read_file(fs::path("/proc") / pid / "stat"));
    std::string self, name, state, parent;
    stat >> self >> name >> state >> parent;
    return parent;
  };
  auto reads_log = [&](const fs::path& process) {
    std::error_code failed;
    for (const auto& fd : fs::directory_iterator(process / "fd", failed)) {
      if (fs::read_symlink(fd.path(), failed) != log) continue;
      std::string info = read_file(process / "fdinfo" / fd.path().filename());
      size_t at = info.find("flags:");
      if (at != std::string::npos && (std::stoul(info.substr(at + 6), nullptr, 8) & O_ACCMODE) == O_RDONLY) return true;
    }
    return false;
  };
  std::set<std::string> holders;
  std::error_code failed;
  for (const auto& process : fs::directory_iterator("/proc", failed)) {
    std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") == std::string::npos && reads_log(process.path())) holders.insert(pid);
  }
  return std::ranges::count_if(holders, [&](std::string pid) {
    for (int depth = 0; depth < 64 && pid != "0" && pid != "1"; ++depth)
      if (holders.contains(pid = parent_of(pid))) return false;
    return true;
  });
}

class FewSessions : public SparingHost, public testing::WithParamInterface<int> {
 protected:
  // Saves, new folders, reads and copies out, five of each at once; every
  // one lands.
  void twenty_mixed_calls_succeed() {
    write_file(srv / "server.properties", "motd=hi\n");
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 4096);
    write_file(srv / "big.bin", big);
    fs::create_directories(home() / "out");

    std::vector<std::pair<std::string, nlohmann::json>> calls;
    for (int i = 0; i < 5; ++i) {
      std::string n = std::to_string(i);
      calls.push_back({"save_editable_file", {{"path", "s" + n + ".txt"}, {"content", "saved " + n}}});
      calls.push_back({"create_server_folder", {{"path", ""}, {"name", "d" + n}}});
      calls.push_back({"read_editable_file", {{"path", "server.properties"}}});
      calls.push_back({"copy_server_file_out", {{"path", "big.bin"}, {"to", (home() / "out" / ("c" + n)).string()}}});
    }
    auto began = std::chrono::steady_clock::now();
    std::vector<std::future<std::string>> replies;
    for (const auto& [command, args] : calls)
      replies.push_back(std::async(std::launch::async, [&, command, args] { return call(command, args); }));
    for (size_t i = 0; i < calls.size(); ++i) {
      ASSERT_EQ(replies[i].wait_for(90s), std::future_status::ready) << calls[i].first;
      std::string reply = replies[i].get();
      EXPECT_FALSE(reply.starts_with("error: ")) << calls[i].first << " " << calls[i].second.dump() << ": " << reply;
    }
    std::printf("20 calls on MaxSessions %d took %lld ms\n", GetParam(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - began)
                                           .count()));
    for (int i = 0; i < 5; ++i) {
      std::string n = std::to_string(i);
      EXPECT_EQ(read_file(srv / ("s" + n + ".txt")), "saved " + n);
      EXPECT_TRUE(fs::is_directory(srv / ("d" + n)));
      EXPECT_EQ(read_file(home() / "out" / ("c" + n)), big);
    }
    for (const auto& entry : fs::directory_iterator(srv))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".uploading")) << entry.path();
  }

};

TEST_P(FewSessions, TwentyMixedCallsAtOnceAllSucceedInTurn) {
  start_host("MaxSessions " + std::to_string(GetParam()) + "\n");
  twenty_mixed_calls_succeed();
  EXPECT_EQ(sshd.logins(), 1u);
}

// The console's stream of a running server is on a login of its own, so the
// calls never wait for its channel and it never gives its channel up.
TEST_P(FewSessions, ARunningServersConsoleShowsEveryLineOnceWhileTwentyCallsRun) {
  start_host("MaxSessions " + std::to_string(GetParam()) + "\n");
  fs::path java = sshd.dir() / "jdk" / "bin" / "java";  // a JVM's program name, as the watcher looks for
  fs::create_directories(java.parent_path());
  fs::copy_file(test::fake_java_path(), java, fs::copy_options::overwrite_existing);
  constexpr int kLines = 400;
  std::string scenario = "lifetime 60\nboot\ndone\n";
  char name[32];
  for (int i = 1; i <= kLines; ++i) {
    std::snprintf(name, sizeof name, "Line %04d", i);
    scenario += "info " + std::string(name) + "\nsleep 15\n";
  }
  write_file(srv / "fake-scenario.txt", scenario);
  {
    auto list = load_instances();
    ASSERT_TRUE(list);
    ServerInstance* there = find_in(*list, id);
    ASSERT_TRUE(there);
    there->core = "Paper", there->version = "1.21.1", there->maxMemoryMib = 256, there->javaPath = java.string();
    ASSERT_TRUE(save_instances(*list));
  }
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(console_holds("Line 0001", 20s));

  twenty_mixed_calls_succeed();

  std::snprintf(name, sizeof name, "Line %04d", kLines);
  ASSERT_TRUE(console_holds(name, 30s));
  std::vector<std::string> shown = console_lines();
  std::vector<int> numbers;
  std::set<std::string> seen;
  for (const std::string& line : shown) {
    EXPECT_TRUE(seen.insert(line).second) << "shown twice: " << line;
    if (size_t at = line.find("]: Line "); at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + 8)));
  }
  std::vector<int> expected(kLines);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(std::ranges::count_if(shown, [](const std::string& l) { return l.find("Done (") != std::string::npos; }), 1);
  EXPECT_EQ(sshd.logins(), 2u) << "one login for the calls, one for the console";
  // one follower follows the log, the one that began
  auto followers = [&] { return followers_of(srv / "logs" / "latest.log"); };
  bool one = false;
  for (auto until = std::chrono::steady_clock::now() + 10s; !one && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms))
    one = followers() == 1;
  EXPECT_TRUE(one) << followers();
}

// A log moved aside twice while twenty calls run: the old file is read to its
// last line, the new one from its first.
TEST_P(FewSessions, AConsoleFollowsALogMovedAsideWhileTwentyCallsRun) {
  start_host("MaxSessions " + std::to_string(GetParam()) + "\n");
  fs::path logs = srv / "logs";
  NumberedLog writer(logs / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  std::jthread rotations([&] {
    std::this_thread::sleep_for(300ms);
    writer.move_aside(logs / "2024-01-01-1.log");
    std::this_thread::sleep_for(700ms);
    writer.move_aside(logs / "2024-01-01-2.log");
  });
  twenty_mixed_calls_succeed();
  rotations.join();
  std::this_thread::sleep_for(1s);
  expect_whole_log(writer);
  EXPECT_EQ(sshd.logins(), 2u) << "one login for the calls, one for the console";
}

INSTANTIATE_TEST_SUITE_P(MaxSessions, FewSessions, testing::Values(1, 2));

// A host that refuses every session (its own count: none of ours is open)
// says so within the call's limit; once it allows one, the call runs.
TEST_F(SparingHost, AChannelTheHostKeepsRefusingSaysItAllowsNoMoreSessions) {
  start_host("MaxSessions 0\n");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 2s;
  struct Row {
    const char* what;
    std::function<std::string()> attempt;
  };
  const Row rows[] = {
      {"command", [&] { auto out = ssh_exec(**conn, "echo hi", 2); return out ? out->out : out.error(); }},
      {"sftp session", [&] { auto sftp = ssh_open_sftp(**conn); return sftp ? std::string("opened") : sftp.error(); }},
  };
  for (const Row& row : rows) {
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(row.attempt(), std::string(kNoMoreSessions)) << row.what;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 15s) << row.what;
  }
  start_host("MaxSessions 1\n");
  auto again = ssh_connect("h1");
  ASSERT_TRUE(again) << again.error();
  auto after = ssh_exec(**again, "echo after", 10);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->out, "after\n");
}

// On a host of one session, a session whose start was agreed while its
// caller's thread did not run (a busy machine) and that gave its channel to
// the next opening meanwhile is still its caller's, not a host that never
// answered: the caller takes it when it wakes, and its requests open a
// channel again in turn.
TEST_F(SparingHost, ASessionThatGaveWayBeforeItsCallerWokeIsStillOpened) {
  // the host's SFTP starts half a second after its channel opens, so the
  // caller is asleep when the start is agreed
  fs::path slow = sshd.dir() / "slow-sftp";
  write_file(slow, "#!/bin/sh\nsleep 0.5\nexec /usr/lib/openssh/sftp-server\n");
  fs::permissions(slow, fs::perms::owner_all);
  sshd.sftp_command = slow.string();
  start_host("MaxSessions 1\n");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 4s;
  // the caller's thread sleeps in a signal handler for 1.5 s
  const int nap = SIGRTMIN + 5;
  struct sigaction asleep {}, before{};
  asleep.sa_handler = [](int) {
    timespec span{1, 500'000'000};
    while (::nanosleep(&span, &span) != 0) {
    }
  };
  ASSERT_EQ(::sigaction(nap, &asleep, &before), 0);
  struct Restore {
    int signal;
    struct sigaction action;
    ~Restore() { ::sigaction(signal, &action, nullptr); }
  } restore{nap, before};

  auto open_and_look = [&] {
    auto sftp = ssh_open_sftp(**conn);
    if (!sftp) return sftp.error();
    auto attributes = (*sftp)->stat(srv.string());
    return attributes ? std::string("looked") : attributes.error();
  };
  std::promise<pthread_t> caller;
  auto first = std::async(std::launch::async, [&] {
    caller.set_value(::pthread_self());
    return open_and_look();
  });
  pthread_t thread = caller.get_future().get();
  std::this_thread::sleep_for(200ms);  // its opening is under way
  ASSERT_EQ(::pthread_kill(thread, nap), 0);
  std::this_thread::sleep_for(800ms);  // its start agreed, its caller still asleep
  auto second = std::async(std::launch::async, open_and_look);
  EXPECT_EQ(first.get(), "looked");
  EXPECT_EQ(second.get(), "looked");
  EXPECT_EQ(sshd.logins(), 1u);
}

// The host's one session held by a command of ours for three times the
// limits: what queues behind it waits its turn, its limit measuring the
// host's answer alone; only a wait in line past its own bound fails, and says
// that it waited for the app's own work, not that the host failed to answer.
TEST_F(SparingHost, CallsQueuedBehindTheOnlySessionWaitTheirTurnPastTheirLimit) {
  start_host("MaxSessions 1\n");
  write_file(srv / "server.properties", "motd=hi\n");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 1s;  // the sessions start with this limit
  const fs::path running = sshd.home() / "holder.running";
  auto hold = [&] {
    fs::remove(running);
    auto holder = std::async(std::launch::async, [&] {
      return ssh_exec(**conn, "touch " + shell_quote(running.string()) + "; sleep 3; echo done", 20);
    });
    for (auto until = std::chrono::steady_clock::now() + 20s; !fs::exists(running) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(running)) << "the holder runs on the host";
    return holder;
  };
  struct Row {
    const char* what;
    std::function<std::string()> attempt;
    std::string expected;
  };
  const Row rows[] = {
      {"command", [&] { auto out = ssh_exec(**conn, "echo hi", 1); return out ? out->out : out.error(); }, "hi\n"},
      {"own sftp session", [&] {
         auto sftp = ssh_open_sftp(**conn);
         if (!sftp) return sftp.error();
         auto real = (*sftp)->realpath(srv.string());
         return real ? std::string("resolved") : real.error();
       }, "resolved"},
      {"read", [&] { return call("read_editable_file", {{"path", "server.properties"}}); }, R"("motd=hi\n")"},
      {"save", [&] { return call("save_editable_file", {{"path", "s.txt"}, {"content", "saved"}}); }, "null"},
  };
  {
    auto holder = hold();
    auto began = std::chrono::steady_clock::now();
    std::vector<std::future<std::string>> replies;
    for (const Row& row : rows) replies.push_back(std::async(std::launch::async, row.attempt));
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(replies[i].get(), rows[i].expected) << rows[i].what;
    auto held = holder.get();
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(held->out, "done\n");
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms) << "they waited for the holder";
    EXPECT_EQ(read_file(srv / "s.txt"), "saved");
  }

  // a wait in line past its bound fails, and says it was the app's own line
  (*conn)->line_wait_limit = 1s;
  {
    auto holder = hold();
    const std::string waited = waited_in_line_text(1s);
    auto out = ssh_exec(**conn, "echo hi", 20);
    EXPECT_EQ(out ? out->out : out.error(), waited);
    auto sftp = ssh_open_sftp(**conn);
    EXPECT_EQ(sftp ? std::string("opened") : sftp.error(), waited);
    auto held = holder.get();
    ASSERT_TRUE(held) << held.error();
  }
  (*conn)->line_wait_limit = kLineWaitLimit;
  // the link was never taken for a silent one: the same login serves on
  auto after = ssh_exec(**conn, "echo after", 10);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->out, "after\n");
  EXPECT_EQ(sshd.logins(), 1u);
}

// Requests queued on one session behind others of ours that the host takes
// its time over (opens of FIFOs, each held a while but less than the limit),
// while a console follows its log: each request's limit measures the host's
// answer to it, counted from the host's last answer on the session, so the
// last in the queue waits past its limit and still succeeds; its wait
// behind the others has the bound of a wait in line, and says so.
TEST_F(SparingHost, RequestsQueuedBehindOursOnOneSessionWaitPastTheirLimit) {
  start_host("");
  NumberedLog writer(srv / "logs" / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 1s;
  constexpr int kFifos = 4;
  // Four opens of FIFOs and a realpath asked on one new session, in that
  // order; the host's one SFTP server waits in each open until its FIFO has
  // a writer, and one is let go every 600 ms. What each call said.
  int round = 0;
  auto queue_behind_fifos = [&] {
    ssh_drop_session(**conn);  // the next session starts with the connection's limits
    auto sftp = ssh_session(**conn);
    EXPECT_TRUE(sftp) << sftp.error();
    if (!sftp) return std::vector<std::string>();
    std::vector<fs::path> fifos;
    for (int i = 0; i < kFifos; ++i) {
      fifos.push_back(srv / ("f" + std::to_string(round) + std::to_string(i)));
      EXPECT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
    }
    ++round;
    std::vector<std::future<std::string>> replies;
    for (const fs::path& fifo : fifos) {
      replies.push_back(std::async(std::launch::async, [&, fifo] {
        auto file = (*sftp)->open_read(fifo.string());
        return file ? std::string("opened") : file.error();
      }));
      std::this_thread::sleep_for(20ms);
    }
    replies.push_back(std::async(std::launch::async, [&] {
      auto real = (*sftp)->realpath(srv.string());
      return real ? std::string("resolved") : real.error();
    }));
    // the FIFO the server waits on has a reader (an opened one keeps its
    // reader: it is not asked again)
    std::vector<int> writers(fifos.size(), -1);
    auto released = [&] { return std::ranges::count_if(writers, [](int fd) { return fd >= 0; }); };
    auto answered = [&] { return replies.back().wait_for(0s) == std::future_status::ready; };
    for (auto until = std::chrono::steady_clock::now() + 30s;
         released() < kFifos && !answered() && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(600ms);
      for (size_t i = 0; i < fifos.size(); ++i)
        if (writers[i] < 0 && (writers[i] = ::open(fifos[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0) break;
    }
    std::vector<std::string> said;
    for (auto& reply : replies) said.push_back(reply.get());
    // a server still waiting in an open, its session dropped, ends too
    for (size_t i = 0; i < fifos.size(); ++i)
      if (writers[i] < 0) writers[i] = ::open(fifos[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    for (int fd : writers)
      if (fd >= 0) ::close(fd);
    return said;
  };

  // each waits past its limit behind the others, the host answering each step within it
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(queue_behind_fifos(), (std::vector<std::string>{"opened", "opened", "opened", "opened", "resolved"}));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 2s) << "the last waited behind every open";

  // the wait behind the session's other requests has the line's bound, and says so
  (*conn)->line_wait_limit = 1s;
  std::vector<std::string> said = queue_behind_fifos();
  (*conn)->line_wait_limit = kLineWaitLimit;
  ASSERT_EQ(said.size(), kFifos + 1u);
  EXPECT_EQ(said[0], "opened");
  EXPECT_EQ(said[3], waited_in_line_text(1s));
  EXPECT_EQ(said[4], waited_in_line_text(1s));

  expect_whole_log(writer);
  EXPECT_EQ(sshd.logins(), 2u) << "one login for the calls, one for the console";
}

// The host still counts a session of ours whose channel we closed, its
// program running on, and refuses the next channels while none of ours is
// open. Only the first opening in line waits on the host's answer; the one
// behind it waits in the app's own line, so once the first gave up (the host
// allows no more sessions) and the host let the old session go, the second
// runs within its own limit.
TEST_F(SparingHost, OnlyTheFirstOpeningInLineSpendsItsLimitOnTheHostsRefusals) {
  start_host("MaxSessions 1\n");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  const fs::path pid_file = sshd.home() / "lingerer.pid";
  auto lingered = ssh_exec(**conn, "echo $$ > " + shell_quote(pid_file.string()) + "; exec sleep 300", 1);
  EXPECT_EQ(lingered ? lingered->out : lingered.error(), no_answer_text(1));
  std::string pid;
  for (auto until = std::chrono::steady_clock::now() + 20s; pid.empty() && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    pid = trim(read_file(pid_file));
  ASSERT_FALSE(pid.empty());
  struct Lingerer {
    pid_t pid;
    ~Lingerer() { ::kill(pid, SIGKILL); }
  } lingerer{static_cast<pid_t>(std::stol(pid))};

  std::vector<std::future<std::string>> replies;
  for (const char* word : {"one", "two"})
    replies.push_back(std::async(std::launch::async, [&, word] {
      auto out = ssh_exec(**conn, std::string("echo ") + word, 3);
      return out ? out->out : out.error();
    }));
  // the first in line gives up on the refusals, then the host lets the old session go
  auto first_done = [&] {
    return std::ranges::any_of(replies, [](auto& reply) { return reply.wait_for(0s) == std::future_status::ready; });
  };
  for (auto until = std::chrono::steady_clock::now() + 30s; !first_done() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(first_done());
  ::kill(lingerer.pid, SIGKILL);
  std::vector<std::string> said;
  for (auto& reply : replies) said.push_back(reply.get());
  const std::string no_more(kNoMoreSessions);
  EXPECT_TRUE(said == (std::vector<std::string>{"one\n", no_more}) || said == (std::vector<std::string>{no_more, "two\n"}))
      << said[0] << " | " << said[1];
  EXPECT_EQ(sshd.logins(), 1u);
}

// Stops every login of the daemon as a link gone silent does (no FIN, no
// RST: the kernel still takes the bytes), and ends them at the end.
class SilentLogins {
 public:
  explicit SilentLogins(pid_t daemon) : stopped_(test::processes_below(daemon)) {
    for (pid_t pid : stopped_) ::kill(pid, SIGSTOP);
  }
  ~SilentLogins() {
    for (pid_t pid : stopped_) ::kill(pid, SIGKILL);
  }
  size_t count() const { return stopped_.size(); }

 private:
  std::vector<pid_t> stopped_;
};

TEST_F(SparingHost, ASilentLinkIsDroppedSoonAndTheNextCallLogsInAgain) {
  start_host("");
  write_file(srv / "server.properties", "motd=hi\n");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 3s;  // the shared session starts with this limit
  ASSERT_EQ(call("read_editable_file", {{"path", "server.properties"}}), R"("motd=hi\n")");
  conn->reset();
  SilentLogins silent(sshd.pid());
  ASSERT_GE(silent.count(), 2u);

  using Clock = std::chrono::steady_clock;
  auto began = Clock::now();
  // a call that needs a channel of its own meanwhile, with a limit of 30 s
  auto beside = std::async(std::launch::async, [&] {
    std::string reply = call("create_server_folder", {{"path", ""}, {"name", "d"}});
    return std::pair(reply, Clock::now() - began);
  });
  std::string first = call("read_editable_file", {{"path", "server.properties"}});
  auto failed_at = Clock::now();
  expect_our_sentence(first);
  EXPECT_EQ(first, "error: " + (srv / "server.properties").string() + "을(를) 열 수 없어요: SSH 서버가 3초 안에 답하지 않았어요.");

  std::string next = call("read_editable_file", {{"path", "server.properties"}});
  auto answered_in = Clock::now() - failed_at;
  EXPECT_EQ(next, R"("motd=hi\n")");
  EXPECT_LT(answered_in, 15s);
  EXPECT_EQ(sshd.logins(), 2u) << "the next call logs in again";

  ASSERT_EQ(beside.wait_for(1s), std::future_status::ready) << "the dropped connection fails what waits on it";
  auto [reply, took] = beside.get();
  expect_our_sentence(reply);
  EXPECT_EQ(reply, "error: SSH 채널을 열 수 없어요: SSH 연결이 끊겼어요.");
  EXPECT_LT(took, 20s);
  std::printf("first failure after %lld ms, next answer %lld ms later, the call beside ended after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(failed_at - began).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answered_in).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// The link under a running server's console goes silent for good: the
// console gives it up within the request limit and a proof, and goes on on
// a new login from the byte it had read.
TEST_F(SparingHost, AConsoleWhoseLinkGoesSilentGoesOnFromWhereItStopped) {
  start_host("");
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  (*conn)->sftp_request_limit = 3s;
  conn->reset();
  NumberedLog writer(srv / "logs" / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  std::this_thread::sleep_for(500ms);

  using Clock = std::chrono::steady_clock;
  std::optional<SilentLogins> silent(std::in_place, sshd.pid());
  ASSERT_GE(silent->count(), 2u);
  auto stopped_at = Clock::now();
  size_t before = console_lines().size();
  // lines written since the link went silent reach the console again
  bool again = false;
  while (!again && Clock::now() - stopped_at < 40s) {
    std::this_thread::sleep_for(100ms);
    again = console_lines().size() > before + 100;
  }
  ASSERT_TRUE(again);
  auto took = Clock::now() - stopped_at;
  std::printf("the console went on %lld ms after its link went silent\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // 3 s of silence, a 5 s proof, a watcher's pass and a login, on a loaded machine
  EXPECT_LT(took, 25s);
  std::this_thread::sleep_for(1s);
  expect_whole_log(writer);
  silent.reset();
}

// logrotate's copytruncate on a host that allows one session: once while the
// console follows, and once while a command holds the session and lines
// wait unread. What the log held past the console's place is read from the
// copy, then the cut log from its start.
TEST_F(SparingHost, AConsoleFollowsALogCutAfterItWasCopied) {
  start_host("MaxSessions 1\n");
  NumberedLog writer(srv / "logs" / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  std::this_thread::sleep_for(700ms);
  writer.copy_truncate();
  std::this_thread::sleep_for(1500ms);
  auto conn = ssh_connect("h1");
  ASSERT_TRUE(conn) << conn.error();
  auto holder = std::async(std::launch::async, [&] { return ssh_exec(**conn, "sleep 3", 20); });
  std::this_thread::sleep_for(1500ms);
  writer.copy_truncate();
  auto held = holder.get();
  ASSERT_TRUE(held) << held.error();
  std::this_thread::sleep_for(1s);
  expect_whole_log(writer);
}

// The link under a running server's console is cut (its session's sshd
// processes killed), and then the host is gone for a while, during which the
// server starts again and packs its old log away: every line reaches the
// console once, in order, up to the one line of ours that says where some
// could not be read.
TEST_F(SparingHost, AConsoleWhoseLinkIsCutAndWhoseHostIsGoneSaysOnceWhereLinesAreMissing) {
  start_host("");
  fs::path logs = srv / "logs";
  NumberedLog writer(logs / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  std::this_thread::sleep_for(500ms);
  for (pid_t pid : test::processes_below(sshd.pid())) ::kill(pid, SIGKILL);
  std::this_thread::sleep_for(3s);
  size_t before = console_lines().size();
  std::vector<pid_t> logins = test::processes_below(sshd.pid());
  sshd.stop();
  for (pid_t pid : logins) ::kill(pid, SIGKILL);
  std::this_thread::sleep_for(2s);
  writer.move_aside(logs / "2024-01-01-1.log");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(test::run_program({"gzip", (logs / "2024-01-01-1.log").string()}).status.success());
  std::this_thread::sleep_for(1s);
  sshd.start('A');
  bool told = false;
  for (auto until = std::chrono::steady_clock::now() + 40s; !told && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    for (const std::string& line : console_lines()) told = told || line == kLogPartGone;
  }
  ASSERT_TRUE(told) << console_lines().size() << " lines, " << before << " before";
  int last = writer.stop();
  char name[32];
  std::snprintf(name, sizeof name, "Line %05d", last);
  ASSERT_TRUE(console_holds(name, 30s));
  std::vector<std::string> shown = console_lines();
  std::vector<int> numbers;
  size_t gaps = 0;
  for (const std::string& line : shown) {
    if (line == kLogPartGone) {
      ++gaps;
      numbers.push_back(-1);
    }
    if (size_t at = line.find("]: Line "); at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + 8)));
  }
  EXPECT_EQ(gaps, 1u);
  for (size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] != -1 && numbers[i - 1] != -1) { EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "at " << i; }
  EXPECT_EQ(numbers.back(), last);
}

// A program of the host's own in place of `tool`, ahead of the usual ones on
// the logins' PATH; every call is noted in `tool`.calls beside it.
fs::path shadow_tool(const test::Sshd& sshd, const std::string& tool, const std::string& refused_options) {
  fs::path bin = sshd.dir() / "bin";
  fs::path calls = bin / (tool + ".calls");
  write_file(bin / tool, "#!/bin/sh\necho called >>'" + calls.string() + "'\n"
                         "for a; do case $a in " + refused_options + ") echo \"" + tool +
                         ": unrecognized option '$a'\" >&2; exit 1 ;; esac; done\n"
                         "exec /usr/bin/" + tool + " \"$@\"\n");
  fs::permissions(bin / tool, fs::perms::owner_all);
  return calls;
}

// BusyBox's tail has no --pid: the console needs none.
TEST_F(SparingHost, AHostWhoseTailHasNoPidOptionShowsTheConsole) {
  shadow_tool(sshd, "tail", "--pid*");
  sshd.login_path = (sshd.dir() / "bin").string() + ":/usr/bin:/bin";
  start_host("");
  NumberedLog writer(srv / "logs" / "latest.log");
  run_server();
  ASSERT_TRUE(console_holds("]: Line ", 20s));
  std::this_thread::sleep_for(500ms);
  expect_whole_log(writer);
}

// A host whose stat takes no -c (the BSD one): the console says so once and
// does not try again at every turn.
TEST_F(SparingHost, AHostWithoutWhatFollowingNeedsSaysSoOnceInTheConsole) {
  fs::path calls = shadow_tool(sshd, "stat", "-c*|--format*|--printf*");
  sshd.login_path = (sshd.dir() / "bin").string() + ":/usr/bin:/bin";
  start_host("");
  NumberedLog writer(srv / "logs" / "latest.log");
  run_server();
  const std::string said = cannot_follow_text("stat -c");
  ASSERT_TRUE(console_holds(said, 20s));
  std::this_thread::sleep_for(4s);
  std::vector<std::string> shown = console_lines();
  EXPECT_EQ(shown, std::vector<std::string>{said});
  EXPECT_EQ(split_lines(read_file(calls)).size(), 1u) << "one look at the host, not one every half second";
}

// A host that takes the login and then ends every command at once, with no
// exit status or with a plain 0.
struct Idle {
  const char* force_command;
  bool ends_without_status;
};
class IdleHost : public SparingHost, public testing::WithParamInterface<Idle> {};

TEST_P(IdleHost, FailsTheTestAndRegistersNothing) {
  start_host(std::string("ForceCommand ") + GetParam().force_command + "\n");
  write_file(srv / "server.properties", "server-port=25566\n");
  auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  ASSERT_FALSE(tested) << *tested;
  EXPECT_EQ(tested.error(), "SSH 서버에서 명령이 실행되지 않아요. 이 계정에 ForceCommand나 제한된 셸이 걸려 있는지 확인해주세요.");

  auto before = load_instances();
  ASSERT_TRUE(before);
  auto imported = window_invoke(app, "import_remote_instance", {{"hostId", "h1"}, {"folder", (srv / "other").string()}});
  ASSERT_FALSE(imported) << *imported;
  EXPECT_EQ(imported.error(), (srv / "other").string() + " 폴더를 살펴볼 수 없어요: SSH 서버에서 명령이 실행되지 않아요. "
                                                         "이 계정에 ForceCommand나 제한된 셸이 걸려 있는지 확인해주세요.");
  EXPECT_EQ(load_instances()->size(), before->size());

  // what a command left says why, even when it printed nothing
  if (GetParam().ends_without_status) expect_our_sentence(call("create_server_folder", {{"path", ""}, {"name", "d"}}));

  // a command judged by its status alone: one the host never ran is no success
  const std::pair<const char*, nlohmann::json> judged_by_status[] = {
      {"create_server_folder", {{"path", ""}, {"name", "d"}}},
      {"rename_server_path", {{"path", "server.properties"}, {"newName", "moved.properties"}}},
      {"trash_server_path", {{"path", "server.properties"}}},
  };
  for (const auto& [command, args] : judged_by_status) {
    std::string reply = call(command, args);
    expect_our_sentence(reply);
    if (!GetParam().ends_without_status) { EXPECT_NE(reply.find(kHostRunsNothing), std::string::npos) << command; }
  }
}

INSTANTIATE_TEST_SUITE_P(ForceCommand, IdleHost, testing::Values(Idle{"kill -9 $$", true}, Idle{"true", false}),
                         [](const testing::TestParamInfo<Idle>& info) {
                           return std::string(info.param.ends_without_status ? "EndsWithoutStatus" : "EndsAtZero");
                         });

TEST_F(SparingHost, AHostWithoutSftpIsToldByTheTestAndFailsFileCallsAtOnce) {
  start_host("", false);
  write_file(srv / "server.properties", "motd=hi\n");
  auto tested = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  ASSERT_TRUE(tested) << tested.error();
  auto box = nlohmann::json::parse(*tested);
  EXPECT_FALSE(box["os"].get<std::string>().empty());
  EXPECT_EQ(box["sftpError"], "SFTP를 열 수 없어요: SSH 서버에 SFTP가 켜져 있지 않아요(sshd_config의 Subsystem sftp).");

  auto began = std::chrono::steady_clock::now();
  std::string read = call("read_editable_file", {{"path", "server.properties"}});
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  expect_our_sentence(read);
  EXPECT_NE(read.find("Subsystem sftp"), std::string::npos) << read;

  // a host that has it gets no warning
  start_host("");
  auto fine = window_invoke(app, "test_ssh_host", {{"id", "h1"}});
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(nlohmann::json::parse(*fine)["sftpError"], "");
}

}  // namespace
}  // namespace ov
