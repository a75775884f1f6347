// A log of a gigabyte without a single line feed: the share preview and the
// timeline read it in bounded memory. Measured as the peak resident size of
// build/ostrivelkane-call running both commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "servers/server_fixtures.hpp"

// Measures how much memory the call tool needs for a log that is one endless line. The test builds
// the log, writes two requests to a file and starts the tool as a separate process with that file
// as its input. The peak size comes from the child's exit record, so the memory of the test
// program does not blur it. The replies are then checked too, since a tool that gave up early
// would also use little memory.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

struct Ran {
  // Stays -1 when the tool could not be started, which WIFEXITED does not take for a normal exit,
  // so the test fails.
  int status = -1;
  long peak_kib = 0;
};

// Runs the call tool on `input` and takes its peak resident size from wait4.
Ran run_call_tool(const fs::path& input, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string tool = OV_BINARY_DIR "/ostrivelkane-call";
  char* argv[] = {tool.data(), nullptr};
  pid_t pid = -1;
  Ran ran;
  int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
  // Released before the result is looked at, so that a failed start does not leak it.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ran;
  rusage usage{};
  auto deadline = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    // Polls instead of blocking, so the deadline below can be kept. wait4 fills in the usage of
    // this one child, where getrusage would give the largest of all children waited for.
    pid_t done = ::wait4(pid, &ran.status, WNOHANG, &usage);
    if (done == pid) break;
    // A tool that hangs is killed and then waited for, so no zombie stays; its status then says
    // ended by a signal, which fails the test.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &ran.status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  // Linux gives this value in KiB.
  ran.peak_kib = usage.ru_maxrss;
  return ran;
}

class LogMemory : public test::TempHomeTest {};

TEST_F(LogMemory, AGigabyteWithoutALineFeedIsReadInBoundedMemory) {
  fs::path folder = home() / "srv";
  fs::create_directories(folder / "logs");
  { std::ofstream(folder / "logs" / "latest.log"); }
  // The file must exist before it can be resized, hence the empty one made just above. Being
  // sparse, it reads as a gigabyte but takes up next to no disk space.
  fs::resize_file(folder / "logs" / "latest.log", 1ull << 30);  // sparse: zeros, no line feed
  ASSERT_TRUE(test::add_local_server("s1", folder));

  fs::path input = home() / "input.jsonl", output = home() / "output.jsonl";
  test::write_file(input,
                   R"({"cmd":"preview_share_log","args":{"id":"s1","fileName":"latest.log"},"road":"window"})" "\n"
                   R"({"cmd":"read_log_timeline","args":{"id":"s1","fileName":"latest.log","kind":""},"road":"window"})" "\n");
  Ran ran = run_call_tool(input, output);
  ASSERT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.status;
  // The bound is 100 MiB, about a tenth of the log, so holding the whole line in memory cannot
  // pass.
  EXPECT_LT(ran.peak_kib, 100 * 1024) << "peak resident size in KiB";

  std::vector<nlohmann::json> replies;
  std::stringstream printed(test::read_file(output));
  for (std::string line; std::getline(printed, line);) {
    auto reply = nlohmann::json::parse(line);
    // Event lines may be mixed into the output; with them left out, the replies stand in the order
    // of the requests.
    if (!reply.contains("event")) replies.push_back(std::move(reply));
  }
  ASSERT_EQ(replies.size(), 2u) << test::read_file(output);
  ASSERT_TRUE(replies[0].contains("ok")) << replies[0];
  EXPECT_EQ(replies[0]["ok"]["lines"], 1) << "the one line, cut";
  ASSERT_TRUE(replies[1].contains("ok")) << replies[1];
  // A line of zeros holds nothing for the timeline, so the answer is an empty list and not an
  // error.
  EXPECT_EQ(replies[1]["ok"], nlohmann::json::array());
}

}  // namespace
}  // namespace ov
