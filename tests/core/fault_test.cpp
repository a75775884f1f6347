/*
 * Provokes faults in threads, in guarded calls and by signal, then reads the crash log they leave
 * in a temporary home. Faults thrown as exceptions are tested in this process; signals are raised
 * in a forked child, because they must end the process they hit. The parent then judges the child
 * by its wait status.
 */
#include "core/fault.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class FaultTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(app_dir());
  }
  std::string crash_log() const { return test::read_file(app_dir() / "crash-log.txt"); }
};

TEST(CrashEntry, HasTheFixedShape) {
  EXPECT_EQ(format_crash_entry(1700000000, "src/x.cpp:10", "panicked at src/x.cpp:10:5:\nboom", "  0: f"),
            "[1700000000] src/x.cpp:10 \xE2\x80\x94 panicked at src/x.cpp:10:5:\nboom\n  0: f\n\n");
}

TEST_F(FaultTest, AFaultInAThreadEndsOnlyThatThread) {
  {
    // The closing brace ends the worker's life, and the log read after it counts on the entry
    // being written by then.
    auto worker = start_thread([](std::stop_token) { fault("장부가 망가졌어요"); });
  }
  std::string log = crash_log();
  std::regex entry(R"(^\[\d+\] tests/core/fault_test\.cpp:\d+ — panicked at tests/core/fault_test\.cpp:\d+:\d+:\n장부가 망가졌어요\n(.|\n)*\n\n$)");
  EXPECT_TRUE(std::regex_match(log, entry)) << log;

  // the process goes on, and the next fault adds one more entry
  {
    auto worker = start_thread([](std::stop_token) { throw std::runtime_error("plain"); });
  }
  log = crash_log();
  // A plain exception carries no source place, so a question mark stands in both spots where one
  // would go.
  EXPECT_NE(log.find("] ? \xE2\x80\x94 panicked at ?:\nplain\n"), std::string::npos) << log;
}

TEST_F(FaultTest, NothingIsWrittenBeforeTheAppFolderExists) {
  fs::remove_all(app_dir());
  run_guarded([] { fault("early"); });
  EXPECT_FALSE(fs::exists(app_dir())) << "the folder is not created for the crash log";
}

TEST_F(FaultTest, AFifoInTheLogsPlaceHoldsUpNoFault) {
  ASSERT_EQ(::mkfifo((app_dir() / "crash-log.txt").c_str(), 0600), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);  // a fault waiting for a reader ends here
    // Opening a pipe for writing normally blocks until a reader comes, so a blocking open here or
    // in the signal handler would end in SIGALRM and fail the check for SIGSEGV.
    run_guarded([] { fault("no reader"); });
    install_fault_hook();
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "the fault and the signal went their way";
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(app_dir() / "crash-log.txt")));
}

TEST_F(FaultTest, AFatalSignalLeavesAnEntry) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    install_fault_hook();
    raise(SIGSEGV);
    // Reached only if the signal did not end the child; _exit skips the test runner's exit
    // handlers, and the normal exit then fails the parent's check.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "the signal still ends the process";
  EXPECT_NE(crash_log().find("] ? \xE2\x80\x94 fatal signal 11 (SEGV)\n"), std::string::npos) << crash_log();
}

}  // namespace
}  // namespace ov
