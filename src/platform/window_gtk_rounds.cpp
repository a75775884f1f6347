// The page's standing rounds of calls: the polls of the screens, run here on
// a clock of their own rather than asked for by the page each time. A round
// whose answers are what the page heard last goes no further than this
// clock's thread and the command's own: neither the main loop nor the page
// wakes for it.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/window_gtk.hpp"

namespace ov::platform::gtk_window {

namespace {

using Clock = std::chrono::steady_clock;

// what falls due this close after the clock woke goes along
constexpr auto kTogether = std::chrono::milliseconds(10);
// A call answered this soon last time runs on the clock's own thread next
// time, one after another with the others like it; the rest go to the
// work pool, side by side. Each woken pool thread is a wakeup.
constexpr auto kQuick = std::chrono::milliseconds(20);

Clock::time_point next_multiple(Clock::time_point now, std::chrono::milliseconds every) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  return Clock::time_point((since / every + 1) * every);
}

// The answers as they count for a change: each value without the ignored
// keys, its figures that the page shows in steps counted in those steps,
// and of a list only the last items that the page draws.
std::string counted(const std::string& answers, const RoundRequest& request) {
  if (request.ignore.empty() && request.steps.empty() && request.last == 0) return answers;
  nlohmann::json all = nlohmann::json::parse(answers, nullptr, false);
  if (!all.is_array()) return answers;
  auto count = [&](nlohmann::json& value) {
    if (!value.is_object()) return;
    for (const std::string& key : request.ignore) value.erase(key);
    for (const auto& [key, step] : request.steps)
      if (auto figure = value.find(key); figure != value.end() && figure->is_number())
        *figure = std::llround(figure->get<double>() / step);
  };
  for (nlohmann::json& answer : all) {
    auto ok = answer.find("ok");
    if (ok == answer.end()) continue;
    count(*ok);
    if (!ok->is_array()) continue;
    if (request.last > 0 && ok->size() > request.last)
      ok->erase(ok->begin(), ok->begin() + static_cast<std::ptrdiff_t>(ok->size() - request.last));
    for (nlohmann::json& item : *ok) count(item);
  }
  return all.dump();
}

}  // namespace

class Rounds : public std::enable_shared_from_this<Rounds> {
 public:
  Rounds(const RunPtr& run) : run_(run), invoke_(run->invoke), run_here_(run->config.run_here) {}

  // The clock goes with this object: its end stops the clock and waits for it.
  void start_clock() {
    clock_ = std::jthread([this](std::stop_token stop) { tick_until(stop); });
  }

  void put(RoundRequest request) {
    std::lock_guard held(lock_);
    Round& round = rounds_[request.id];
    round = Round{};
    round.request = std::move(request);
    round.generation = ++generation_;
    round.quick.assign(round.request.calls.size(), false);  // each goes to the pool until it proved quick
    round.due = Clock::now();  // the first answers come at once
    woken_ = true;
    changed_.notify_all();
  }

  void remove(std::uint64_t id) {
    std::lock_guard held(lock_);
    rounds_.erase(id);
  }

  void clear() {
    std::lock_guard held(lock_);
    rounds_.clear();
  }

  void stop() {
    clock_.request_stop();
    if (clock_.joinable()) clock_.join();
  }

 private:
  struct Round {
    RoundRequest request;
    std::uint64_t generation = 0;
    Clock::time_point due;
    bool running = false;
    std::vector<bool> quick;            // each call's last answer came within kQuick
    std::optional<std::string> heard;  // as it counted, the last answers the page heard
  };

  struct Start {
    std::uint64_t id, generation;
    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<bool> quick;
  };

  void tick_until(std::stop_token stop) {
    std::unique_lock held(lock_);
    while (!stop.stop_requested()) {
      const auto now = Clock::now();
      auto next = Clock::time_point::max();
      std::vector<Start> starts;
      for (auto& [id, round] : rounds_) {
        if (round.running) {
          // one slower than its interval is started again once it finished
          if (round.due > now) next = std::min(next, round.due);
          continue;
        }
        if (round.due <= now + kTogether) {
          round.running = true;
          round.due = std::max(round.due + round.request.every, next_multiple(now, round.request.every));
          starts.push_back({id, round.generation, round.request.calls, round.quick});
        } else {
          next = std::min(next, round.due);
        }
      }
      if (!starts.empty()) {
        held.unlock();
        for (Start& start : starts) run_round(std::move(start));
        held.lock();
        continue;
      }
      woken_ = false;
      changed_.wait_until(held, stop, next, [&] { return woken_; });
    }
  }

  void run_round(Start start) {
    auto self = shared_from_this();
    std::vector<Reply> replies = gather(start.calls.size(), [self, id = start.id, generation = start.generation](
                                                                 std::string answers) {
      self->finished(id, generation, std::move(answers));
    });
    // the slow ones set off first, then the quick ones here
    for (bool here : {false, true}) {
      for (size_t at = 0; at < start.calls.size(); ++at) {
        if ((start.quick[at] && run_here_) != here) continue;
        Reply timed = [self, id = start.id, generation = start.generation, at, began = Clock::now(),
                       reply = std::move(replies[at])](bool ok, std::string body) {
          self->took(id, generation, at, Clock::now() - began);
          reply(ok, std::move(body));
        };
        try {
          (here ? run_here_ : invoke_)(std::move(start.calls[at].first), std::move(start.calls[at].second),
                                       std::move(timed));
        } catch (...) {
          // the dropped reply answers for the call
        }
      }
    }
  }

  void took(std::uint64_t id, std::uint64_t generation, size_t at, Clock::duration spent) {
    std::lock_guard held(lock_);
    auto it = rounds_.find(id);
    if (it != rounds_.end() && it->second.generation == generation) it->second.quick[at] = spent < kQuick;
  }

  void finished(std::uint64_t id, std::uint64_t generation, std::string answers) {
    std::string count;
    {
      std::lock_guard held(lock_);
      auto it = rounds_.find(id);
      if (it == rounds_.end() || it->second.generation != generation) return;  // ended or replaced meanwhile
      it->second.running = false;
      // the clock sleeps until the round is due again, and is woken only for one overdue
      if (it->second.due <= Clock::now() + kTogether) {
        woken_ = true;
        changed_.notify_all();
      }
      count = counted(answers, it->second.request);
      if (it->second.heard == count) return;
      it->second.heard = count;
    }
    auto run = run_.lock();
    if (!run) return;
    std::string payload = "{\"id\":" + std::to_string(id) + ",\"answers\":" + answers + "}";
    post(run, [payload = std::move(payload)](Run& r) { dispatch(r, "ov-round", payload); });
  }

  std::weak_ptr<Run> run_;
  InvokeHandler invoke_, run_here_;
  std::mutex lock_;
  std::condition_variable_any changed_;
  bool woken_ = false;
  std::map<std::uint64_t, Round> rounds_;
  std::uint64_t generation_ = 0;
  std::jthread clock_;
};

void start_round(const RunPtr& run, RoundRequest request) {
  if (!run->invoke) return;
  if (!run->rounds) {
    run->rounds = std::make_shared<Rounds>(run);
    run->rounds->start_clock();
  }
  run->rounds->put(std::move(request));
}

void end_round(Run& run, std::uint64_t id) {
  if (run.rounds) run.rounds->remove(id);
}

void end_rounds(Run& run) {
  if (run.rounds) run.rounds->clear();
}

void stop_rounds(Run& run) {
  if (!run.rounds) return;
  run.rounds->clear();
  run.rounds->stop();
  run.rounds.reset();
}

}  // namespace ov::platform::gtk_window
