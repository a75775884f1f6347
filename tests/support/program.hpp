#pragma once
// Runs a program of the build and collects what it printed.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace ov::test {

struct Finished {
  platform::ExitStatus status;
  std::string out, err;
};

// Runs to the end (killed after `limit`), reading both streams.
Finished run_program(const std::vector<std::string>& argv,
                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                     const std::vector<std::pair<std::string, std::string>>& env = {});

// A helper program that prints where it listens on its first line (a port,
// a port and a fingerprint); it runs until the child is dropped or killed.
struct StartedPeer {
  std::optional<platform::Child> child;
  std::string first_line;
};
StartedPeer start_peer(const std::vector<std::string>& argv);

// Reads everything from a pipe until it closes.
std::string drain(int fd);

// Whether a top-level window with this title is on the display (xwininfo).
bool window_titled_on_display(const std::string& title);

}  // namespace ov::test
