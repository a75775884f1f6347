/*
 * Starts child programs for the tests and gathers their output. One road polls a child to its end
 * or kills it at the limit, while two threads drain its pipes; the other leaves the child running
 * and takes just its first line. A failed spawn comes back as a value, with the reason in `err` or
 * as a failed expectation.
 */
#include "support/program.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace ov::test {

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Finished run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     const std::vector<std::pair<std::string, std::string>>& env) {
  platform::SpawnRequest request;
  request.argv = argv;
  request.env = env;
  request.pipe_stdin = false;
  auto child = platform::Child::spawn(request);
  Finished finished;
  if (!child) {
    finished.err = child.error();
    return finished;
  }
  std::string out, err;
  // Both pipes are read while the child runs: it would block on a full pipe and never end.
  std::thread out_reader([&] { out = drain(child->stdout_fd()); });
  std::thread err_reader([&] { err = drain(child->stderr_fd()); });
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!child->try_wait()) {
    if (std::chrono::steady_clock::now() > deadline) child->kill_tree();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  out_reader.join();
  err_reader.join();
  finished.status = *child->try_wait();
  finished.out = std::move(out);
  finished.err = std::move(err);
  return finished;
}

bool window_titled_on_display(const std::string& title) {
  auto listed = run_program({"xwininfo", "-root", "-tree"}, std::chrono::seconds(10));
  return listed.out.find("\"" + title + "\"") != std::string::npos;
}

StartedPeer start_peer(const std::vector<std::string>& argv) {
  platform::SpawnRequest request;
  request.argv = argv;
  request.pipe_stdin = false;
  request.pipe_stderr = false;
  auto child = platform::Child::spawn(request);
  EXPECT_TRUE(child) << (child ? "" : child.error());
  StartedPeer peer;
  if (!child) return peer;
  peer.child = std::move(*child);
  // Byte by byte, so that nothing after the newline is taken from the pipe.
  char c;
  while (::read(peer.child->stdout_fd(), &c, 1) == 1 && c != '\n') peer.first_line += c;
  return peer;
}

}  // namespace ov::test
