#pragma once
// Tests of a process number taken again: the test runs once more as the
// first process of a pid namespace of its own, where nothing else starts
// and the next program takes the number written to ns_last_pid.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "support/ports.hpp"
#include "support/program.hpp"

namespace ov::test {

inline constexpr const char* kInOwnPidNamespace = "OV_TEST_IN_OWN_PID_NAMESPACE";

inline bool in_own_pid_namespace() { return std::getenv(kInOwnPidNamespace) != nullptr; }

// Outside the namespace: runs the current test inside one and reports its
// outcome, or skips it saying why when no namespace can be had here. Inside:
// false, and the test goes on.
//
//   if (test::rerun_in_own_pid_namespace()) return;
inline bool rerun_in_own_pid_namespace() {
  if (in_own_pid_namespace()) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    ADD_FAILURE() << "cannot find this test program";
    return true;
  }
  std::vector<std::string> argv = {"unshare", "--pid", "--fork", "--mount-proc"};
  // another user may have one in a user namespace of its own, as its root
  if (::geteuid() != 0) argv.push_back("--map-root-user");
  argv.insert(argv.end(), {std::string(self, static_cast<size_t>(n)), "--gtest_filter=" + filter});
  Finished done = run_program(argv, std::chrono::seconds(90),
                              {{kInOwnPidNamespace, "1"}, {kPortClaimant, std::to_string(claim_owner())}});
  if (done.out.find("[ RUN      ] " + filter) == std::string::npos) {
    if (done.status.success()) ADD_FAILURE() << done.out << done.err;
    else
      ::testing::internal::AssertHelper(::testing::TestPartResult::kSkip, __FILE__, __LINE__,
                                        "needs a pid namespace of its own (unshare --pid --fork --mount-proc, as "
                                        "root or in a user namespace), which this machine does not give") =
          ::testing::Message() << done.err;
    return true;
  }
  EXPECT_TRUE(done.status.success()) << done.out << done.err;
  return true;
}

// Makes `start` run with `number` free to take as the next one; true when
// what it started took it (its pid, or 0 when it started nothing).
inline bool start_with_number(pid_t number, const std::function<pid_t()>& start) {
  std::ofstream("/proc/sys/kernel/ns_last_pid") << number - 1 << std::flush;
  return start() == number;
}

// Waits until no process has `number` (the one that had it was collected).
inline bool number_free(pid_t number, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (platform::process_entry(number)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether a process has the number and has not ended.
inline bool runs(pid_t pid) {
  auto entry = platform::process_entry(pid);
  return entry && !entry->ended;
}

// Starts a program of a session and group of its own, with a child in that
// group, with `number` free to take as the next one: the program, and
// whether it took the number.
inline std::pair<std::optional<platform::Child>, bool> start_stranger(pid_t number) {
  std::optional<platform::Child> program;
  bool took = start_with_number(number, [&]() -> pid_t {
    platform::SpawnRequest request;
    request.argv = {"sh", "-c", "sleep 60 & exec sleep 60"};
    request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
    auto child = platform::Child::spawn(request);
    if (!child) return 0;
    program = std::move(*child);
    return program->pid();
  });
  return {std::move(program), took};
}

// Inside the namespace the test is its first process, to which orphans go:
// one left uncollected would keep its number, and its group's.
inline void reap_orphan(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid, nullptr, WNOHANG) != pid && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace ov::test
