// Stop, force stop, restart and the end of a listed Java act on the process
// they mean: once a Java has ended, what takes its number (another program,
// another server's Java) is never reached, neither while the ended server's
// output still drains nor after. Each test runs in a pid namespace of its
// own, where the next program takes the number the test hands on.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <mutex>

#include "commands/registry.hpp"
#include "console/java_processes.hpp"
#include "servers/start_scripts.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "support/pid_namespace.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PidReuse : public test::LocalServerTest {
 protected:
  // A server whose start file runs its Java in the shell's place: the Java
  // is the very process the app starts, with the number it was handed.
  ServerInstance add_exec_server(const std::string& id) {
    ServerInstance server = test::local_server(home() / "servers", id, "boot\ndone\nconsole\n");
    folders.push_back(server.path);
    std::string body = "exec \"" + server.javaPath + "\" -jar server.jar nogui\n";
    test::write_file(fs::path(server.path) / "start.sh", body);
    server.startScript = "start.sh";
    server.startScriptHash = sha256_hex(body);
    test::register_servers({server});
    return server;
  }
  pid_t own_pid(const std::string& id) {
    return app.processes().with([&](auto& t) { return t.contains(id) ? static_cast<pid_t>(t.at(id).pid) : 0; });
  }
  size_t ends_of(const std::string& id) {
    return events.count("server-status", R"({"serverId":")" + id + R"(","status":"stopped"})") +
           events.count("server-status", R"({"serverId":")" + id + R"(","status":"crashed"})");
  }
  static std::string answer(const Result<>& r) { return r ? "ok" : r.error(); }
  void expect_not_running(const std::string& id, bool restart) {
    EXPECT_EQ(answer(force_stop_instance(app, id)), kNotRunning);
    EXPECT_EQ(answer(stop_instance(app, id)), kNotRunning);
    if (restart) {
      EXPECT_EQ(answer(restart_instance(app, Road::Window, id)), kNotRunning);
    }
  }
};

TEST_F(PidReuse, AServerWhoseJavaEndedIsNotStoppedAndWhatTookItsNumberLives) {
  if (test::rerun_in_own_pid_namespace()) return;
  add_exec_server("taker");
  for (bool by_server : {false, true}) {
    SCOPED_TRACE(by_server ? "another server's Java, started by the app, takes the number"
                           : "a program of a session of its own takes the number");
    std::string id = by_server ? "ended2" : "ended1";
    ServerInstance s = add_server(id, "boot\ndone\nhelper 60\nconsole\n");
    ASSERT_TRUE(start_instance(app, Road::Window, id));
    ASSERT_TRUE(ready(id));
    pid_t java = test::fake_java_pid(s.path);
    auto helper_line = test::wait_for_file_line(fs::path(s.path) / "fake-helper-pid.txt", 15s);
    ASSERT_TRUE(helper_line);
    pid_t helper = static_cast<pid_t>(std::stol(*helper_line));
    ASSERT_EQ(own_pid(id), java);

    // the Java ends; the helper it started keeps its output open
    ::kill(java, SIGKILL);
    ASSERT_TRUE(test::eventually(
        [&] { return app.processes().with([&](auto& t) { return t.contains(id) && t.at(id).child.ended(); }); },
        10s));
    expect_not_running(id, false);
    EXPECT_TRUE(running(id)) << "the calls came while its output drained";
    EXPECT_TRUE(test::runs(helper)) << "nothing else of it was touched";

    // its number is taken as soon as it is free
    ASSERT_TRUE(test::number_free(java));
    std::optional<platform::Child> program;
    if (by_server) {
      ASSERT_TRUE(test::start_with_number(
          java, [&]() -> pid_t { return start_instance(app, Road::Window, "taker") ? own_pid("taker") : 0; }));
    } else {
      auto [stranger, took] = test::start_stranger(java);
      program = std::move(stranger);
      ASSERT_TRUE(took);
    }
    expect_not_running(id, true);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(test::runs(java)) << "what took the number lives";
    EXPECT_TRUE(platform::process_group_alive(java)) << "and so does its group";
    // the Java ended by itself, and no call changed that
    EXPECT_TRUE(events.wait("server-status", R"({"serverId":")" + id + R"(","status":"crashed"})", 10s));
    EXPECT_EQ(ends_of(id), 1u);
    if (by_server) {
      EXPECT_TRUE(ready("taker"));
      EXPECT_EQ(ends_of("taker"), 0u);
      ASSERT_TRUE(force_stop_instance(app, "taker"));
      EXPECT_TRUE(events.wait("server-status", R"({"serverId":"taker","status":"stopped"})", 10s));
    } else {
      program->kill_tree();
      program->wait();
    }
    ::kill(helper, SIGKILL);
  }
}

TEST_F(PidReuse, AListedJavaThatEndedIsNotEndedWhenAnotherServersJavaTookItsNumber) {
  if (test::rerun_in_own_pid_namespace()) return;
  ServerInstance left = add_server("left", "boot\ndone\nconsole\n");
  ServerInstance other = add_server("other", "boot\ndone\nconsole\n");
  add_exec_server("taker");
  auto row_of = [&](pid_t pid) -> std::optional<JavaProcess> {
    auto rows = console::list_java_processes(app);
    if (!rows) return std::nullopt;
    for (const JavaProcess& row : *rows)
      if (row.pid == static_cast<uint32_t>(pid)) return row;
    return std::nullopt;
  };
  for (bool by_app : {false, true}) {
    SCOPED_TRACE(by_app ? "the other server's Java started by the app takes the number"
                        : "the other server's leftover Java takes the number");
    // server left's leftover Java is listed, then ends
    std::optional<JavaProcess> listed;
    pid_t number = 0;
    {
      test::ServerRun leftover(left.path, {left.javaPath, "-jar", "server.jar", "nogui"});
      ASSERT_TRUE(leftover.wait_for_line("Done ("));
      number = leftover.pid();
      listed = row_of(number);
      ASSERT_TRUE(listed);
      EXPECT_EQ(listed->belongsTo, "left");
      EXPECT_TRUE(listed->orphan);
      // the system counts starts in ticks (a hundredth of a second): a Java
      // that was listed, ended and had its number taken within one tick of
      // its own start would not be told from what took it
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * 1000 / ::sysconf(_SC_CLK_TCK)));
    }
    ASSERT_TRUE(test::number_free(number));

    std::optional<test::ServerRun> other_leftover;
    ASSERT_TRUE(test::start_with_number(number, [&]() -> pid_t {
      if (by_app) return start_instance(app, Road::Window, "taker") ? own_pid("taker") : 0;
      other_leftover.emplace(other.path, std::vector<std::string>{other.javaPath, "-jar", "server.jar", "nogui"});
      return other_leftover->pid();
    }));
    ASSERT_TRUE(by_app ? ready("taker") : other_leftover->wait_for_line("Done ("));

    EXPECT_EQ(answer(console::kill_java_process(app, static_cast<uint32_t>(number), listed->startTime)),
              std::to_string(number) +
                  "번 프로세스는 목록에 나온 뒤 끝났어요. 그 번호는 이제 다른 프로그램의 것일 수 있어서 아무것도 "
                  "끝내지 않았어요. 목록을 새로 고쳐 주세요.");
    size_t audits = test::audit_of("").size();
    // a caller that sends the number alone is refused on either road
    json::Value bare = {{"pid", number}};
    EXPECT_FALSE(web_invoke(app, "kill_java_process", bare));
    EXPECT_FALSE(window_invoke(app, "kill_java_process", bare));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(test::runs(number)) << "the Java that took the number lives";
    EXPECT_EQ(ends_of("taker"), 0u);
    EXPECT_EQ(test::audit_of("").size(), audits) << "nothing was ended";

    // its own row ends it
    auto fresh = row_of(number);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->startTime, listed->startTime);
    EXPECT_EQ(fresh->belongsTo, by_app ? "taker" : "other");
    ASSERT_TRUE(console::kill_java_process(app, static_cast<uint32_t>(number), fresh->startTime));
    EXPECT_FALSE(test::runs(number));
    if (by_app) {
      EXPECT_TRUE(events.wait("server-status", R"({"serverId":"taker","status":"crashed"})", 10s));
    }
    other_leftover.reset();
    ASSERT_TRUE(test::number_free(number));
  }
}


// The list is taken while the server's Java ends and its number is taken
// at once: the table and the system's list are read one after the other, so
// one of them may speak of the server's Java and the other of what took its
// number. Many short-lived processes ended before and after the number make
// each listing long enough for the whole change to fall within it.
TEST_F(PidReuse, AListingAcrossTheEndOfAServersJavaNeverLabelsWhatTookItsNumberAsThatServer) {
  if (test::rerun_in_own_pid_namespace()) return;
  ServerInstance first = add_exec_server("first");
  ServerInstance other = add_server("other", "boot\ndone\nconsole\n");
  add_exec_server("taker");
  // ended and never collected: each costs the listing a read and the
  // machine little
  auto fillers = [](pid_t from, int count) {
    std::ofstream("/proc/sys/kernel/ns_last_pid") << from - 1 << std::flush;
    for (int i = 0; i < count; ++i)
      if (::vfork() == 0) ::_exit(0);
  };
  constexpr pid_t kGap = 3000, kGapEnd = 4000;
  fillers(100, 2500);
  fillers(kGapEnd, 2500);

  enum class Taker { OtherServersLeftover, ServerStartedByTheApp, LeftoverInItsOwnFolder };
  struct Listing {
    std::chrono::steady_clock::time_point began;
    std::vector<JavaProcess> rows;
    std::optional<console::StartBlocker> blocker;  // of a start of the server, looked at after the rows
  };
  int hits = 0;
  for (int round = 0; round < 12; ++round) {
    auto kind = static_cast<Taker>(round % 3);
    SCOPED_TRACE("round " + std::to_string(round));
    std::ofstream("/proc/sys/kernel/ns_last_pid") << kGap + round * 50 << std::flush;
    // what took the number last round is not this server's: its start goes
    ASSERT_EQ(answer(start_instance(app, Road::Window, "first")), "ok");
    ASSERT_TRUE(ready("first"));
    pid_t number = own_pid("first");
    ASSERT_GT(number, kGap);
    ASSERT_LT(number, kGapEnd);
    uint64_t its_start = platform::process_start_time(number).value_or(0);
    ASSERT_EQ(app.processes().with([](auto& t) { return t.at("first").start_time; }), its_start);
    // starts within one tick of each other cannot be told apart
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * 1000 / ::sysconf(_SC_CLK_TCK)));

    std::mutex lock;
    std::vector<Listing> listings;
    std::atomic<bool> listing{true}, begun{false};
    std::thread lister([&] {
      while (listing) {
        Listing one{std::chrono::steady_clock::now(), {}};
        begun = true;
        if (auto rows = console::list_java_processes(app)) one.rows = std::move(*rows);
        one.blocker = console::start_blocker_of(app, first);
        std::lock_guard held(lock);
        listings.push_back(std::move(one));
      }
    });
    while (!begun) std::this_thread::yield();
    auto killed_at = std::chrono::steady_clock::now();
    ::kill(number, SIGKILL);
    while (platform::process_entry(number)) std::this_thread::sleep_for(100us);
    std::optional<test::ServerRun> leftover;
    bool took = false;
    // a thread of the app may take the number first on a busy machine, and
    // hold it a moment: what started under another number goes, and the
    // number is handed on again once it is free
    for (int attempt = 0; attempt < 20 && !took; ++attempt) {
      if (attempt > 0 && kind == Taker::ServerStartedByTheApp && running("taker")) {
        ASSERT_TRUE(force_stop_instance(app, "taker"));
        ASSERT_TRUE(test::eventually([&] { return !running("taker"); }, 10s));
      }
      leftover.reset();
      if (!test::number_free(number)) break;
      took = test::start_with_number(number, [&]() -> pid_t {
        if (kind == Taker::ServerStartedByTheApp) return start_instance(app, Road::Window, "taker") ? own_pid("taker") : 0;
        const ServerInstance& in = kind == Taker::OtherServersLeftover ? other : first;
        leftover.emplace(in.path, std::vector<std::string>{in.javaPath, "-jar", "server.jar", "nogui"});
        return leftover->pid();
      });
    }
    uint64_t taker_start = platform::process_start_time(number).value_or(0);
    std::this_thread::sleep_for(200ms);
    listing = false;
    lister.join();
    ASSERT_TRUE(took);
    ASSERT_NE(taker_start, its_start);

    for (const Listing& one : listings) {
      // only a Java in its folder outside the app keeps it from starting
      if (one.blocker) {
        EXPECT_EQ(kind, Taker::LeftoverInItsOwnFolder);
        EXPECT_EQ(one.blocker->process.startTime, taker_start);
        EXPECT_FALSE(one.blocker->other_server);
      }
      for (const JavaProcess& row : one.rows) {
        if (row.pid != static_cast<uint32_t>(number)) continue;
        if (row.startTime == its_start) {
          // once gone before the table was read it belongs to nothing
          EXPECT_EQ(row.belongsTo.value_or("first"), "first") << "the server's Java is named as no other's";
          continue;
        }
        EXPECT_EQ(row.startTime, taker_start);
        EXPECT_NE(row.serverId.value_or(""), "first") << "what took the number is not the server's Java";
        if (kind == Taker::LeftoverInItsOwnFolder) {
          EXPECT_EQ(row.belongsTo.value_or(""), "first");
          EXPECT_TRUE(row.orphan) << "it runs the server's folder outside the app";
        } else {
          EXPECT_NE(row.belongsTo.value_or(""), "first");
        }
        if (one.began < killed_at) ++hits;
      }
    }

    if (kind == Taker::LeftoverInItsOwnFolder) {
      ASSERT_TRUE(leftover->wait_for_line("Done ("));
      // refused for its own folder's Java that runs outside the app
      auto refused = start_instance(app, Road::Window, "first");
      ASSERT_FALSE(refused);
      EXPECT_TRUE(refused.error().starts_with("이 서버가 앱 밖에서 아직 돌고 있어요: " + std::to_string(number) + "번"))
          << refused.error();
    } else {
      // what holds its old number now keeps nothing of it from starting
      ASSERT_EQ(answer(start_instance(app, Road::Window, "first")), "ok");
      ASSERT_TRUE(force_stop_instance(app, "first"));
      ASSERT_TRUE(test::eventually([&] { return !running("first"); }, 10s));
    }
    if (kind == Taker::ServerStartedByTheApp) {
      ASSERT_TRUE(ready("taker"));
      ASSERT_TRUE(force_stop_instance(app, "taker"));
      ASSERT_TRUE(test::eventually([&] { return !running("taker"); }, 10s));
    }
    leftover.reset();
    ASSERT_TRUE(test::number_free(number));
  }
  // the change fell within a listing that began before it
  std::cout << "listings across the change: " << hits << "\n";
  EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace ov
