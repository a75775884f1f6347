// The consoles of servers on a real sshd as the host watcher follows them,
// and what they keep on the host: a console that joins a server already
// writing fast shows every line from its first one on; a follower whose
// waker is killed there starts it again; nothing of the app outlives its
// connection; and a watch shell that stops answering is replaced and ended
// while the consoles go on.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <set>

#include "console/console_log.hpp"
#include "core/settings_store.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/numbered_log.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string proc_text(pid_t pid, const char* what) {
  return test::read_file(fs::path("/proc") / std::to_string(pid) / what);
}
std::string comm_of(pid_t pid) {
  std::string name = proc_text(pid, "comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}
pid_t parent_of(pid_t pid) {
  std::string stat = proc_text(pid, "stat");
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 2));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}
bool holds_a_log(pid_t pid) {
  std::error_code failed;
  for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", failed))
    if (fs::read_symlink(fd.path(), failed).string().ends_with("/logs/latest.log")) return true;
  return false;
}
bool gone(pid_t pid) { return !fs::exists(fs::path("/proc") / std::to_string(pid)) || comm_of(pid).empty(); }

class HostConsoles : public test::RemoteServerTest {
 protected:
  void SetUp() override {
    RemoteServerTest::SetUp();
    AppSettings settings = load_app_settings().value();
    settings.consoleLineLimit = 100000;
    ASSERT_TRUE(save_app_settings(settings));
    java = sshd.dir() / "jdk" / "bin" / "java";  // a JVM's name, as the watcher looks for
    fs::create_directories(java.parent_path());
    fs::copy_file("/bin/sleep", java, fs::copy_options::overwrite_existing);
  }

  // `count` servers registered on h1, each with its folder and log.
  void register_servers(int count) {
    for (int i = 0; i < count; ++i) {
      ServerInstance s;
      s.id = id + "-" + std::to_string(i), s.name = "Busy " + std::to_string(i), s.remoteHost = "h1";
      s.path = (sshd.dir() / "root" / ("srv" + std::to_string(i))).string();
      s.core = "Paper", s.version = "1.21.1";  // nothing to look at again
      fs::create_directories(fs::path(s.path) / "logs");
      test::write_file(log_of(s), "started " + s.id + "\n");
      servers.push_back(s);
    }
    ASSERT_TRUE(test::add_instances(servers));
  }
  // The server's JVM as the watcher finds it, running in its folder.
  void run(const ServerInstance& server) {
    runs.emplace_back(server.path, std::vector<std::string>{java.string(), "600"});
    ASSERT_EQ(runs.back().spawn_error(), "");
  }
  static fs::path log_of(const ServerInstance& server) { return fs::path(server.path) / "logs" / "latest.log"; }
  static void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
  }
  bool running(const ServerInstance& server) {
    return app.remote().running.with([&](auto& table) { return table.contains(server.id); });
  }

  std::vector<std::string> console_of(const std::string& server) {
    std::vector<std::string> out;
    for (const ServerLogEvent& e : console::get_console_logs(app, server)) out.push_back(e.line);
    return out;
  }
  bool console_holds(const std::string& server, const std::string& text, std::chrono::milliseconds limit) {
    for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(10ms))
      for (const std::string& line : console_of(server))
        if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Every server's console shows its first line.
  void consoles_follow() {
    for (const ServerInstance& s : servers) ASSERT_TRUE(console_holds(s.id, "started " + s.id, 30s)) << s.id;
  }
  // Ends the writer; its last line reaches the console, and every line since the console's first once, in order.
  void expect_whole_log(const ServerInstance& server, test::NumberedLog& writer) {
    int last = writer.stop();
    char name[32];
    std::snprintf(name, sizeof name, "Line %05d", last);
    ASSERT_TRUE(console_holds(server.id, name, 30s)) << server.id << " never showed " << name;
    test::expect_every_number_once(console_of(server.id), last);
  }

  // The tails on the host that wake the follower of `log`.
  std::vector<pid_t> wakers_of(const fs::path& log) {
    std::vector<pid_t> wakers;
    for (pid_t pid : test::processes_below(sshd.pid())) {
      std::string command = proc_text(pid, "cmdline");
      if (comm_of(pid) == "tail" && command.find(log.string()) != std::string::npos) wakers.push_back(pid);
    }
    return wakers;
  }
  // The followers on the host: the processes that hold a log, below no other that does (as their tail).
  std::vector<pid_t> followers() {
    std::vector<pid_t> below = test::processes_below(sshd.pid()), holders, found;
    std::ranges::copy_if(below, std::back_inserter(holders), holds_a_log);
    for (pid_t pid : holders) {
      bool under = false;
      for (pid_t up = parent_of(pid); up > 1 && !under; up = parent_of(up)) under = std::ranges::count(holders, up) > 0;
      if (!under) found.push_back(pid);
    }
    return found;
  }
  // The watcher's shells on the host: the sh of a channel that follows no log, and has no tail below it.
  std::vector<pid_t> watch_shells() {
    std::vector<pid_t> below = test::processes_below(sshd.pid()), shells;
    for (pid_t pid : below) {
      if (comm_of(pid) != "sh" || comm_of(parent_of(pid)) != "sshd" || holds_a_log(pid)) continue;
      bool follows = std::ranges::any_of(below, [&](pid_t other) { return parent_of(other) == pid && comm_of(other) == "tail"; });
      if (!follows) shells.push_back(pid);
    }
    return shells;
  }
  // Every process that the daemon's logins started, wherever it went since: by the connection that
  // its environment names.
  std::vector<pid_t> processes_of_the_logins() {
    const std::string port = " " + std::to_string(sshd.port());
    std::vector<pid_t> found;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string environment = test::read_file(entry.path() / "environ");
      for (size_t at = 0; at < environment.size();) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        std::string_view variable = std::string_view(environment).substr(at, end - at);
        if (variable.starts_with("SSH_CONNECTION=") && variable.ends_with(port)) found.push_back(std::stoi(name));
        at = end + 1;
      }
    }
    return found;
  }

  fs::path java;
  std::vector<ServerInstance> servers;
  std::deque<test::ServerRun> runs;
};

// Four servers that start while the watcher runs at its own pace, each
// writing 500 numbered lines a second: found a moment later, each console
// begins with the lines before the place where its log was then, and from
// its first line on none is missing or doubled.
TEST_F(HostConsoles, AConsoleJoiningAServerWritingFiveHundredLinesASecondMissesNone) {
  register_servers(4);
  app.remote().timings.watch_pause = 3s;
  start_ssh_watcher(app);
  std::this_thread::sleep_for(2s);
  std::deque<test::NumberedLog> writers;
  for (const ServerInstance& s : servers) {
    writers.emplace_back(log_of(s), 5, 10ms);
    run(s);
  }
  for (const ServerInstance& s : servers) ASSERT_TRUE(console_holds(s.id, "]: Line ", 30s)) << s.id;
  std::this_thread::sleep_for(3s);
  for (size_t i = 0; i < servers.size(); ++i) {
    SCOPED_TRACE(servers[i].id);
    expect_whole_log(servers[i], writers[i]);
  }
}

// The tail that wakes a quiet console's follower is ended on the host, by a
// TERM and by a KILL: the follower starts it again, and the next line
// reaches the console within 2 s, where it came only at the follower's own
// look minutes later.
TEST_F(HostConsoles, AFollowerWhoseWakerIsKilledStartsItAgain) {
  register_servers(1);
  const ServerInstance& server = servers[0];
  run(server);
  start_ssh_watcher(app);
  consoles_follow();
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    // the follower waits on its waker
    std::this_thread::sleep_for(1s);
    std::vector<pid_t> wakers = wakers_of(log_of(server));
    ASSERT_EQ(wakers.size(), 1u);
    ASSERT_EQ(::kill(wakers[0], signal), 0);
    for (auto until = Clock::now() + 5s; !gone(wakers[0]) && Clock::now() < until;) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(gone(wakers[0]));
    const std::string line = "after the waker's end by " + std::to_string(signal);
    append(log_of(server), line + "\n");
    auto written = Clock::now();
    ASSERT_TRUE(console_holds(server.id, line, 10s));
    EXPECT_LT(Clock::now() - written, 2s);
    std::vector<pid_t> again;
    for (auto until = Clock::now() + 5s; again.empty() && Clock::now() < until; std::this_thread::sleep_for(50ms))
      again = wakers_of(log_of(server));
    ASSERT_EQ(again.size(), 1u) << "a new waker";
    EXPECT_NE(again[0], wakers[0]);
  }
}

// The logins end while the consoles follow (one of them just lost its
// waker): the app closes, or the host's sshd ends their sessions at once
// (killed, as an OOM killer or a restart of the daemon with its sessions
// does). Within 10 s no process that those logins started is left on the
// host, the followers' shells and tails included, their parent gone.
class LoginsThatEnd : public HostConsoles, public testing::WithParamInterface<bool> {};

TEST_P(LoginsThatEnd, LeaveNoProcessOfTheAppOnTheHost) {
  const bool killed_on_host = GetParam();
  register_servers(2);
  for (const ServerInstance& s : servers) run(s);
  start_ssh_watcher(app);
  consoles_follow();
  std::this_thread::sleep_for(1s);
  std::vector<pid_t> started = processes_of_the_logins();
  ASSERT_FALSE(started.empty());
  std::vector<pid_t> wakers = wakers_of(log_of(servers[0]));
  ASSERT_EQ(wakers.size(), 1u);
  ASSERT_EQ(::kill(wakers[0], SIGKILL), 0);
  if (killed_on_host) {
    for (pid_t pid : test::processes_below(sshd.pid()))
      if (comm_of(pid).starts_with("sshd")) ::kill(pid, SIGKILL);
  } else {
    app.remote().stop_and_join();
    forget_ssh_connection("h1");
  }
  // (the app that runs on logs in again: those processes are of other logins)
  auto left = [&] {
    std::vector<pid_t> now = processes_of_the_logins(), still;
    std::ranges::sort(now);
    std::ranges::copy_if(started, std::back_inserter(still), [&](pid_t pid) { return std::ranges::binary_search(now, pid); });
    return still;
  };
  std::vector<pid_t> still = left();
  for (auto until = Clock::now() + 10s; !still.empty() && Clock::now() < until; std::this_thread::sleep_for(100ms))
    still = left();
  for (pid_t pid : still) ADD_FAILURE() << "left on the host: " << pid << " " << proc_text(pid, "cmdline");
}

INSTANTIATE_TEST_SUITE_P(When, LoginsThatEnd, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TheHostKillsTheirSessions" : "TheAppCloses"; });

// The watcher's shell is stopped on the host (SIGSTOP) and a server's Java
// is killed meanwhile: the server shows stopped within 10 s, the stopped
// shell is ended there, and the console of the server that runs on keeps
// every line, on the follower it had.
TEST_F(HostConsoles, AWatchShellThatStopsAnsweringIsReplacedAndEndedWhileConsolesGoOn) {
  register_servers(2);
  const ServerInstance &killed = servers[0], &kept = servers[1];
  for (const ServerInstance& s : servers) run(s);
  test::NumberedLog writer(log_of(kept));
  app.remote().timings.watch_pause = 3s;  // the watcher's own pace
  start_ssh_watcher(app);
  consoles_follow();
  ASSERT_TRUE(console_holds(kept.id, "]: Line ", 30s));
  std::vector<pid_t> shells = watch_shells();
  ASSERT_EQ(shells.size(), 1u);
  std::vector<pid_t> before = followers();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(::kill(shells[0], SIGSTOP), 0);
  runs.pop_front();  // the Java of `killed` ends
  auto stopped_at = Clock::now();
  while (running(killed) && Clock::now() - stopped_at < 30s) std::this_thread::sleep_for(50ms);
  auto took = Clock::now() - stopped_at;
  EXPECT_FALSE(running(killed));
  std::printf("the Java killed under a stopped watch shell showed stopped after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(running(kept));
  for (auto until = stopped_at + 10s; !gone(shells[0]) && Clock::now() < until;) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(shells[0])) << "the stopped shell is ended on the host";
  if (!gone(shells[0])) ::kill(shells[0], SIGKILL);
  expect_whole_log(kept, writer);
  std::vector<pid_t> after = before;
  for (auto until = Clock::now() + 10s; after.size() > 1 && Clock::now() < until; after = followers())
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(after.size(), 1u) << "the console of the server killed ended";
  std::ranges::sort(before);
  EXPECT_TRUE(std::ranges::includes(before, after)) << "the kept console's follower was not started again";
}

}  // namespace
}  // namespace ov
