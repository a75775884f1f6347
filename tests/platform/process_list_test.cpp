// The process list, handles of processes and the end of a process tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_handle.hpp"
#include "platform/process_list.hpp"
#include "support/pid_namespace.hpp"

namespace ov::platform {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) {
  for (const ProcessEntry& e : list_processes())
    if (e.pid == pid) return !e.ended;
  return false;
}

TEST(ProcessList, ShowsThisProgramWithItsParent) {
  auto all = list_processes();
  auto self = std::find_if(all.begin(), all.end(), [](const ProcessEntry& e) { return e.pid == ::getpid(); });
  ASSERT_NE(self, all.end());
  EXPECT_EQ(self->parent, ::getppid());
  EXPECT_EQ(self->group, ::getpgrp());
  EXPECT_GT(self->start_time, 0u);
  EXPECT_EQ(process_start_time(::getpid()), self->start_time);
  auto details = process_details(::getpid());
  ASSERT_TRUE(details);
  EXPECT_FALSE(details->argv.empty());
  EXPECT_EQ(details->cwd, std::filesystem::current_path());
  EXPECT_GT(details->resident_bytes, 0u);
}

// A process whose first thread ended runs on in its others: it is no
// zombie, and it is ended as any other.
TEST(ProcessList, AProcessWhoseFirstThreadEndedRunsUntilItsLastDoes) {
  SpawnRequest request;
  request.argv = {OV_BINARY_DIR "/holding-java", "--end-main"};
  request.pipe_stderr = false;
  auto java = Child::spawn(request);
  ASSERT_TRUE(java) << java.error();
  char c;
  while (::read(java->stdout_fd(), &c, 1) == 1 && c != '\n') {
  }
  // its first thread shows as a zombie once it has gone
  std::string status = "/proc/" + std::to_string(java->pid()) + "/stat";
  auto zombie = [&] {
    std::ifstream stat(status);
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "Z";
  };
  for (int i = 0; i < 500 && !zombie(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(zombie());
  EXPECT_TRUE(alive(java->pid()));
  kill_process_tree(*java->handle());
  EXPECT_FALSE(alive(java->pid())) << "ended only once its last thread has";
  java->wait();
}

TEST(ProcessTree, EndsTheProcessWhatItStartedAndWhatLeftItsTree) {
  // a shell with a child, and a grandchild that left the tree (its parent
  // exited) but stays in the group
  SpawnRequest request;
  request.argv = {"/bin/sh", "-c", "sleep 300 & (sleep 300 &) ; echo $!; wait"};
  request.pipe_stdin = request.pipe_stderr = false;
  auto shell = Child::spawn(request);
  ASSERT_TRUE(shell) << shell.error();
  std::string line;
  char c;
  while (::read(shell->stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
  pid_t child = static_cast<pid_t>(std::stol(line));
  ASSERT_TRUE(alive(child));
  kill_process_tree(*shell->handle());
  EXPECT_FALSE(alive(child));
  EXPECT_FALSE(process_group_alive(shell->pid()));
  shell->wait();
}

TEST(ProcessTree, IgnoresWhatIsGoneAndNeverEndsThisProgram) {
  EXPECT_FALSE(ProcessHandle::open(0));
  EXPECT_FALSE(ProcessHandle::open(0x7ffffff0));
  for (pid_t pid : {1, ::getpid()}) {
    auto held = ProcessHandle::open(pid);
    ASSERT_TRUE(held);
    kill_process_tree(*held);
  }
  SUCCEED();
}

Child sleeper() {
  SpawnRequest request;
  request.argv = {"sleep", "60"};
  request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
  auto child = Child::spawn(request);
  EXPECT_TRUE(child) << child.error();
  return child ? std::move(*child) : Child();
}

// A handle names one process: by its start as well as its number, and only
// until that process has been collected.
TEST(ProcessHandle, NamesOneProcessUntilItIsCollected) {
  Child sleep = sleeper();
  auto start = process_start_time(sleep.pid());
  ASSERT_TRUE(start);
  EXPECT_FALSE(ProcessHandle::open_started(sleep.pid(), *start + 1)) << "another start is another process";
  auto held = ProcessHandle::open_started(sleep.pid(), *start);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->holds_number());
  EXPECT_FALSE(held->ended());
  EXPECT_FALSE(sleep.ended());
  ASSERT_TRUE(held->signal(SIGKILL));
  for (int i = 0; i < 500 && !held->ended(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(held->ended());
  EXPECT_TRUE(sleep.ended());
  EXPECT_TRUE(held->holds_number()) << "not collected yet";
  auto peeked = sleep.peek_exit();
  ASSERT_TRUE(peeked && *peeked);
  EXPECT_EQ((*peeked)->signal, SIGKILL);
  EXPECT_TRUE(sleep.handle()) << "looking did not collect it";
  EXPECT_EQ(sleep.wait().signal, SIGKILL);
  EXPECT_FALSE(held->holds_number());
  EXPECT_FALSE(held->signal(SIGTERM));
  EXPECT_FALSE(sleep.handle());
  EXPECT_FALSE(ProcessHandle::open_started(sleep.pid(), *start));
}

// What took the number of a process that was collected is reached neither
// through that process's handle nor through its Child: not its tree, not
// its group.
TEST(ProcessHandle, WhatTookTheNumberOfACollectedProcessIsNeverReached) {
  if (test::rerun_in_own_pid_namespace()) return;
  Child first = sleeper();
  pid_t number = first.pid();
  auto held = first.handle();
  ASSERT_TRUE(held);
  held->signal(SIGKILL);
  first.wait();
  ASSERT_TRUE(test::number_free(number));
  // a program of a session of its own, leading its group, with a child
  std::optional<Child> taker;
  ASSERT_TRUE(test::start_with_number(number, [&] {
    SpawnRequest request;
    request.argv = {"sh", "-c", "sleep 60 & exec sleep 60"};
    request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
    auto child = Child::spawn(request);
    if (!child) return pid_t{0};
    taker = std::move(*child);
    return taker->pid();
  }));
  kill_process_tree(*held);
  EXPECT_FALSE(held->signal(SIGKILL));
  first.kill_tree();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(alive(number)) << "the program that took the number lives";
  EXPECT_TRUE(process_group_alive(number));
  taker->kill_tree();
  EXPECT_FALSE(process_group_alive(number));
  taker->wait();
}

}  // namespace
}  // namespace ov::platform
