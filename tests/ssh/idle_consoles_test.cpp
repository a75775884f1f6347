// The consoles of servers whose logs stay quiet, many on one host that
// allows the usual ten sessions on a login: their followers wait at no cost
// to the host, none is ever started again, and a line written after the
// quiet reaches its console at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "console/console_log.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What /proc tells of one process.
struct ProcessLook {
  std::string parent;
  uint64_t started = 0;  // in ticks after boot
  uint64_t ticks = 0;    // its own and its waited-for children's, user and system
};

std::optional<ProcessLook> look_at(const std::string& pid) {
  // (a process that ends under the read leaves it empty)
  std::string text = test::read_file(fs::path("/proc") / pid / "stat");
  size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(name_end + 2));
  std::vector<std::string> fields;  // from field 3 (state) on
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 20) return std::nullopt;
  ProcessLook look;
  look.parent = fields[1];
  for (size_t at : {11, 12, 13, 14}) look.ticks += std::stoull(fields[at]);  // utime stime cutime cstime
  look.started = std::stoull(fields[19]);
  return look;
}

// Every process below the daemon `root` (its logins and all they started).
std::map<std::string, ProcessLook> processes_under(pid_t root) {
  std::map<std::string, ProcessLook> all;
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator("/proc", failed)) {
    std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto look = look_at(pid)) all[pid] = *look;
  }
  std::map<std::string, ProcessLook> below;
  std::set<std::string> parents{std::to_string(root)};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, look] : all)
      if (parents.contains(look.parent) && parents.insert(pid).second) {
        below[pid] = look;
        grew = true;
      }
  }
  return below;
}

// The ticks of `processes`, or of those among them at or below one of `roots`.
uint64_t ticks_of(const std::map<std::string, ProcessLook>& processes, const std::set<std::string>* roots = nullptr) {
  auto counted = [&](std::string pid) {
    for (int depth = 0; roots && depth < 64; ++depth) {
      if (roots->contains(pid)) return true;
      auto it = processes.find(pid);
      if (it == processes.end()) return false;
      pid = it->second.parent;
    }
    return !roots;
  };
  uint64_t sum = 0;
  for (const auto& [pid, look] : processes)
    if (counted(pid)) sum += look.ticks;
  return sum;
}

// The follower of each log among `processes`: the one that reads it and is
// below no other that does (as its tail, a dd), by pid and start.
std::map<std::string, std::pair<std::string, uint64_t>> log_readers(
    const std::map<std::string, ProcessLook>& processes) {
  std::map<std::string, std::set<std::string>> holders;  // log -> pids
  for (const auto& [pid, look] : processes) {
    std::error_code failed;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / pid / "fd", failed)) {
      std::string target = fs::read_symlink(fd.path(), failed).string();
      if (!target.ends_with("/logs/latest.log")) continue;
      std::istringstream info(test::read_file(fs::path("/proc") / pid / "fdinfo" / fd.path().filename()));
      std::string key, flags;
      while (info >> key >> flags && key != "flags:") {
      }
      if (key == "flags:" && (std::stoul(flags, nullptr, 8) & O_ACCMODE) == O_RDONLY) holders[target].insert(pid);
    }
  }
  std::map<std::string, std::pair<std::string, uint64_t>> readers;
  auto below_another = [&](const std::set<std::string>& pids, std::string pid) {
    for (int depth = 0; depth < 64 && processes.contains(pid); ++depth)
      if (pids.contains(pid = processes.at(pid).parent)) return true;
    return false;
  };
  for (const auto& [log, pids] : holders)
    for (const std::string& pid : pids)
      if (!below_another(pids, pid)) readers[log] = {pid, processes.at(pid).started};
  return readers;
}

struct Quiet {
  int consoles;
  bool busybox;  // BusyBox's applets alone on the logins' PATH: its ash as sh, its tail, stat and ps
};
void PrintTo(const Quiet& quiet, std::ostream* out) { *out << quiet.consoles << (quiet.busybox ? " on BusyBox" : ""); }

class IdleConsoles : public test::RemoteServerTest, public testing::WithParamInterface<Quiet> {
 protected:
  std::vector<std::string> console_of(const std::string& server) {
    std::vector<std::string> out;
    for (const ServerLogEvent& e : console::get_console_logs(app, server)) out.push_back(e.line);
    return out;
  }
  bool holds(const std::string& server, const std::string& line) {
    for (const std::string& shown : console_of(server))
      if (shown == line) return true;
    return false;
  }
  bool eventually_shows(const std::string& server, const std::string& line) {
    for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(50ms))
      if (holds(server, line)) return true;
    return false;
  }
};

TEST_P(IdleConsoles, CostTheHostNothingWhileQuietAndNeverStartAgain) {
  const int count = GetParam().consoles;
  sshd.first_lines = "MaxSessions 10\n";
  if (GetParam().busybox) {
    fs::path applets = sshd.dir() / "busybox";
    fs::create_directories(applets);
    ASSERT_TRUE(test::run_program({"busybox", "--install", "-s", applets.string()}).status.success());
    sshd.login_path = applets.string();
  }
  // the servers' account of its own, as a host's is: what its watcher looks at is its processes, not
  // those of the tests that run beside this one
  const uid_t uid = test::Sshd::free_uid();
  ASSERT_NE(uid, 0u);
  sshd.accounts = {{"ovidle", "/bin/sh", "", "", uid}};
  sshd.start('A');
  SshHost host = sshd.host("h1");
  host.username = "ovidle";
  ASSERT_TRUE(save_ssh_host(host, std::nullopt));
  forget_ssh_connection("h1");
  fs::path java = sshd.dir() / "jdk" / "bin" / "java";  // a JVM's name, as the watcher looks for
  fs::create_directories(java.parent_path());
  fs::copy_file("/bin/sleep", java, fs::copy_options::overwrite_existing);
  // the account's servers, as the watcher finds them
  const std::string as = std::to_string(uid);
  const std::vector<std::string> run_java{"setpriv", "--reuid=" + as, "--regid=" + as, "--clear-groups", "--",
                                          java.string(), "600"};
  std::vector<ServerInstance> servers;
  std::deque<test::ServerRun> runs;
  for (int i = 0; i < count; ++i) {
    ServerInstance s;
    s.id = id + "-" + std::to_string(i), s.name = "Quiet " + std::to_string(i), s.remoteHost = "h1";
    s.path = (sshd.dir() / "root" / ("srv" + std::to_string(i))).string();
    s.core = "Paper", s.version = "1.21.1";  // nothing to look at again
    test::write_file(fs::path(s.path) / "logs" / "latest.log", "started " + s.id + "\n");
    runs.emplace_back(s.path, run_java);
    ASSERT_EQ(runs.back().spawn_error(), "");
    servers.push_back(s);
  }
  // one more, not running yet: started and stopped on the host after the quiet
  ServerInstance later;
  later.id = id + "-later", later.name = "Later", later.remoteHost = "h1";
  later.path = (sshd.dir() / "root" / "later").string();
  later.core = "Paper", later.version = "1.21.1";
  test::write_file(fs::path(later.path) / "logs" / "latest.log", "started later\n");
  std::vector<ServerInstance> registered = servers;
  registered.push_back(later);
  ASSERT_TRUE(test::add_instances(registered));
  app.remote().timings.watch_pause = 3s;  // the watcher's own pace
  start_ssh_watcher(app);
  for (const ServerInstance& s : servers) {
    bool shown = false;
    for (auto until = Clock::now() + 60s; !shown && Clock::now() < until; std::this_thread::sleep_for(100ms))
      shown = holds(s.id, "started " + s.id);
    ASSERT_TRUE(shown) << s.id;
  }
  std::this_thread::sleep_for(2s);

  auto before = processes_under(sshd.pid());
  size_t sessions_before = sshd.sessions_started();
  auto followers = log_readers(before);
  ASSERT_EQ(followers.size(), static_cast<size_t>(count));
  auto quiet_from = Clock::now();
  std::this_thread::sleep_for(20s);
  auto after = processes_under(sshd.pid());
  size_t sessions_during = sshd.sessions_started() - sessions_before;
  double quiet_secs = std::chrono::duration<double>(Clock::now() - quiet_from).count();
  EXPECT_EQ(log_readers(after), followers) << "no follower was started again";
  std::set<std::string> shells;
  for (const auto& [log, reader] : followers) shells.insert(reader.first);
  // what a quiet console keeps on the host: its sh and the tail that wakes it
  for (const std::string& shell : shells) {
    std::set<std::string> one{shell};
    size_t processes = 0;
    for (const auto& [pid, look] : after) {
      std::string up = pid;
      for (int depth = 0; depth < 64 && after.contains(up) && !one.contains(up); ++depth) up = after.at(up).parent;
      if (one.contains(up)) ++processes;
    }
    EXPECT_LE(processes, 3u) << "processes of the console whose sh is " << shell;
  }
  // the watcher asks its shell on the host, and the consoles follow on the channels they have
  EXPECT_EQ(sessions_during, 0u) << "no login shell started while nothing changed";
  auto share_of = [&](uint64_t from, uint64_t to) {
    return double(to - from) / double(::sysconf(_SC_CLK_TCK)) / quiet_secs;
  };
  double consoles = share_of(ticks_of(before, &shells), ticks_of(after, &shells));
  double all = share_of(ticks_of(before), ticks_of(after));
  std::printf("%d quiet consoles%s: %.2f %% of a core, %.2f %% with the watcher's listings and the logins, %zu logins, "
              "%zu sessions started while quiet\n",
              count, GetParam().busybox ? " on BusyBox" : "", 100 * consoles, 100 * all, sshd.logins(), sessions_during);
  // bounds for a loaded machine: a follower that forked four times a second took 2 % each
  EXPECT_LE(consoles, 0.015);
  EXPECT_LE(all, 0.06);
  // one login for calls, and as few for consoles as the host's limit allows
  EXPECT_LE(sshd.logins(), 1u + (count + 9) / 10);

  // a line after the quiet reaches each console at once
  auto written = Clock::now();
  for (const ServerInstance& s : servers) {
    std::ofstream log(fs::path(s.path) / "logs" / "latest.log", std::ios::app);
    log << "after the quiet " << s.id << "\n";
  }
  Clock::duration slowest{};
  for (const ServerInstance& s : servers) {
    bool shown = false;
    while (!shown && Clock::now() - written < 10s) {
      shown = holds(s.id, "after the quiet " + s.id);
      if (!shown) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(shown) << s.id;
    slowest = std::max(slowest, Clock::now() - written);
  }
  std::printf("the line after the quiet reached all %d consoles within %lld ms\n", count,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  // BusyBox's tail looks at its file once a second
  EXPECT_LT(slowest, GetParam().busybox ? 2500ms : 1000ms);
  for (const ServerInstance& s : servers) EXPECT_EQ(console_of(s.id), (std::vector<std::string>{"started " + s.id, "after the quiet " + s.id}));

  // a server started on the host, and stopped there, is seen so by the watcher
  auto recorded = [&] { return app.remote().running.with([&](auto& running) { return running.contains(later.id); }); };
  auto until = [&](bool wanted) {
    for (auto by = Clock::now() + 30s; Clock::now() < by; std::this_thread::sleep_for(50ms))
      if (recorded() == wanted) return true;
    return false;
  };
  EXPECT_FALSE(recorded());
  {
    test::ServerRun run(later.path, run_java);
    ASSERT_EQ(run.spawn_error(), "");
    EXPECT_TRUE(until(true)) << "a server started on the host is found";
    EXPECT_TRUE(eventually_shows(later.id, "started later"));
  }
  EXPECT_TRUE(until(false)) << "a server stopped on the host is no longer running";
}

INSTANTIATE_TEST_SUITE_P(OnOneHost, IdleConsoles, testing::Values(Quiet{10, false}, Quiet{20, false}, Quiet{10, true}),
                         [](const testing::TestParamInfo<Quiet>& info) {
                           return std::to_string(info.param.consoles) + (info.param.busybox ? "OnBusyBox" : "");
                         });

}  // namespace
}  // namespace ov
