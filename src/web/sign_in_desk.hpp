#pragma once
// The order in which sign-ins get their password check. A check is the
// costly part of the panel (a fifth of a second of a core and 19 MiB), so
// only a few run at once and none holds a place meanwhile; however many
// wait, each waits its turn (the room where connections wait bounds them
// all). A caller that tried fewer times lately goes before one that tried
// more, and among as many tries the one that came first goes first: a
// caller sending many waits behind one sending few, and someone trying once
// goes before the guesses of every address that has been at it a while.
// Only while more first tries wait than the checks get through in a moment
// (a wave of fresh addresses sending at once) does the newest of them go
// first: one that comes after the wave waits for the checks at work, not
// for the whole wave, whose first ones have waited longest already. The
// home network's and the tunnel's callers take turns too. A caller that
// signed in as the name lately (or holds a live session of it, or brings
// the token its browser got when it last signed in as it, or is the owner's
// browser on this computer) goes first. Everyone else's checks of one name
// start at most once per `pace`, whoever sends them: guesses at an account
// from any number of addresses meet at most a few checks a second (and the
// lock-out of the name ends them at the eighth; sessions.hpp). The pace
// only orders the checks and never refuses one. Nothing here looks at what a sign-in
// holds beyond its caller and name: the order tells a guess nothing, and a
// name that is no account waits and is checked (against a decoy hash) as an
// account's name is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <set>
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
  };

  // A caller's tries count for its turn while it tried within the last
  // `kTriesRemembered`; the record of them keeps its `callers_kept` most
  // recent callers (one pushed out counts as new).
  static constexpr std::chrono::seconds kTriesRemembered{600};
  static constexpr size_t kCallersKept = 10000;
  // More first tries waiting than this many rounds of the checks at once
  // are a wave: the newest of them goes first.
  static constexpr uint32_t kWaveRounds = 4;

  SignInDesk(uint32_t at_once, Clock::duration pace, size_t callers_kept = kCallersKept)
      : at_once_(at_once), pace_(pace), callers_kept_(callers_kept) {}

  // Puts a sign-in in line, behind those of callers that tried fewer times
  // lately and those that came before it with as many.
  void wait(uint64_t id, Ask ask, Clock::time_point now = Clock::now());
  // One that went before its turn (closed, or waited too long).
  void leave(uint64_t id);
  // The next sign-in whose check may start now, taken out of line; it
  // counts at work until `done`.
  std::optional<uint64_t> next(Clock::time_point now);
  void done();

  // The caller's sign-ins lately, as its next turn would count them.
  uint64_t tries_lately(const std::string& caller, Clock::time_point now) const;

  size_t waiting() const { return asks_.size(); }
  uint32_t at_work() const { return at_work_; }
  size_t callers_remembered() const { return tried_of_.size(); }

 private:
  struct Turn {
    uint64_t tries;    // its caller's earlier ones, lately
    uint64_t arrival;  // the desk's own count
    uint64_t id;
    auto operator<=>(const Turn&) const = default;
  };
  struct Waiting {
    Ask ask;
    Turn turn;
  };
  // By name, each name's sign-ins in their order: one paced name holds up
  // no other, and the first of each name is all a turn looks at.
  using Line = std::unordered_map<std::string, std::set<Turn>>;
  struct Tried {
    std::string caller;
    uint64_t count = 0;
    Clock::time_point last;
  };

  Line& line_of(const Ask& ask) { return ask.proven ? first_ : lines_[ask.tunnel ? 1 : 0]; }
  // The caller's tries lately before this one, which it counts.
  uint64_t count_try(const std::string& caller, Clock::time_point now);
  // Takes the first in order whose name's pace allows it.
  std::optional<uint64_t> take_from(Line& line, Clock::time_point now, bool paced);
  // Whether `a` goes before `b`, the first of their names each.
  bool before(const Turn& a, const Turn& b) const;

  uint32_t at_once_;
  Clock::duration pace_;
  size_t callers_kept_;
  uint32_t at_work_ = 0;
  uint64_t arrivals_ = 0;
  size_t first_tries_ = 0;  // of those waiting, callers' first tries lately
  std::unordered_map<uint64_t, Waiting> asks_;
  Line first_;
  Line lines_[2];     // the home network's, the tunnel's
  size_t after_ = 0;  // the line served last
  std::unordered_map<std::string, Clock::time_point> started_;  // by name, within the pace
  std::list<Tried> tried_;  // most recent first
  std::unordered_map<std::string, std::list<Tried>::iterator> tried_of_;
};

}  // namespace ov::web
