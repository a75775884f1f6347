#pragma once
// A back end that lives while a test talks to it: build/ostrivelkane-call
// fed one line at a time, its JSON lines read as they come, so that a test
// can look at it from outside between two calls, or kill it.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/pty.hpp"

namespace ov::test {

class LiveCall {
 public:
  using Json = nlohmann::json;

  // `wrapper`: a command line the program runs under, as `prlimit` and its
  // options; `env` is set for the program on top of this process's
  // environment (a data folder of its own: another computer's app).
  explicit LiveCall(std::vector<std::string> wrapper = {}, std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::SpawnRequest request;
    request.argv = std::move(wrapper);
    request.argv.push_back(OV_BINARY_DIR "/ostrivelkane-call");
    request.env = std::move(env);
    auto child = platform::Child::spawn(request);
    if (!child) {
      ADD_FAILURE() << child.error();
      return;
    }
    child_ = std::move(*child);
    readers_.emplace_back([this, fd = child_->release_stdout()] { read_lines(fd, true); });
    readers_.emplace_back([this, fd = child_->release_stderr()] { read_lines(fd, false); });
  }
  ~LiveCall() {
    if (child_ && !child_->try_wait()) {
      child_->close_stdin();
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!child_->try_wait() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!child_->try_wait()) kill();
    }
    stop_.raise();
    for (auto& t : readers_) t.join();
  }
  LiveCall(const LiveCall&) = delete;
  LiveCall& operator=(const LiveCall&) = delete;

  pid_t pid() const { return child_ ? child_->pid() : -1; }

  // Runs one line and gives its reply; null when none came in time, or the
  // program ended first.
  Json run(const Json& line, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    size_t wanted;
    {
      std::lock_guard lock(lock_);
      wanted = ++asked_;
    }
    if (!child_ || !child_->write_stdin(line.dump() + "\n")) return Json();
    std::unique_lock lock(lock_);
    arrived_.wait_for(lock, limit, [&] { return replies_.size() >= wanted || ended_; });
    return replies_.size() >= wanted ? replies_[wanted - 1] : Json();
  }

  // Waits for an event of that name whose payload text holds `text`.
  bool saw(const std::string& name, const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    size_t looked = 0;  // each event is looked at once, however many come
    return arrived_.wait_for(lock, limit, [&] {
      for (; looked < events_.size(); ++looked)
        if (events_[looked].first == name && events_[looked].second.find(text) != std::string::npos) return true;
      return false;
    });
  }

  // Ends it as a crash would: no shutdown runs.
  void kill() {
    if (!child_) return;
    ::kill(child_->pid(), SIGKILL);
    child_->wait();
  }

  std::string errors() {
    std::lock_guard lock(lock_);
    return err_;
  }

 private:
  void read_lines(int fd, bool json) {
    std::string pending;
    char buffer[1 << 16];
    for (;;) {
      auto got = platform::read_until_woken(fd, stop_, buffer, sizeof buffer);
      if (!got || *got == 0) break;
      std::lock_guard lock(lock_);
      if (!json) {
        if (err_.size() < (1 << 20)) err_.append(buffer, *got);
        continue;
      }
      pending.append(buffer, *got);
      size_t start = 0;
      for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line = std::string_view(pending).substr(start, end - start);
        // events are only searched as text: a console flood is cheap to follow
        constexpr std::string_view kEvent = "{\"event\":\"";
        if (line.starts_with(kEvent)) {
          size_t name_end = line.find('"', kEvent.size());
          events_.emplace_back(std::string(line.substr(kEvent.size(), name_end - kEvent.size())), std::string(line));
          continue;
        }
        Json parsed = Json::parse(line, nullptr, false);
        if (!parsed.is_discarded()) replies_.push_back(std::move(parsed));
      }
      pending.erase(0, start);
      arrived_.notify_all();
    }
    if (json) {
      std::lock_guard lock(lock_);
      ended_ = true;
      arrived_.notify_all();
    }
    ::close(fd);
  }

  std::optional<platform::Child> child_;
  platform::Wake stop_;
  std::vector<std::thread> readers_;
  std::mutex lock_;
  std::condition_variable arrived_;
  size_t asked_ = 0;
  bool ended_ = false;  // its standard output closed: no more replies
  std::vector<Json> replies_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::string err_;
};

}  // namespace ov::test
