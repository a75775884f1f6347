// Programs of ours start with their three standard streams and nothing
// else, whatever this process holds open (a listening socket and a pipe made
// without close-on-exec, as a library might leave them), on pipes and on a
// pseudo-terminal alike.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/process.hpp"
#include "platform/pty.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A listening socket and both ends of a pipe, none close-on-exec.
struct Leaks {
  // Neither SOCK_CLOEXEC here nor O_CLOEXEC on the pipe below: all three descriptors would outlive
  // an exec unless the spawning code keeps them back.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int pipe_ends[2] = {-1, -1};
  Leaks() {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the kernel picks a free one and the bind can't collide with
    // another listener.
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    EXPECT_EQ(::listen(listener, 4), 0);
    EXPECT_EQ(::pipe(pipe_ends), 0);
  }
  ~Leaks() {
    for (int fd : {listener, pipe_ends[0], pipe_ends[1]}) ::close(fd);
  }
};

TEST(ProgramStart, OnlyTheThreeStandardStreamsReachTheProgram) {
  test::TempDir folder;
  test::write_file(folder.path() / "fake-scenario.txt", "exit 0\n");
  // Held until the test returns, so the three extra descriptors are open during each case's start.
  Leaks leaks;
  using Start = std::function<pid_t()>;
  struct Case {
    std::string name;
    Start start;
  } cases[] = {
      {"pipes",
       [&] {
         platform::SpawnRequest request{{test::fake_java_path().string()}, folder.path()};
         auto child = platform::Child::spawn(request);
         EXPECT_TRUE(child) << child.error();
         // The comma runs wait() first and then yields the pid, so the program has ended before
         // the case returns.
         return child ? child->wait(), child->pid() : -1;
       }},
      {"no pipes",
       [&] {
         // With all three pipes turned off the program must still report 0, 1 and 2, the same line
         // as with pipes.
         platform::SpawnRequest request{{test::fake_java_path().string()}, folder.path(), {}, {}, false, false, false};
         auto child = platform::Child::spawn(request);
         EXPECT_TRUE(child) << child.error();
         return child ? child->wait(), child->pid() : -1;
       }},
      {"terminal",
       [&] {
         platform::PtyRequest request{{test::fake_java_path().string()}, folder.path()};
         auto child = platform::PtyChild::spawn(request);
         EXPECT_TRUE(child) << child.error().text;
         // Spelled pid_t{-1} because a lambda with two return statements and no declared type
         // needs the same type in both.
         if (!child) return pid_t{-1};
         auto handle = child->release_handle();
         // Polls for at most 1500 x 10ms, 15 seconds; an absent handle ends the loop at once.
         for (int i = 0; i < 1500 && handle && !handle->ended(); ++i) std::this_thread::sleep_for(10ms);
         // Collected only once it has ended, so a program that outlasts the limit is not waited
         // for here.
         if (handle && handle->ended()) (void)platform::collect_child(*handle);
         return child->pid();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder; a list left by the case before would otherwise satisfy the wait
    // below without this program having written anything.
    fs::remove(folder.path() / "fake-java-fds.txt");
    c.start();
    auto fds = test::wait_for_file_line(folder.path() / "fake-java-fds.txt", 15s);
    ASSERT_TRUE(fds);
    // A leaked descriptor would add a number of its own to this line.
    EXPECT_EQ(*fds, "0 1 2");
  }
}

TEST(ProgramStart, AProgramThatCannotStartSaysWhy) {
  auto missing = platform::Child::spawn({{"/nonexistent/program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), os_error(ENOENT));
  auto on_terminal = platform::PtyChild::spawn({{"/nonexistent/program"}});
  ASSERT_FALSE(on_terminal);
  EXPECT_FALSE(on_terminal.error().terminal) << "the terminal was made; the program is what failed";
  test::TempDir folder;
  // The program exists and only the working folder is missing, so ENOENT here comes from the
  // folder.
  auto elsewhere = platform::PtyChild::spawn({{"/bin/true"}, folder.path() / "gone"});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().text, std::strerror(ENOENT));
}

}  // namespace
}  // namespace ov
