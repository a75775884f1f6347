// The process list and the end of a process tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_list.hpp"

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
  kill_process_tree(java->pid());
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
  kill_process_tree(shell->pid());
  EXPECT_FALSE(alive(child));
  EXPECT_FALSE(process_group_alive(shell->pid()));
  shell->wait();
}

TEST(ProcessTree, IgnoresWhatIsGoneAndNeverEndsThisProgram) {
  kill_process_tree(0);
  kill_process_tree(1);
  kill_process_tree(::getpid());
  kill_process_tree(0x7ffffff0);
  SUCCEED();
}

}  // namespace
}  // namespace ov::platform
