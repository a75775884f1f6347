#pragma once
// A server's log as a busy server writes it, and the check that a console
// showed each of its lines once, in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::test {

// A server's log as a running server writes it: "Line N" every 20 ms (or
// `per_turn` lines every `pace`) into a file opened for appending, and the
// rotations that come between two lines.
class NumberedLog {
 public:
  explicit NumberedLog(std::filesystem::path log, int per_turn = 1,
                       std::chrono::milliseconds pace = std::chrono::milliseconds(20))
      : log_(std::move(log)) {
    std::filesystem::create_directories(log_.parent_path());
    fd_ = open_log();
    // by the clock: a writer held up a moment catches up, as a server's backlog does
    thread_ = std::jthread([this, per_turn, pace](std::stop_token stop) {
      for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested(); std::this_thread::sleep_until(next += pace))
        for (int i = 0; i < per_turn; ++i) write_next();
    });
  }
  ~NumberedLog() {
    stop();
    ::close(fd_);
  }
  // The number of the last line written so far.
  int written() {
    std::lock_guard held(lock_);
    return written_;
  }
  // The number of the last line written.
  int stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    return written_;
  }
  // logrotate's copytruncate (the older copy moved on first), with no line
  // written between the copy and the cut
  void copy_truncate() {
    std::lock_guard held(lock_);
    std::filesystem::path copy = log_.string() + ".1";
    if (std::filesystem::exists(copy)) std::filesystem::rename(copy, log_.string() + ".2");
    std::filesystem::copy_file(log_, copy);
    std::filesystem::resize_file(log_, 0);
  }
  // The log moved aside, as a logger rolls its file over: a few lines still
  // go to the moved file before the new one is opened.
  void move_aside(const std::filesystem::path& to) {
    std::lock_guard held(lock_);
    std::filesystem::rename(log_, to);
    old_lines_ = 5;
  }

 private:
  int open_log() const { return ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }
  void write_next() {
    std::lock_guard held(lock_);
    char line[64];
    int n = std::snprintf(line, sizeof line, "[12:00:00] [Server thread/INFO]: Line %05d\n", written_ + 1);
    EXPECT_EQ(::write(fd_, line, n), n);
    ++written_;
    if (old_lines_ > 0 && --old_lines_ == 0) {
      ::close(fd_);
      fd_ = open_log();
    }
  }
  std::filesystem::path log_;
  std::mutex lock_;
  int fd_ = -1;
  int written_ = 0;
  int old_lines_ = 0;
  std::jthread thread_;
};

// Every "Line N" of the log from the first the console showed up to `last`
// is there once, in order, and no line of ours says that any is missing.
inline void expect_every_number_once(const std::vector<std::string>& shown, int last) {
  std::vector<int> numbers;
  std::vector<size_t> where;  // in `shown`
  for (size_t i = 0; i < shown.size(); ++i) {
    const std::string& line = shown[i];
    if (size_t at = line.find("]: Line "); at != std::string::npos) {
      numbers.push_back(std::stoi(line.substr(at + 8)));
      where.push_back(i);
    }
    EXPECT_EQ(line.find("읽지 못했어요"), std::string::npos) << line;
  }
  ASSERT_FALSE(numbers.empty());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != numbers.front() + static_cast<int>(i)) {
      std::string around;
      for (size_t k = where[i] > 5 ? where[i] - 5 : 0; k < std::min(shown.size(), where[i] + 5); ++k)
        around += shown[k] + "\n";
      ADD_FAILURE() << "after Line " << (i ? numbers[i - 1] : 0) << " came Line " << numbers[i] << " (the first shown was "
                    << numbers.front() << ")\n" << around;
      return;
    }
  EXPECT_EQ(numbers.back(), last);
  std::printf("%zu lines, Line %d to Line %d\n", numbers.size(), numbers.front(), numbers.back());
}

}  // namespace ov::test
