// The monitoring tables and the resource snapshot on each place, measured
// against real processes, real file systems and real shell commands.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "live/monitoring.hpp"
#include "live/resource_snapshot.hpp"
#include "platform/process.hpp"
#include "platform/process_handle.hpp"
#include "power/process_table.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov::live {
namespace {

// user + system ticks of one process, from the system itself
uint64_t ticks_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name in field 2 stands in parentheses and may itself hold spaces or a closing one,
  // so counting starts after the last of them. Adding 2 skips ") " and lands on field 3. The
  // process must still exist: on empty text rfind gives npos, adding 2 wraps to 1, and substr
  // throws.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string word;
  uint64_t utime = 0, stime = 0;
  for (int field = 3; field <= 15 && rest >> word; ++field) {
    if (field == 14) utime = std::stoull(word);
    if (field == 15) stime = std::stoull(word);
  }
  return utime + stime;
}

// A process with no pipes of ours.
platform::SpawnRequest quiet(std::vector<std::string> argv) {
  platform::SpawnRequest request;
  request.argv = std::move(argv);
  // Without pipes nobody has to drain the output, so the child cannot block on a full one.
  request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
  return request;
}

// Keeps one shell spinning for as long as the object lives, which gives the CPU figures something
// to measure.
struct Busy {
  platform::Child child;
  Busy() {
    auto spawned = platform::Child::spawn(quiet({"sh", "-c", "while :; do :; done"}));
    // EXPECT and not ASSERT, because the fatal form returns from the function and does not compile
    // in a constructor.
    EXPECT_TRUE(spawned) << spawned.error();
    child = std::move(*spawned);
  }
  ~Busy() {
    // The loop does not end by itself, so the kill has to come before the wait, which then reaps
    // the process.
    child.kill_tree();
    child.wait();
  }
  pid_t pid() const { return child.pid(); }
};

// Writes the table entry directly, so a test can choose the age of the snapshot without a
// live.json.
void store_tps(App& app, const std::string& id, TpsSnapshot snapshot) {
  app.measurements().tps.with([&](auto& table) { table[id] = snapshot; });
}

// The memory column of the history, oldest sample first. Unknown figures stay in the list as
// nullopt, so positions match the order of the pushes.
std::vector<std::optional<uint64_t>> memories(App& app, const std::string& id) {
  std::vector<std::optional<uint64_t>> out;
  for (const ResourceSample& s : get_resource_history(app, id)) out.push_back(s.memoryMib);
  return out;
}

class MonitoringTables : public test::ServerFolderTest {
 protected:
  // Takes the SSH runner away while the fixture is built and keeps the former one. A test that
  // needs real SSH puts it back itself.
  SshExec saved_exec = provide_ssh_exec({});
  void TearDown() override {
    // The functions the tests hand in capture locals by reference, so they must not stay
    // registered once the test body is over.
    provide_panel_stats({});
    provide_remote_pid({});
    provide_ssh_exec(saved_exec);
    ServerFolderTest::TearDown();
  }
};

TEST_F(MonitoringTables, TpsSnapshotAgesOutButSamplesKeepItsFigures) {
  EXPECT_EQ(*get_tps_snapshot(app, "never"), std::nullopt);
  uint64_t now = unix_time_secs();
  // An age of exactly 60 seconds still counts as fresh, 61 does not.
  store_tps(app, "s", {19.5f, 51.2f, now - 60, 2048});
  EXPECT_TRUE(get_tps_snapshot(app, "s")->has_value());
  store_tps(app, "s", {19.5f, 51.2f, now - 61, 2048});
  EXPECT_EQ(*get_tps_snapshot(app, "s"), std::nullopt);
  store_tps(app, "f", {20.0f, std::nullopt, now + 100, std::nullopt});
  EXPECT_TRUE(get_tps_snapshot(app, "f")->has_value()) << "a time ahead of the clock counts as fresh";

  // The entry is 61 seconds old and no longer reported, yet the sample takes its tps of 19.5 and
  // its heap of 2048. The 700 given here as the memory of the process is not used.
  record_resource_sample(app, "s", 12.5f, 700);
  auto history = get_resource_history(app, "s");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].tps, 19.5f);
  EXPECT_EQ(history[0].memoryMib, 2048u);
  EXPECT_EQ(history[0].cpuPercent, 12.5f);
  EXPECT_LE(now, history[0].at);
}

// What is recorded as memory depends on the add-on mark and the stored heap: unknown while nothing
// was read, the process's figure when the add-on is missing, unknown again while the add-on has
// given no heap, then the heap.
TEST_F(MonitoringTables, SampleMemoryFollowsWhatIsKnownOfTheAddOn) {
  push_resource_sample(app, "m", 1, 700, std::nullopt);  // never read: unknown
  mark_addon_data("m", false);
  push_resource_sample(app, "m", 1, 700, std::nullopt);  // no add-on: the process's memory
  mark_addon_data("m", true);
  push_resource_sample(app, "m", 1, 700, std::nullopt);  // add-on without heap figure yet
  store_tps(app, "m", {20.0f, std::nullopt, unix_time_secs(), 1500});
  push_resource_sample(app, "m", 1, 700, std::nullopt);  // the add-on's heap
  EXPECT_EQ(memories(app, "m"), (std::vector<std::optional<uint64_t>>{std::nullopt, 700, std::nullopt, 1500}));
  EXPECT_TRUE(get_resource_history(app, "other").empty());
}

TEST_F(MonitoringTables, HistoryKeepsTheNewest600) {
  // The index doubles as the CPU figure, so the ends of the history tell which sample went. Of 0
  // to 600 the first is dropped, leaving 1 to 600.
  for (int i = 0; i < 601; ++i) push_resource_sample(app, "h", static_cast<float>(i), 0, std::nullopt);
  auto history = get_resource_history(app, "h");
  ASSERT_EQ(history.size(), 600u);
  EXPECT_EQ(history.front().cpuPercent, 1.0f);
  EXPECT_EQ(history.back().cpuPercent, 600.0f);
}

TEST_F(MonitoringTables, SystemMemoryIsTheMachinesTotal) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  // The first line of /proc/meminfo reads "MemTotal: <number> kB", so shifting by 10 bits turns
  // the number into MiB.
  meminfo >> key >> kib;
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_EQ(system_memory_mib(app), kib >> 10);
}

TEST(ProcessTree, DescendantsCountTo17GenerationsDown) {
  std::unordered_map<pid_t, platform::ProbedProcess> table;
  table[100] = {1};
  // a chain of 18 generations below 100: 101 is its child, 118 the 18th
  for (pid_t pid = 101; pid <= 118; ++pid) table[pid] = {pid - 1};
  table[200] = {1};
  table[201] = {999};  // its parent is not in the table
  // 117 is 17 steps below the root and still belongs, 118 is one step too far. With the root that
  // makes 18 members.
  auto members = process_tree_members(table, 100);
  EXPECT_TRUE(members.contains(117));
  EXPECT_FALSE(members.contains(118));
  EXPECT_EQ(members.size(), 18u);  // the root and 17 generations
  // The root is a member of its own tree even when the table does not know it.
  EXPECT_EQ(process_tree_members(table, 555), (std::unordered_set<pid_t>{555}));
}

TEST_F(MonitoringTables, StoppedLocalServerHasDiskFiguresOnly) {
  ServerInstance s;
  s.id = "stopped", s.name = "S", s.path = folder.string();
  ASSERT_TRUE(test::add_instances({s}));
  auto snapshot = get_resource_snapshot(app, "stopped");
  ASSERT_TRUE(snapshot) << snapshot.error();
  struct statvfs fs_info {};
  ASSERT_EQ(::statvfs(folder.c_str(), &fs_info), 0);
  EXPECT_EQ(snapshot->cpuPercent, 0.0f);
  EXPECT_EQ(snapshot->memoryMib, 0u);
  // statvfs counts blocks in units of f_frsize, so the product is bytes and the shift by 20 gives
  // MiB.
  EXPECT_EQ(snapshot->diskTotalMib, (uint64_t(fs_info.f_blocks) * fs_info.f_frsize) >> 20);
  // every free byte of the volume, the blocks kept for root among them
  EXPECT_NEAR(double(snapshot->diskFreeMib), double((uint64_t(fs_info.f_bfree) * fs_info.f_frsize) >> 20), 64.0);
  EXPECT_TRUE(get_resource_history(app, "stopped").empty());

  // With the folder gone even the disk figures fail, so the whole snapshot is an error with the
  // system's reason in it.
  fs::remove_all(folder);
  auto gone = get_resource_snapshot(app, "stopped");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "그 파일이나 폴더가 없어요. (No such file or directory)");
  EXPECT_EQ(get_resource_snapshot(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

TEST_F(MonitoringTables, RunningLocalServerCountsItsProcessTree) {
  ServerInstance s;
  s.id = "busy", s.name = "B", s.path = folder.string();
  ASSERT_TRUE(test::add_instances({s}));
  // a shell whose busy loop runs in a child: only the tree walk finds the CPU
  auto spawned = platform::Child::spawn(quiet({"sh", "-c", "(while :; do :; done) & wait"}));
  ASSERT_TRUE(spawned) << spawned.error();
  pid_t shell = spawned->pid();
  // Enters the shell as the server's process, as if the app had started it. The start time goes
  // with the pid because the system may give the same pid to another process later.
  app.processes().with([&](auto& table) {
    ManagedProcess& p = table["busy"];
    p.server_id = "busy";
    p.pid = static_cast<uint32_t>(shell);
    p.start_time = platform::process_start_time(shell).value_or(0);
  });
  // Gives the shell time to fork its loop before the process table is read.
  std::this_thread::sleep_for(200ms);
  // CPU use is the difference between two readings. This call takes the first one and also fills
  // the process table searched below.
  ASSERT_TRUE(get_resource_snapshot(app, "busy"));
  pid_t loop = 0;
  for (const auto& [pid, p] : app.monitoring().system.with([](auto& probe) { return probe.processes(); }))
    if (p.parent == shell) loop = pid;
  ASSERT_NE(loop, 0);
  // The ticks are read before the sleep and again after the snapshot, so they cover about the same
  // stretch as the app's own window.
  uint64_t before = ticks_of(loop) + ticks_of(shell);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);
  auto snapshot = get_resource_snapshot(app, "busy");
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t after = ticks_of(loop) + ticks_of(shell);
  uint64_t tree_bytes = app.monitoring().system.with([&](auto& probe) { return process_tree_usage(probe, shell).first; });
  // Counting the shell alone would fall short of this bound. Taking half of the loop's memory
  // leaves room for sizes read at slightly different moments.
  EXPECT_GE(tree_bytes, platform::SystemProbe::resident_bytes(shell) + platform::SystemProbe::resident_bytes(loop) / 2);
  // Everything is cleaned up before the next ASSERT, which would leave the function on failure
  // with the loop still running.
  app.processes().with([](auto& table) { table.clear(); });
  spawned->kill_tree();
  spawned->wait();
  ASSERT_TRUE(snapshot);
  // what the system says the tree used over about the same second
  double achieved = double(after - before) / double(::sysconf(_SC_CLK_TCK)) / elapsed * 100.0 /
                    double(platform::SystemProbe::logical_processors());
  // The ticks become seconds, then a share of the elapsed time, then a share of all processors.
  // 100 ticks at 100 per second over 1 second on 8 processors are 12.5 percent, and the margin is
  // then 12.5 * 0.15 + 0.5 = 2.375.
  EXPECT_NEAR(snapshot->cpuPercent, achieved, achieved * 0.15 + 0.5);
  EXPECT_EQ(get_resource_history(app, "busy").size(), 2u) << "one sample per call while it runs";
}

// Snapshots a few milliseconds apart (the home screen asks for every
// server at once) report the figure of the last whole window, never one
// from the clock ticks of a few milliseconds.
TEST_F(MonitoringTables, SnapshotsMillisecondsApartKeepTheLastWholeWindowsFigure) {
  ServerInstance s;
  s.id = "busy", s.name = "B", s.path = folder.string();
  ASSERT_TRUE(test::add_instances({s}));
  Busy busy;
  app.processes().with([&](auto& table) {
    ManagedProcess& p = table["busy"];
    p.server_id = "busy";
    p.pid = static_cast<uint32_t>(busy.pid());
    p.start_time = platform::process_start_time(busy.pid()).value_or(0);
  });
  // Takes the first reading, from which the window measured one second later is counted.
  ASSERT_TRUE(get_resource_snapshot(app, "busy"));
  uint64_t before = ticks_of(busy.pid());
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);
  // Closes the window of one second and starts the next. The calls in the loop below fall into
  // that new one.
  auto measured = get_resource_snapshot(app, "busy");
  auto returned = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(returned - start).count();
  uint64_t after = ticks_of(busy.pid());
  ASSERT_TRUE(measured);
  for (int i = 0; i < 5; ++i) {
    // still inside the window that call began (a loaded machine may be slow)
    if (std::chrono::steady_clock::now() - returned > 600ms) break;
    auto again = get_resource_snapshot(app, "busy");
    ASSERT_TRUE(again);
    // Compared for exact equality: the last figure is handed out again, where a new measurement
    // would differ a little.
    EXPECT_EQ(again->cpuPercent, measured->cpuPercent) << "call " << i;
  }
  double achieved = double(after - before) / double(::sysconf(_SC_CLK_TCK)) / elapsed * 100.0 /
                    double(platform::SystemProbe::logical_processors());
  EXPECT_NEAR(measured->cpuPercent, achieved, achieved * 0.15 + 0.5);
  // The entry goes before the destructor of busy kills the process, so the table does not keep a
  // dead pid.
  app.processes().with([](auto& table) { table.clear(); });
}

TEST_F(MonitoringTables, SshServerIsMeasuredByItsHostsShell) {
  // a real sshd on loopback, reached by the SSH area: this machine is the host
  test::Sshd sshd;
  ASSERT_TRUE(save_ssh_host(sshd.host("host-1"), std::nullopt));
  // The fixture took the real runner away, and this test needs it to reach the sshd.
  provide_ssh_exec(saved_exec);
  ServerInstance s;
  s.id = "ssh", s.name = "S", s.path = folder.string(), s.remoteHost = "host-1";
  ASSERT_TRUE(test::add_instances({s}));
  Busy busy;
  pid_t pid = busy.pid();
  // pid is captured by reference, so the assignments further down change what the app is told. 0
  // means that no process is known.
  provide_remote_pid([&](App&, std::string_view id) { return id == "ssh" ? static_cast<uint32_t>(pid) : 0u; });
  std::this_thread::sleep_for(100ms);
  auto snapshot = get_resource_snapshot(app, "ssh");
  ASSERT_TRUE(snapshot);
  EXPECT_GT(snapshot->cpuPercent, 0.0f);
  EXPECT_LE(snapshot->cpuPercent, 100.0f);
  struct statvfs info {};
  ASSERT_EQ(::statvfs(folder.c_str(), &info), 0);
  // df reports 1024-byte blocks, so the remote total is rounded down to MiB from the same block
  // counts. The free figure below uses f_bavail, which leaves out the blocks kept for root, unlike
  // the local snapshot with f_bfree.
  EXPECT_EQ(snapshot->diskTotalMib, uint64_t(info.f_blocks) * info.f_frsize / 1024 / 1024);
  EXPECT_NEAR(double(snapshot->diskFreeMib), double(uint64_t(info.f_bavail) * info.f_frsize / 1024 / 1024), 64.0);
  EXPECT_EQ(get_resource_history(app, "ssh").size(), 1u);

  pid = 0;  // no process known: disk only, no sample
  auto idle = get_resource_snapshot(app, "ssh");
  EXPECT_EQ(idle->cpuPercent, 0.0f);
  EXPECT_EQ(idle->diskTotalMib, snapshot->diskTotalMib);
  // The count stays at 1: a call without a known process adds no sample.
  EXPECT_EQ(get_resource_history(app, "ssh").size(), 1u);

  pid = 999999999;  // its stat file is gone: zeros, still a sample
  auto died = get_resource_snapshot(app, "ssh");
  EXPECT_EQ(died->cpuPercent, 0.0f);
  EXPECT_EQ(died->memoryMib, 0u);
  EXPECT_EQ(get_resource_history(app, "ssh").size(), 2u);
}

// A host of many cores up for days: the counters of /proc/stat pass 2^31,
// which mawk prints as 2.6e+09 unless told otherwise.
TEST(RemoteUsage, CountersPastTwoToTheThirtyFirstAreReadWhole) {
  test::TempDir scratch;
  fs::path dir = scratch.path() / "big-counters";
  fs::create_directories(dir);
  {
    // The first line adds up to 1500000000 + 1500000000 + 1000000000 = 4000000000, well past 2^31
    // = 2147483648.
    std::ofstream(dir / "stat") << "cpu  1500000000 0 1500000000 1000000000 0 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7\n";
  }
  // The bind mount puts the prepared file over /proc/stat in a private mount namespace, so the
  // rest of the machine keeps its real counters. The file reaches the shell as $0 and the script
  // as $1, which avoids quoting either of them.
  auto done = test::run_program({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 "mount --bind \"$0\" /proc/stat && exec sh -c \"$1\"", (dir / "stat").string(),
                                 remote_cpu_script(static_cast<uint32_t>(::getpid()))});
  // Without the right to make a namespace the command fails and prints nothing, and the test is
  // skipped. A failure with output still goes on to the checks.
  if (!done.status.success() && done.out.empty()) GTEST_SKIP() << "no mount namespace here: " << done.err;
  std::istringstream words(done.out);
  std::vector<std::string> read((std::istream_iterator<std::string>(words)), {});
  // The words are u1, u2, t1, t2, the resident memory and the processor count, so 2 and 3 are the
  // two totals.
  ASSERT_EQ(read.size(), 6u) << done.out;
  EXPECT_EQ(read[2], "4000000000");
  EXPECT_EQ(read[3], "4000000000");
  EXPECT_EQ(parse_remote_usage(done.out).cpu_percent, 0.0f) << "no tick passed on the fixed counters";
}

TEST(RemoteUsage, ScriptOutputAndQuoting) {
  // A quote in the path ends the quoted part, adds an escaped quote and opens a new part. awk
  // skips the header line of df and prints the free figure before the total.
  EXPECT_EQ(remote_disk_command("/srv/it's here"), "df -Pk -- '/srv/it'\\''s here' 2>/dev/null | awk 'NR==2{print $4, $2}'");
  EXPECT_TRUE(remote_cpu_script(42).starts_with("p=/proc/42\n[ -r $p/stat ] || exit 1\n"));
  EXPECT_TRUE(remote_cpu_script(42).ends_with("\necho \"$u1 $u2 $t1 $t2 ${rss:-0} $(nproc)\""));
  // The process gained 140 - 100 = 40 ticks while the machine gained 1100 - 1000 = 100, which is
  // 40 percent. The memory is in KiB: 2048000 / 1024 = 2000 MiB.
  auto usage = parse_remote_usage("100 140 1000 1100 2048000 8\n");
  EXPECT_FLOAT_EQ(usage.cpu_percent, 40.0f);
  EXPECT_EQ(usage.memory_mib, 2000u);
  EXPECT_EQ(parse_remote_usage("100 90 1000 1100 2048 8").cpu_percent, 0.0f) << "a negative difference counts 0";
  // Equal totals would mean a division by zero, and the result is 0 instead.
  EXPECT_EQ(parse_remote_usage("100 140 1000 1000 2048 8").cpu_percent, 0.0f);
  EXPECT_EQ(parse_remote_usage("100 140 1000 1100 2048").memory_mib, 0u) << "six numbers are needed";
  // "+140" is read as a number while "-3" is skipped like the letters, which leaves the same six
  // numbers in their order.
  EXPECT_EQ(parse_remote_usage("x 100 +140 y 1000 1100 -3 2048 8").cpu_percent, 40.0f) << "other words are skipped";
  EXPECT_EQ(parse_remote_disk("2048 10240\n"), (std::pair<uint64_t, uint64_t>{2, 10}));
  EXPECT_EQ(parse_remote_disk(""), (std::pair<uint64_t, uint64_t>{0, 0}));
  // Fractions are cut off, so one byte short of a MiB is 0. NaN and negative numbers give 0, and
  // 1e30 stops at the largest uint64_t, since converting a double outside the range is undefined.
  struct Case {
    double bytes;
    uint64_t mib;
  } cases[] = {{std::nan(""), 0}, {-5, 0}, {3.7 * 1048576, 3}, {1e30, UINT64_MAX}, {1048575, 0}};
  for (const Case& c : cases) EXPECT_EQ(mib_of_panel_bytes(c.bytes), c.mib) << c.bytes;
}

TEST_F(MonitoringTables, PanelServerTakesThePanelsFigures) {
  ServerInstance s;
  s.id = "panel", s.name = "P", s.path = "panel:abc", s.panelHost = "panel-1", s.panelServer = "abc";
  ASSERT_TRUE(test::add_instances({s}));
  std::optional<PanelStats> stats;
  // Returns the captured variable as it is at the time of the call, so each assignment below
  // changes the next snapshot.
  provide_panel_stats([&](App&, std::string_view) { return stats; });
  EXPECT_EQ(*get_resource_snapshot(app, "panel"), ResourceSnapshot{}) << "no stats yet";
  stats = PanelStats{"offline", 150.5, 512.0 * 1048576, 2048.0 * 1048576};
  // While the state is offline the CPU and memory figures are dropped although the panel sent
  // them. Just the 2048 MiB remain, and no sample is stored.
  EXPECT_EQ(*get_resource_snapshot(app, "panel"), (ResourceSnapshot{0, 0, 0, 2048}));
  EXPECT_TRUE(get_resource_history(app, "panel").empty());
  stats->state = "starting";
  // A starting server already counts as running: its figures come through, the CPU above 100
  // uncapped, and a sample is recorded.
  EXPECT_EQ(*get_resource_snapshot(app, "panel"), (ResourceSnapshot{150.5f, 512, 0, 2048}));
  EXPECT_EQ(get_resource_history(app, "panel").size(), 1u);
}

}  // namespace
}  // namespace ov::live
