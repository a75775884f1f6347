#pragma once
// The order in which sign-ins get their password check. A check is the
// costly part of the panel (a fifth of a second of a core and 19 MiB), so
// only a few run at once and none holds a place meanwhile; the waiting ones
// take turns by caller, the home network's and the tunnel's callers by turns
// too, so that a caller sending many waits behind one sending few. A caller
// that signed in as the name lately (or holds a live session of it, or
// brings the token its browser got when it last signed in as it, or is the
// owner's browser on this computer) goes first. Everyone else's checks
// of one name start at most once per `pace`, whoever sends them: guesses at
// an account from any number of addresses meet at most a few checks a
// second, and since the pace only orders the checks and never refuses one,
// no wrong guess keeps the right password out.
//
// A sign-in for a name that is no account needs no check: it takes its turn
// in line like any other (so its answer keeps the time a real one's would)
// but holds no check's place once taken; the web server answers it from a
// timer after a time that real checks took (`CheckTimes`).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace ov::web {

class SignInDesk {
 public:
  using Clock = std::chrono::steady_clock;

  struct Ask {
    std::string caller;  // the address, or the tunnel visitor
    std::string name;    // the trimmed name, or a digest of it
    bool tunnel = false;
    bool proven = false;
    bool checked = true;  // false: a name that is no account, answered without a check
  };

  // However many wait, each waits its turn (within the time the web server
  // gives it): the room where connections wait bounds them all.
  SignInDesk(uint32_t at_once, uint32_t per_caller, Clock::duration pace)
      : at_once_(at_once), per_caller_(per_caller), pace_(pace) {}

  // Puts a sign-in in line; false when its caller has `per_caller` waiting.
  bool wait(uint64_t id, Ask ask);
  // One that went before its turn (closed, or waited too long).
  void leave(uint64_t id);
  // The next sign-in whose check may start now, taken out of line; one
  // that is checked counts at work until `done`.
  std::optional<uint64_t> next(Clock::time_point now);
  void done();

  size_t waiting() const { return asks_.size(); }
  uint32_t at_work() const { return at_work_; }

 private:
  struct Caller {
    std::string key;
    std::deque<uint64_t> ids;
  };
  struct Line {
    std::list<Caller> turns;  // whose turn is next first
    std::unordered_map<std::string, std::list<Caller>::iterator> of;
  };
  Line& line_of(const Ask& ask) { return ask.proven ? first_ : lines_[ask.tunnel ? 1 : 0]; }
  // Takes the first whose pace allows it, moving its caller to the end.
  std::optional<uint64_t> take_from(Line& line, Clock::time_point now, bool paced);

  uint32_t at_once_;
  uint32_t per_caller_;
  Clock::duration pace_;
  uint32_t at_work_ = 0;
  std::unordered_map<uint64_t, Ask> asks_;
  std::unordered_map<std::string, uint32_t> per_caller_waiting_;
  Line first_;
  Line lines_[2];     // the home network's, the tunnel's
  size_t after_ = 0;  // the line served last
  std::unordered_map<std::string, Clock::time_point> started_;  // by name, within the pace
};

// How long the last real checks took, from the start of a sign-in's work
// to its reply: the time a sign-in answered without one waits. Only those
// of the last `fresh` count: a check takes as long as the machine's load
// lets it, and times from a busier or idler while would tell the answers
// apart. Any thread.
class CheckTimes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kKept = 32;
  // Too few to draw from: sign-ins of names that are no account are still
  // checked (against the decoy hash), each giving one more.
  static constexpr size_t kEnough = 4;

  explicit CheckTimes(Clock::duration fresh = std::chrono::seconds(2)) : fresh_(fresh) {}

  void add(Clock::duration took, Clock::time_point at = Clock::now());
  // One of the kept times of the last `fresh` at random; none while fewer
  // than kEnough.
  std::optional<Clock::duration> draw(Clock::time_point now = Clock::now()) const;

 private:
  struct Kept {
    Clock::time_point at;
    Clock::duration took{};
  };
  Clock::duration fresh_;
  mutable std::mutex lock_;
  std::array<Kept, kKept> kept_{};
  size_t count_ = 0;  // ever added
};

}  // namespace ov::web
