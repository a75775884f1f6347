// The host watcher's shell on a real sshd: listings on one channel, the
// same answer while no Java came or went (a process that becomes Java in
// place included), and a shell that dies or stops answering replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "base/text.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/sshd_fixture.hpp"
#include "ssh/state.hpp"
#include "ssh/watch_shell.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The shells the sshd runs for our channels (not its own processes).
std::set<pid_t> shells_below(pid_t root) {
  std::set<pid_t> shells;
  for (pid_t pid : test::processes_below(root)) {
    std::ifstream comm(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "sshd") shells.insert(pid);
  }
  return shells;
}

class WatchShellTest : public test::TempHomeTest {
 protected:
  test::Sshd sshd;
  RemoteState state;
  fs::path java, folder;
  uid_t account_uid = 0;

  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(test::connect_as(sshd.host("h1")));
    java = sshd.dir() / "jdk" / "bin" / "java";  // a JVM's name, as the listing looks for
    fs::create_directories(java.parent_path());
    fs::copy_file("/bin/sleep", java, fs::copy_options::overwrite_existing);
    folder = sshd.dir() / "root" / "srv";
    fs::create_directories(folder / "logs");
    test::write_file(folder / "logs" / "latest.log", "line\n");
  }
  void TearDown() override {
    state.stop_and_join();
    for (const char* host : {"h1", "h2", "h3"}) forget_ssh_connection(host);
    TempHomeTest::TearDown();
  }
  // Host h2: the sshd again, with an account of its own (whose processes are the only ones its
  // listing looks at), and a connection of the test's as that account.
  // (`pid_max`: the sshd in a process namespace of its own whose numbers go up to that.)
  std::shared_ptr<SshConnection> own_account(unsigned pid_max = 0) {
    uid_t uid = account_uid = test::Sshd::free_uid();
    EXPECT_NE(uid, 0u);
    if (uid == 0) return nullptr;
    sshd.accounts = {{"ovwatcher", "/bin/sh", "", "", uid}};
    sshd.pid_max = pid_max;
    sshd.start('A');
    SshHost host = sshd.host("h2");
    host.username = "ovwatcher";
    auto conn = test::connect_as(host);
    EXPECT_TRUE(conn);
    return conn;
  }
  // The pid the listing found running in the folder, 0 for none.
  uint32_t found(WatchShell& shell) {
    auto listing = shell.list({{"s1", folder.string()}}, false, {}, 30s);
    EXPECT_TRUE(listing) << listing.error();
    if (!listing) return 0;
    auto servers = parse_found_servers(listing->text, {{"s1", folder.string()}});
    return servers.contains("s1") ? servers.at("s1").pid : 0;
  }
  // Whether a listing is new, not the last one again: a new one tells where the log of `folder` is.
  std::optional<bool> anew(WatchShell& shell, const Pairs& servers) {
    auto listing = shell.list(servers, false, {folder.string()}, 30s);
    EXPECT_TRUE(listing) << listing.error();
    if (!listing) return std::nullopt;
    return !listing->places.empty();
  }
  // Lists until the server is seen as `wanted` says, at most 30 s.
  bool seen(WatchShell& shell, const std::function<bool(uint32_t)>& wanted) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (wanted(found(shell))) return true;
    return false;
  }
};

TEST_F(WatchShellTest, ListsOnOneChannelAndSeesEveryJavaThatStartsEndsOrBecomesOne) {
  WatchShell shell(state, "h1");
  EXPECT_EQ(found(shell), 0u);
  size_t sessions = sshd.sessions_started();
  {
    test::ServerRun run(folder, {java.string(), "600"});
    ASSERT_EQ(run.spawn_error(), "");
    ASSERT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
    // a new listing tells where the logs asked for are now
    auto listing = shell.list({{"s1", folder.string()}}, true, {"/no/such/folder", folder.string()}, 30s);
    ASSERT_TRUE(listing) << listing.error();
    struct stat at {};
    ASSERT_EQ(::stat((folder / "logs" / "latest.log").c_str(), &at), 0);
    EXPECT_EQ(listing->places, (std::map<size_t, LogPlace>{{1, LogPlace{std::to_string(at.st_ino), 5}}}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
  }
  EXPECT_TRUE(seen(shell, [](uint32_t pid) { return pid == 0; })) << "a Java that ended is seen gone";
  {
    // a process that turns into Java in place (a start script's last exec) keeps its pid
    test::ServerRun run(folder, {"/bin/sh", "-c", "sleep 1; exec '" + java.string() + "' 600"});
    ASSERT_EQ(run.spawn_error(), "");
    EXPECT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
  }
  EXPECT_EQ(sshd.sessions_started(), sessions) << "every listing on the one channel";
}

TEST_F(WatchShellTest, AShellThatEndsOrStopsAnsweringIsReplaced) {
  WatchShell shell(state, "h1");
  EXPECT_EQ(found(shell), 0u);
  auto first = shells_below(sshd.pid());
  ASSERT_FALSE(first.empty());
  size_t sessions = sshd.sessions_started();
  for (pid_t pid : first) ::kill(pid, SIGKILL);
  test::ServerRun run(folder, {java.string(), "600"});
  ASSERT_EQ(run.spawn_error(), "");
  EXPECT_TRUE(seen(shell, [&](uint32_t pid) { return pid == static_cast<uint32_t>(run.pid()); }));
  EXPECT_EQ(sshd.sessions_started(), sessions + 1) << "a new shell on a new channel";

  // one that stops answering fails its request within the limit, and the next one gets a new shell
  auto second = shells_below(sshd.pid());
  for (pid_t pid : second) ::kill(pid, SIGSTOP);
  auto hung = shell.list({{"s1", folder.string()}}, true, {}, 2s);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "SSH 서버가 2초 안에 답하지 않았어요.");
  for (pid_t pid : second) ::kill(pid, SIGKILL);
  EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
  // a script's output, on the same shell
  auto ran = shell.run("echo one\nexit 3\necho never", 30s);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, "one\n");
  EXPECT_EQ(found(shell), static_cast<uint32_t>(run.pid()));
}

// A shell that replaced an ended one has listed nothing yet: its first
// answer is a listing, never "the same as the last", which would keep a
// Java that ended meanwhile in the list.
TEST_F(WatchShellTest, ANewShellsFirstAnswerIsAListingOfItsOwn) {
  WatchShell shell(state, "h1");
  auto run = std::make_unique<test::ServerRun>(folder, std::vector<std::string>{java.string(), "600"});
  ASSERT_EQ(run->spawn_error(), "");
  const auto pid = static_cast<uint32_t>(run->pid());
  ASSERT_TRUE(seen(shell, [&](uint32_t found_pid) { return found_pid == pid; }));
  EXPECT_EQ(found(shell), pid);
  for (pid_t shell_pid : shells_below(sshd.pid())) ::kill(shell_pid, SIGKILL);
  run.reset();
  EXPECT_EQ(found(shell), 0u) << "the Java ended while no shell looked";
}

// The shell of an account of its own judges "nothing changed" by the
// processes its listing looks at, the account's own: another account's
// programs coming and going, a Java of another account among them, leave
// the listing the same (no new one, which would tell where the logs are),
// while a Java of the account's own that starts is listed at once.
TEST_F(WatchShellTest, AnotherAccountsProcessesComingAndGoingChangeNothing) {
  auto conn = own_account();
  ASSERT_TRUE(conn);
  const fs::path other = sshd.dir() / "root" / "other";
  fs::create_directories(other);
  const Pairs servers{{"s1", folder.string()}, {"s2", other.string()}};
  WatchShell shell(state, "h2");
  auto listed_anew = [&] { return anew(shell, servers); };
  auto run_as_account = [&](const std::string& in, const std::string& seconds) {
    auto ran = ssh_run(*conn, "cd " + shell_quote(in) + " && { " + shell_quote(java.string()) + " " + seconds +
                                  " </dev/null >/dev/null 2>&1 & }");
    ASSERT_TRUE(ran) << ran.error();
  };
  run_as_account(folder.string(), "600");
  EXPECT_EQ(listed_anew(), true);
  EXPECT_EQ(listed_anew(), false) << "nothing changed";
  {
    // this one's programs (the test's user), coming and going, and a Java of its own
    test::ServerRun java_of_another(other, {java.string(), "600"});
    ASSERT_EQ(java_of_another.spawn_error(), "");
    std::atomic<bool> churning = true;
    std::jthread churn([&] {
      while (churning) test::run_program({"/bin/sh", "-c", "for i in 1 2 3 4 5 6 7 8; do sleep 0.1 & done; wait"});
    });
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(listed_anew(), false) << "another account's processes change nothing, pass " << i;
      std::this_thread::sleep_for(200ms);
    }
    churning = false;
  }
  // a Java of the account's own
  run_as_account(other.string(), "600");
  EXPECT_EQ(listed_anew(), true);
  auto listing = shell.list(servers, true, {}, 30s);
  ASSERT_TRUE(listing) << listing.error();
  auto found_now = parse_found_servers(listing->text, servers);
  EXPECT_EQ(found_now.size(), 2u);
  // the account's Javas end with the test
  for (const auto& [id, run] : found_now) ::kill(static_cast<pid_t>(run.pid), SIGKILL);
}

// A server of the account's own is listed at the first look after it runs,
// however it came to run on a host where nothing else of the account's
// changes: a Java, a Pumpkin (found by its program as the listing finds it),
// a start script that a listing saw before its last exec made it Java in
// place (the same pid, no other process started or ended), and a service's
// process that a listing saw before it took the account's id and became
// its Java.
TEST_F(WatchShellTest, AServerOfTheAccountsOwnIsListedAtTheFirstLookHoweverItBegan) {
  auto conn = own_account();
  ASSERT_TRUE(conn);
  const fs::path pumpkin = sshd.dir() / "pumpkin" / "pumpkin-x86_64-unknown-linux-gnu";
  fs::create_directories(pumpkin.parent_path());
  fs::copy_file("/bin/sleep", pumpkin, fs::copy_options::overwrite_existing);
  const fs::path go = sshd.dir() / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0666), 0);
  ::chmod(go.c_str(), 0666);
  const Pairs servers{{"s1", folder.string()}};
  WatchShell shell(state, "h2");
  auto comm = [](uint32_t pid) {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    std::getline(in, name);
    return name;
  };
  auto listed = [&](bool fresh) -> uint32_t {
    auto listing = shell.list(servers, fresh, {}, 30s);
    EXPECT_TRUE(listing) << listing.error();
    if (!listing) return 0;
    auto found_now = parse_found_servers(listing->text, servers);
    return found_now.contains("s1") ? found_now.at("s1").pid : 0;
  };
  struct Start {
    std::string what, command, first_name, name;
    bool by_the_host = false;  // started by root there, not by the account
  };
  const std::vector<Start> starts{
      {"a Java", shell_quote(java.string()) + " 600", "java", "java"},
      {"a Pumpkin", shell_quote(pumpkin.string()) + " 600", "pumpkin-x86_64-", "pumpkin-x86_64-"},
      {"a start script that becomes Java in place",
       "sh -c 'read -r x <\"$0\"; exec \"$1\" 600' " + shell_quote(go.string()) + " " + shell_quote(java.string()),
       "sh", "java"},
      {"a service's process that becomes the account's Java",
       "read -r x <\"$0\"; exec setpriv --reuid=" + std::to_string(account_uid) + " --regid=" +
           std::to_string(account_uid) + " --clear-groups \"$1\" 600",
       "sh", "java", true},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    ASSERT_EQ(listed(true), 0u);
    ASSERT_EQ(listed(false), 0u) << "nothing changed";
    std::optional<uint32_t> pid;
    std::optional<test::ServerRun> service;
    if (start.by_the_host) {
      service.emplace(folder, std::vector<std::string>{"/bin/sh", "-c", start.command, go.string(), java.string()});
      ASSERT_EQ(service->spawn_error(), "");
      pid = static_cast<uint32_t>(service->pid());
    } else {
      auto ran = ssh_run(*conn, "cd " + shell_quote(folder.string()) + " && { " + start.command +
                                    " </dev/null >/dev/null 2>&1 & echo $!; }");
      ASSERT_TRUE(ran) << ran.error();
      pid = parse_whole_number<uint32_t>(trim(ran->out));
      ASSERT_TRUE(pid) << ran->out << ran->err;
    }
    auto named = [&](const std::string& name) {
      for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
           std::this_thread::sleep_for(10ms))
        if (comm(*pid) == name) return true;
      return false;
    };
    ASSERT_TRUE(named(start.first_name));
    if (start.first_name != start.name) {
      // a full listing sees it as it is before its exec
      EXPECT_EQ(listed(true), 0u);
      std::ofstream(go) << "go\n";
      ASSERT_TRUE(named(start.name));
    }
    EXPECT_EQ(listed(false), *pid) << "at the first look";
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    // (ended, though maybe not yet reaped: its program is gone)
    std::error_code failed;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         fs::exists(fs::path("/proc") / std::to_string(*pid) / "exe", failed) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(10ms);
  }
}

// Threads that a Java of the account's own starts and ends (each under the
// program's name, as a Java's main thread is) are no processes and change
// nothing.
TEST_F(WatchShellTest, ThreadsComingAndGoingChangeNothing) {
  auto conn = own_account();
  ASSERT_TRUE(conn);
  const fs::path threads_java = sshd.dir() / "threads" / "java";
  fs::create_directories(threads_java.parent_path());
  fs::create_symlink("/usr/bin/python3", threads_java);  // a process's name is its program's as started
  const Pairs servers{{"s1", folder.string()}};
  WatchShell shell(state, "h2");
  auto listed_anew = [&] { return anew(shell, servers); };
  EXPECT_EQ(listed_anew(), true);
  EXPECT_EQ(listed_anew(), false) << "nothing changed";

  auto ran = ssh_run(*conn, "cd " + shell_quote(folder.string()) + " && { " + shell_quote(threads_java.string()) +
                                " -c " +
                                shell_quote("import threading, time\nfor _ in range(1200):\n"
                                            "    threading.Thread(target=time.sleep, args=(0.3,)).start()\n"
                                            "    time.sleep(0.05)\n") +
                                " </dev/null >/dev/null 2>&1 & echo $!; }");
  ASSERT_TRUE(ran) << ran.error();
  const uint32_t threaded = parse_whole_number<uint32_t>(trim(ran->out)).value_or(0);
  ASSERT_NE(threaded, 0u);
  EXPECT_EQ(listed_anew(), true) << "a Java of the account's own came";
  size_t most_threads = 0;
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(200ms);
    std::error_code failed;
    size_t now = 0;
    for (auto it = fs::directory_iterator(fs::path("/proc") / std::to_string(threaded) / "task", failed);
         !failed && it != fs::directory_iterator(); it.increment(failed))
      ++now;
    most_threads = std::max(most_threads, now);
    EXPECT_EQ(listed_anew(), false) << "its threads change nothing, pass " << i;
  }
  EXPECT_GT(most_threads, 3u) << "the Java made threads";
  ::kill(static_cast<pid_t>(threaded), SIGKILL);
  EXPECT_TRUE(seen(shell, [](uint32_t pid) { return pid == 0; })) << "the Java that ended is seen gone";
  EXPECT_EQ(listed_anew(), false) << "nothing changed";
}

// The host's process numbers go round between two passes (a namespace whose
// numbers go up to 400, where the host starts hundreds of programs): a Java
// of the account's own that came meanwhile is seen at the first look
// wherever its number lies, one that took the number of one that ended
// meanwhile is another, and the programs the host starts change nothing.
TEST_F(WatchShellTest, AJavaIsSeenAtTheFirstLookWhereverTheNumbersWentMeanwhile) {
  auto conn = own_account(400);
  ASSERT_TRUE(conn);
  auto root = test::connect_as(sshd.host("h3"));  // the host's root, in the namespace too
  ASSERT_TRUE(root);
  const Pairs servers{{"s1", folder.string()}};
  WatchShell shell(state, "h2");
  auto listing = [&]() -> std::pair<std::optional<bool>, uint32_t> {
    auto listed = shell.list(servers, false, {folder.string()}, 30s);
    EXPECT_TRUE(listed) << listed.error();
    if (!listed) return {std::nullopt, 0};
    auto found_now = parse_found_servers(listed->text, servers);
    return {!listed->places.empty(), found_now.contains("s1") ? found_now.at("s1").pid : 0};
  };
  auto on_host = [&](SshConnection& as, const std::string& command) {
    auto ran = ssh_run(as, command);
    EXPECT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran ? ran->status : -1, 0) << command << ": " << (ran ? ran->err : "");
    return ran ? trim(ran->out) : std::string();
  };
  // the host's numbers once round and further: 150 programs in a round of 100 numbers
  auto go_round = [&] { on_host(*root, "i=0; while [ $i -lt 150 ]; do /bin/true; i=$((i + 1)); done"); };
  const std::string java_here = "cd " + shell_quote(folder.string()) + " && ";
  const std::string as_account = "setpriv --reuid=" + std::to_string(account_uid) + " --regid=" +
                                 std::to_string(account_uid) + " --clear-groups " + shell_quote(java.string()) + " 600";
  // a Java of the account's, started by the host as the next number after `before` (a number free
  // by then), or as the account itself
  auto java_after = [&](uint32_t before) {
    return on_host(*root, java_here + "echo " + std::to_string(before) + " >/proc/sys/kernel/ns_last_pid && { " +
                              as_account + " </dev/null >/dev/null 2>&1 & echo $!; }");
  };
  auto end_java = [&](uint32_t pid) {
    std::string p = std::to_string(pid);
    on_host(*root, "kill -9 " + p + "; while [ -e /proc/" + p + " ]; do sleep 0.05; done; sleep 0.05");
  };
  EXPECT_EQ(listing(), (std::pair<std::optional<bool>, uint32_t>{true, 0}));
  EXPECT_EQ(listing().first, false) << "nothing changed";

  // a Java, and the host's programs going round after it
  auto first = parse_whole_number<uint32_t>(
      on_host(*conn, java_here + "{ " + shell_quote(java.string()) + " 600 </dev/null >/dev/null 2>&1 & echo $!; }"));
  ASSERT_TRUE(first);
  go_round();
  EXPECT_EQ(listing(), (std::pair<std::optional<bool>, uint32_t>{true, *first})) << "seen at the first look";
  go_round();
  EXPECT_EQ(listing().first, false) << "the host's programs change nothing";

  // ended, and another in its number before the next look
  end_java(*first);
  EXPECT_EQ(java_after(*first - 1), std::to_string(*first));
  EXPECT_EQ(listing(), (std::pair<std::optional<bool>, uint32_t>{true, *first})) << "another Java in its number";
  EXPECT_EQ(listing().first, false);

  // ended, the numbers round, and another below where they were
  end_java(*first);
  go_round();
  auto last = parse_whole_number<uint32_t>(on_host(*root, "read -r _ _ _ _ p </proc/loadavg && echo $p"));
  ASSERT_TRUE(last);
  auto lower = parse_whole_number<uint32_t>(java_after(*last - 40));
  ASSERT_TRUE(lower);
  EXPECT_LT(*lower, *last);
  EXPECT_EQ(listing(), (std::pair<std::optional<bool>, uint32_t>{true, *lower})) << "below the last number";
  end_java(*lower);
  EXPECT_EQ(listing(), (std::pair<std::optional<bool>, uint32_t>{true, 0})) << "an ended Java is seen gone";
}

}  // namespace
}  // namespace ov
