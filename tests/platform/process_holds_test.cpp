// What a process holds, read from the system: its folder, its program, the
// libraries it maps, its open files and the locks held.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/process_holds.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"
#include "tools/tiny_server.hpp"

namespace ov::platform {
namespace {

namespace fs = std::filesystem;

// Follows links and yields the file's identity, so the tests compare files and not spellings of a
// path. The expectation is not fatal: on failure the id is made from a zeroed struct.
FileId id_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return file_id(st);
}

fs::path holding_java() { return fs::path(OV_BINARY_DIR) / "holding-java"; }

// Waits for the line the program prints itself, so what the process should hold is in place before
// it is looked at. Asked right after the start, it might not even be running its own program yet.
pid_t ready_pid(test::ServerRun& run) {
  EXPECT_EQ(run.spawn_error(), "");
  EXPECT_TRUE(run.wait_for_line("ready"));
  return run.pid();
}

TEST(HeldProcess, TellsItsFolderItsProgramWhatItMapsAndWhatItHoldsOpen) {
  test::TempDir dir;
  test::write_file(dir.path() / "server.jar", "jar");
  test::write_file(dir.path() / "other.txt", "other");
  test::ServerRun java(dir.path(), {holding_java().string(), "--open", (dir.path() / "server.jar").string()});
  // The counterpart: a process in the same folder that maps no libjvm.so. Its read keeps it alive
  // while it is examined.
  test::ServerRun shell(dir.path(), {"/bin/sh", "-c", "echo ready; read line"});
  auto held = HeldProcess::open(ready_pid(java));
  auto sh = HeldProcess::open(ready_pid(shell));
  ASSERT_TRUE(held && sh);

  EXPECT_EQ(held->working_folder(), id_of(dir.path()));
  EXPECT_EQ(held->program(), id_of(holding_java()));
  // The answer has three states: yes, no, and an empty one for what cannot be told. Comparing with
  // true or false therefore also rules out the empty answer.
  EXPECT_EQ(held->maps_file_named("libjvm.so"), true);
  EXPECT_EQ(held->maps_file_named("jvm.so"), false) << "a whole name, not its end";
  EXPECT_EQ(sh->maps_file_named("libjvm.so"), false);
  EXPECT_EQ(held->open_file([&](const FileId& f) { return f == id_of(dir.path() / "server.jar"); }),
            id_of(dir.path() / "server.jar"));
  // The file exists in the same folder but no one opened it, so the search must come back empty.
  EXPECT_EQ(held->open_file([&](const FileId& f) { return f == id_of(dir.path() / "other.txt"); }), std::nullopt);
}

TEST(HeldProcess, AProcessThatEndedAnswersNothing) {
  test::TempDir dir;
  // Declared outside the block so that it outlives the process: the run ends with the block, and
  // the questions are put afterwards.
  std::optional<HeldProcess> held;
  {
    test::ServerRun java(dir.path(), {holding_java().string()});
    held = HeldProcess::open(ready_pid(java));
    ASSERT_TRUE(held);
  }
  EXPECT_EQ(held->working_folder(), std::nullopt);
  EXPECT_EQ(held->program(), std::nullopt);
  EXPECT_EQ(held->maps_file_named("libjvm.so"), std::nullopt);
  // Accepts whatever it is shown, so an empty result means no file was offered at all.
  EXPECT_EQ(held->open_file([](const FileId&) { return true; }), std::nullopt);
  // Far above the highest process id Linux gives out, so there is no process to open.
  EXPECT_EQ(HeldProcess::open(0x7ffffff0), std::nullopt);
}

// A runtime upgraded under a running Java: the library it loaded is gone
// from the disk, and it still runs on it.
TEST(HeldProcess, ALibraryDeletedSinceItWasLoadedStillCounts) {
  test::TempDir dir;
  // A copy is used because the library gets deleted below, and the built one is needed by the
  // other tests; LD_LIBRARY_PATH points the process at this copy.
  fs::copy_file(fs::path(OV_BINARY_DIR) / "fake-jvm" / "libjvm.so", dir.path() / "libjvm.so");
  test::ServerRun java(dir.path(), {holding_java().string()}, {{"LD_LIBRARY_PATH", dir.path().string()}});
  auto held = HeldProcess::open(ready_pid(java));
  ASSERT_TRUE(held);
  fs::remove(dir.path() / "libjvm.so");
  std::string maps = test::read_file("/proc/" + std::to_string(java.pid()) + "/maps");
  // Makes sure the case is the intended one: the copy was loaded and the kernel now adds "
  // (deleted)" to its path. The name lookup has to see past that ending, since the entry no longer
  // finishes in "libjvm.so".
  ASSERT_NE(maps.find((dir.path() / "libjvm.so").string() + " (deleted)"), std::string::npos) << maps;
  EXPECT_EQ(held->maps_file_named("libjvm.so"), true);
}

TEST(HeldProcess, TheRealJdkMapsItsVirtualMachine) {
  auto java = test::on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  test::TempDir dir;
  // a program that waits on its input, so the machine is loaded and stays
  test::write_file(dir.path() / "Wait.java", "class Wait { public static void main(String[] a) throws Exception {"
                                             " System.out.println(\"ready\"); System.in.read(); } }");
  test::ServerRun run(dir.path(), {java->string(), "Wait.java"});
  auto held = HeldProcess::open(ready_pid(run));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->maps_file_named("libjvm.so"), true);
}

// Its first thread ended, the system keeps the process's entry without a
// folder or a map table; the thread that runs on tells both.
TEST(HeldProcess, AFirstThreadThatEndedLeavesTheOthersToTell) {
  test::TempDir dir;
  test::ServerRun java(dir.path(), {holding_java().string(), "--end-main"});
  auto held = HeldProcess::open(ready_pid(java));
  ASSERT_TRUE(held);
  fs::path stat = "/proc/" + std::to_string(java.pid()) + "/stat";
  // "ready" can come before the first thread is gone, so its state is polled for up to 500 times
  // 10 ms, or 5 seconds. The state letter follows the parenthesis that closes the program's name,
  // and Z marks a thread that has ended.
  for (int i = 0; i < 500 && test::read_file(stat).find(") Z ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Fatal, because with the first thread still running the checks below would pass without testing
  // anything.
  ASSERT_NE(test::read_file(stat).find(") Z "), std::string::npos) << "the first thread ended";
  EXPECT_EQ(held->working_folder(), id_of(dir.path()));
  EXPECT_EQ(held->program(), id_of(holding_java()));
  EXPECT_EQ(held->maps_file_named("libjvm.so"), true);
}

// What is not ours to read says nothing either way.
TEST(HeldProcess, AMemoryNotOursToReadTellsNeitherWay) {
  auto first = HeldProcess::open(1);
  ASSERT_TRUE(first);
  // Depends on who runs the test, so the expected answer is taken from the system: a value where
  // the map table can be read, an empty one and not "no" where it cannot.
  bool readable = std::ifstream("/proc/1/maps").good();
  EXPECT_EQ(first->maps_file_named("libjvm.so").has_value(), readable);
}

TEST(FileLocks, NameEachHolderAndItsFileButNoWaiter) {
  auto flock = test::on_path("flock");
  if (!flock) GTEST_SKIP() << "no flock on PATH";
  test::TempDir dir;
  fs::path posix = dir.path() / "session.lock", whole = dir.path() / "whole.lock";
  test::write_file(whole, "");
  test::ServerRun java(dir.path(), {holding_java().string(), "--lock", posix.string()});
  // The shell prints its line only after flock has the lock, so "ready" means it is held. The
  // holder expected below is flock itself, which took the lock, not the shell it started.
  test::ServerRun holder(dir.path(), {flock->string(), whole.string(), "/bin/sh", "-c", "echo ready; read line"});
  // Both locks are held before the third process starts, so it is certain to be the one that
  // waits.
  pid_t java_pid = ready_pid(java), holder_pid = ready_pid(holder);
  // waits for the lock the first holds: listed as a waiter, holding nothing
  test::ServerRun waiter(dir.path(), {flock->string(), whole.string(), "true"});
  std::vector<FileLock> locks;
  // Refers to the list by reference, so it sees what is read later. It filters by file because the
  // system's table covers the locks of other processes too.
  auto holders_of = [&](const fs::path& file) {
    std::vector<pid_t> pids;
    for (const FileLock& lock : locks)
      if (lock.file == id_of(file)) pids.push_back(lock.holder);
    return pids;
  };
  // The arrow marks a waiter in the table. Reading the locks before it appears would pass even if
  // waiters were wrongly taken for holders.
  for (int i = 0; i < 500 && test::read_file("/proc/locks").find("-> FLOCK") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(test::read_file("/proc/locks").find("-> FLOCK"), std::string::npos);
  locks = file_locks();
  EXPECT_EQ(holders_of(posix), std::vector<pid_t>{java_pid});
  EXPECT_EQ(holders_of(whole), std::vector<pid_t>{holder_pid});
}

}  // namespace
}  // namespace ov::platform
