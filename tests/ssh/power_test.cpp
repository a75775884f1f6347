// Servers on a real sshd: started in a tmux session, found by the watcher,
// their console followed and typed into, stopped and ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "backups/ssh_backup.hpp"
#include "core/audit_log.hpp"
#include "json/json.hpp"
#include "console/console_input.hpp"
#include "console/console_log.hpp"
#include "files/file_trash.hpp"
#include "files/instance_files.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_view.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/stopped_guard.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/state.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/server_fixture.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/pid_namespace.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

class RemotePowerTest : public test::RemoteServerTest {
 protected:
  void SetUp() override {
    RemoteServerTest::SetUp();
    // a copy, so the process's program path ends in "/java" as a JVM's does
    fs::create_directories(sshd.dir() / "jdk" / "bin");
    fs::copy_file(test::fake_java_path(), sshd.dir() / "jdk" / "bin" / "java");
    test::write_file(srv / "server.properties", "server-port=25601\n");
  }
  void add_server(const std::string& scenario) {
    test::write_file(srv / "fake-scenario.txt", "lifetime 60\nboot\ndone\n" + scenario);
    ServerInstance s;
    s.id = id, s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1";
    s.core = "Paper", s.version = "1.21.1", s.maxMemoryMib = 256;
    s.javaPath = (sshd.dir() / "jdk" / "bin" / "java").string();
    ASSERT_TRUE(test::add_instances({s}));
  }
  std::string status() { return test::listed_status(app, id); }
  bool wait_for_status(const std::string& wanted) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (status() == wanted) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool console_holds(const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      for (const ServerLogEvent& e : console::get_console_logs(app, id))
        if (e.line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(RemotePowerTest, StartsInItsSessionTakesConsoleLinesAndStops) {
  add_server("");
  start_ssh_watcher(app);
  auto started = start_instance(app, Road::Window, id);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(test::run_program({"tmux", "has-session", "-t", "=qd-" + id}).status.success());
  ASSERT_TRUE(wait_for_status("running"));
  // the log on the host reaches the console
  EXPECT_TRUE(console_holds("Done ("));
  EXPECT_EQ(start_instance(app, Road::Window, id).error(), "이 서버는 이미 돌고 있어요(qd-" + id + " 세션).");
  auto sent = console::send_console_command(app, id, "say 'hi' $x;");
  ASSERT_TRUE(sent) << sent.error();
  auto typed = test::wait_for_file_line(srv / "fake-stdin.txt", 15s);
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, "say 'hi' $x;");
  // a line that looks like a flag of tmux is typed as it is
  ASSERT_TRUE(console::send_console_command(app, id, "-V"));
  bool second = false;
  for (int i = 0; i < 150 && !second; ++i, std::this_thread::sleep_for(100ms))
    second = test::read_file(srv / "fake-stdin.txt").find("\n-V\n") != std::string::npos;
  EXPECT_TRUE(second) << test::read_file(srv / "fake-stdin.txt");
  EXPECT_EQ(test::last_audit(app, id)->action, "콘솔 명령 전송 (SSH)");
  // data changes wait for the stop
  EXPECT_EQ(ensure_instance_stopped(app, id).error(), "서버를 먼저 정지해주세요.");
  EXPECT_EQ(files::restore_server_trash(app, id, "1-a.txt").error(), "서버를 먼저 정지해주세요.");
  EXPECT_EQ(restore_ssh_backup(app, *find_instance(id), "1-manual.tar.gz").error(), "서버를 먼저 정지해주세요.");
  auto stopped = stop_instance(app, id);
  ASSERT_TRUE(stopped) << stopped.error();
  ASSERT_TRUE(wait_for_status("stopped"));
  EXPECT_EQ(console::send_console_command(app, id, "list").error(), "이 서버는 실행 중이 아니에요.");
  EXPECT_TRUE(ensure_instance_stopped(app, id));
}

TEST_F(RemotePowerTest, RestartStopsWaitsForTheEndAndStartsAgain) {
  add_server("");
  app.remote().timings.restart_poll = 300ms;
  start_ssh_watcher(app);
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  ASSERT_TRUE(wait_for_status("running"));
  ASSERT_TRUE(test::wait_for_file_line(srv / "fake-java-pid.txt", 15s));
  std::string first = test::read_file(srv / "fake-java-pid.txt");
  auto restarted = restart_instance(app, Road::Window, id);
  ASSERT_TRUE(restarted) << restarted.error();
  // a new process, started once the old one had ended
  bool replaced = false;
  for (auto until = std::chrono::steady_clock::now() + 10s; !replaced && std::chrono::steady_clock::now() < until;) {
    std::string now = test::read_file(srv / "fake-java-pid.txt");
    replaced = !now.empty() && now != first;
    if (!replaced) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(test::run_program({"tmux", "has-session", "-t", "=qd-" + id}).status.success());
  EXPECT_TRUE(wait_for_status("running"));
  std::vector<std::string> actions;
  auto audit = json::parse_json<std::vector<AuditEntry>>(test::read_file(*audit_log_path()));
  ASSERT_TRUE(audit);
  for (const AuditEntry& e : *audit)
    if (e.serverId == id) actions.push_back(e.action);
  ASSERT_GE(actions.size(), 2u);
  EXPECT_EQ(actions[actions.size() - 2], "SSH로 다시 시작");

  // a server running outside any session cannot be told to stop
  app.remote().running.with([&](auto& table) { table[id] = RemoteRun{"", 4242, false}; });
  EXPECT_EQ(restart_instance(app, Road::Window, id).error(),
            "이 서버는 앱이 띄운 것이 아니라(pid 4242) 콘솔을 붙일 수 없어요. 우분투에서 정지한 뒤 시작을 눌러주세요.");
}

TEST_F(RemotePowerTest, ForceStopEndsAHangingServer) {
  add_server("hang-on-stop\n");
  start_ssh_watcher(app);
  ASSERT_TRUE(start_instance(app, Road::Window, id));
  ASSERT_TRUE(wait_for_status("running"));
  ASSERT_TRUE(stop_instance(app, id));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(status(), "running");
  auto ended = force_stop_instance(app, id);
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(test::last_audit(app, id)->action, "작업 끝내기 (SSH)");
  EXPECT_FALSE(test::run_program({"tmux", "has-session", "-t", "=qd-" + id}).status.success());
  ASSERT_TRUE(wait_for_status("stopped"));
  EXPECT_EQ(force_stop_instance(app, id).error(), "끊을 것을 찾지 못했어요. 이미 꺼진 것 같아요.");
}

// A Java listed outside any session ends; before the next listing its
// number goes to another program. Force stop reaches nothing of that
// program, whatever it is, and says nothing was found; the Java it names
// while that still runs is ended. In a pid namespace of the test's own,
// with the sshd and its sessions in it.
TEST_F(RemotePowerTest, ForceStopReachesNoProgramThatTookTheListedJavasNumber) {
  if (test::rerun_in_own_pid_namespace()) return;
  add_server("");
  fs::path elsewhere = sshd.dir() / "root" / "other";
  fs::create_directories(elsewhere);
  test::write_file(elsewhere / "fake-scenario.txt", "lifetime 60\nboot\ndone\n");
  test::write_file(elsewhere / "server.jar", "jar");
  std::vector<std::string> java = {(sshd.dir() / "jdk" / "bin" / "java").string(), "-jar", "server.jar", "nogui"};
  auto listed_pid = [&] {
    watch_ssh_hosts_once(app, {*find_instance(id)});
    return app.remote().running.with([&](auto& t) { return t.contains(id) ? static_cast<pid_t>(t.at(id).pid) : 0; });
  };
  struct Taker {
    const char* what;
    bool java;
    bool in_server_folder;
  };
  for (const Taker& taker : {Taker{"a program elsewhere", false, false}, Taker{"another folder's Java", true, false},
                             Taker{"a shell in the server's folder", false, true}}) {
    SCOPED_TRACE(taker.what);
    // The listing also starts the server's console follower, which logs in
    // and runs its commands on the host in the background: a process of the
    // daemon may take the number first, and then the hand-off is made again
    // with another leftover.
    pid_t number = 0;
    std::optional<test::ServerRun> other;
    std::string taken_by;
    for (int attempt = 0; attempt < 20 && !other; ++attempt) {
      {
        test::ServerRun leftover(srv, java);
        ASSERT_TRUE(leftover.wait_for_line("Done ("));
        number = listed_pid();
        ASSERT_EQ(number, leftover.pid());
      }
      ASSERT_TRUE(test::number_free(number));
      bool took = test::start_with_number(number, [&]() -> pid_t {
        if (taker.java) {
          other.emplace(elsewhere, java);
        } else {
          other.emplace(taker.in_server_folder ? srv : elsewhere,
                        std::vector<std::string>{"sh", "-c", "sleep 60 & exec sleep 60"});
        }
        return other->pid();
      });
      if (!took) {
        auto holder = platform::process_entry(number);
        taken_by = holder ? holder->name : "nothing";
        other.reset();
      }
    }
    ASSERT_TRUE(other) << "the number was never handed on; last taken by " << taken_by;
    ASSERT_EQ(other->pid(), number);
    if (taker.java) {
      ASSERT_TRUE(other->wait_for_line("Done ("));
    }
    EXPECT_EQ(force_stop_instance(app, id).error(), "끊을 것을 찾지 못했어요. 이미 꺼진 것 같아요.");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(test::runs(number)) << "what took the number lives";
    EXPECT_TRUE(platform::process_group_alive(number)) << "and so does its group";
  }

  test::ServerRun leftover(srv, java);
  ASSERT_TRUE(leftover.wait_for_line("Done ("));
  ASSERT_EQ(listed_pid(), leftover.pid());
  auto ended = force_stop_instance(app, id);
  ASSERT_TRUE(ended) << ended.error();
  for (auto until = std::chrono::steady_clock::now() + 10s;
       test::runs(leftover.pid()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(test::runs(leftover.pid()));
  EXPECT_EQ(test::last_audit(app, id)->action, "작업 끝내기 (SSH)");
}

TEST_F(RemotePowerTest, AServerThatDiesAtOnceReportsItsLog) {
  add_server("");
  test::write_file(srv / "fake-scenario.txt", "eprint no java here\nexit 3\n");
  auto started = start_instance(app, Road::Window, id);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "서버가 켜지자마자 꺼졌어요: no java here");
  EXPECT_TRUE(app.remote().running.with([&](auto& t) { return t.empty(); }));
  EXPECT_EQ(status(), "stopped");
}

TEST_F(RemotePowerTest, AnUnreachableHostIsShownSoAndItsServersStopped) {
  add_server("");
  sshd.stop();
  forget_ssh_connection("h1");
  watch_ssh_hosts_once(app, {*find_instance(id)});
  auto views = list_instances(app);
  ASSERT_TRUE(views);
  EXPECT_TRUE(views->front().unreachable);
  EXPECT_FALSE(views->front().checking);
  EXPECT_EQ(views->front().status, "stopped");
}

}  // namespace
}  // namespace ov
