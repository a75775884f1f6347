// The process probe reads a server's own processes and nothing else of the
// system: a folder laid out as the system shows its processes stands in for
// it, with hundreds of processes that are none of the server's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system_probe.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

// thread id -> the children that thread started
using Threads = std::map<pid_t, std::vector<pid_t>>;

class FakeProc {
 public:
  FakeProc(fs::path root, bool lists) : root_(std::move(root)), lists_(lists) {}

  void add(pid_t pid, pid_t parent, Threads threads = {}) {
    if (threads.empty()) threads[pid] = {};
    fs::path at = root_ / std::to_string(pid);
    test::write_file(at / "stat", std::to_string(pid) + " (java (x)) S " + std::to_string(parent) + " " +
                                      std::to_string(pid) + " " + std::to_string(pid) +
                                      " 0 -1 4194304 0 0 0 0 7 3 0 0 20 0 " + std::to_string(threads.size()) +
                                      " 0 " + std::to_string(1000 + pid) + " 0\n");
    test::write_file(at / "statm", "1000 256 0 0 0 0 0\n");
    for (const auto& [tid, children] : threads) {
      fs::create_directories(at / "task" / std::to_string(tid));
      std::string list;
      for (pid_t child : children) list += std::to_string(child) + " ";
      if (lists_) test::write_file(at / "task" / std::to_string(tid) / "children", list);
    }
  }
  void remove(pid_t pid) { fs::remove_all(root_ / std::to_string(pid)); }

 private:
  fs::path root_;
  bool lists_;
};

std::set<pid_t> pids_in(const SystemProbe& probe) {
  std::set<pid_t> out;
  for (const auto& [pid, process] : probe.processes()) out.insert(pid);
  return out;
}

constexpr int kOthers = 300;

// A server (100) whose two threads started a child each, one of them with a
// child of its own, and a chain of 18 generations below 500; 300 processes
// that are not theirs besides.
void lay_out(FakeProc& proc) {
  proc.add(100, 1, {{100, {101, 102}}, {150, {103}}});
  proc.add(101, 100);
  proc.add(102, 100);
  proc.add(103, 100, {{103, {104}}});
  proc.add(104, 103);
  proc.add(500, 1, {{500, {501}}});
  for (pid_t pid = 501; pid <= 518; ++pid) proc.add(pid, pid - 1, {{pid, {pid + 1}}});
  for (pid_t pid = 1000; pid < 1000 + kOthers; ++pid) proc.add(pid, 1);
}

// The layout above in a folder of its own, and a probe that reads it.
struct LaidOut {
  test::TempDir dir;
  FakeProc proc;
  SystemProbe probe;
  explicit LaidOut(bool lists) : proc(dir.path(), lists), probe(dir.path()) { lay_out(proc); }
};

TEST(SystemProbe, ReadsOnlyTheTreeItIsAskedAbout) {
  struct Case {
    const char* name;
    bool lists;  // whether the system keeps each thread's list of children
    pid_t root;
    std::set<pid_t> members;
  };
  std::set<pid_t> chain;
  for (pid_t pid = 500; pid <= 517; ++pid) chain.insert(pid);
  const Case cases[] = {
      {"a server's processes, children of both its threads", true, 100, {100, 101, 102, 103, 104}},
      {"17 generations below, the 18th not", true, 500, chain},
      {"a process without children", true, 104, {104}},
      {"a process gone", true, 777, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaidOut laid(c.lists);
    SystemProbe& probe = laid.probe;
    probe.refresh_tree(c.root, 17);
    EXPECT_EQ(pids_in(probe), c.members);
    // a stat file of each member and a list of children of each of its threads (the 18th generation's stat)
    EXPECT_LE(probe.files_read(), 2 * c.members.size() + 2);
    EXPECT_GT(probe.files_read(), 0u);
  }
}

TEST(SystemProbe, WithoutListsOfChildrenEveryProcessIsRead) {
  LaidOut laid(false);
  SystemProbe& probe = laid.probe;
  probe.refresh_tree(100, 17);
  std::set<pid_t> found = pids_in(probe);
  EXPECT_EQ(found.size(), 5u + 19u + kOthers);
  for (pid_t pid : {100, 101, 102, 103, 104}) EXPECT_TRUE(found.contains(pid)) << pid;
  EXPECT_EQ(probe.processes().at(104).parent, 103);
  EXPECT_GE(probe.files_read(), uint64_t(kOthers));
}

TEST(SystemProbe, AnEndedMemberGoesAndAnotherTreeStays) {
  LaidOut laid(true);
  SystemProbe& probe = laid.probe;
  probe.refresh_tree(100, 17);
  probe.refresh_tree(516, 17);
  laid.proc.remove(104);
  laid.proc.add(103, 100);  // its child is gone from its list too
  probe.refresh_tree(100, 17);
  EXPECT_EQ(pids_in(probe), (std::set<pid_t>{100, 101, 102, 103, 516, 517, 518}));
  EXPECT_EQ(probe.processes().at(100).parent, 1);
  EXPECT_EQ(probe.processes().at(100).ticks, 10u);
  EXPECT_EQ(probe.resident_of(101), 256u * uint64_t(::sysconf(_SC_PAGESIZE)));
}

}  // namespace
}  // namespace ov::platform
