#include "web/sign_in_desk.hpp"

#include <sodium.h>

#include <algorithm>

namespace ov::web {

bool SignInDesk::wait(uint64_t id, Ask ask) {
  uint32_t& mine = per_caller_waiting_[ask.caller];
  if (mine >= per_caller_) {
    if (mine == 0) per_caller_waiting_.erase(ask.caller);
    return false;
  }
  ++mine;
  Line& line = line_of(ask);
  auto it = line.of.find(ask.caller);
  if (it == line.of.end()) {
    line.turns.push_back(Caller{ask.caller, {}});
    it = line.of.emplace(ask.caller, std::prev(line.turns.end())).first;
  }
  it->second->ids.push_back(id);
  asks_.emplace(id, std::move(ask));
  return true;
}

void SignInDesk::leave(uint64_t id) {
  auto found = asks_.find(id);
  if (found == asks_.end()) return;
  const Ask& ask = found->second;
  Line& line = line_of(ask);
  if (auto it = line.of.find(ask.caller); it != line.of.end()) {
    std::erase(it->second->ids, id);
    if (it->second->ids.empty()) {
      line.turns.erase(it->second);
      line.of.erase(it);
    }
  }
  if (auto mine = per_caller_waiting_.find(ask.caller); mine != per_caller_waiting_.end() && --mine->second == 0)
    per_caller_waiting_.erase(mine);
  asks_.erase(found);
}

std::optional<uint64_t> SignInDesk::take_from(Line& line, Clock::time_point now, bool paced) {
  for (auto caller = line.turns.begin(); caller != line.turns.end(); ++caller) {
    // a caller's first sign-in whose name's pace allows it: one paced name
    // does not hold up the caller's others
    for (uint64_t id : caller->ids) {
      const std::string& name = asks_.at(id).name;
      if (paced) {
        auto last = started_.find(name);
        if (last != started_.end() && now - last->second < pace_) continue;
        started_[name] = now;
      }
      line.turns.splice(line.turns.end(), line.turns, caller);
      if (asks_.at(id).checked) ++at_work_;
      leave(id);
      return id;
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> SignInDesk::next(Clock::time_point now) {
  if (at_work_ >= at_once_ || asks_.empty()) return std::nullopt;
  std::erase_if(started_, [&](const auto& entry) { return now - entry.second >= pace_; });
  std::optional<uint64_t> taken = take_from(first_, now, false);
  for (size_t i = 1; !taken && i <= 2; ++i) {
    size_t which = (after_ + i) % 2;
    if ((taken = take_from(lines_[which], now, true))) after_ = which;
  }
  return taken;
}

void SignInDesk::done() {
  if (at_work_ > 0) --at_work_;
}

void CheckTimes::add(Clock::duration took, Clock::time_point at) {
  std::lock_guard lock(lock_);
  kept_[count_++ % kKept] = {at, took};
}

std::optional<CheckTimes::Clock::duration> CheckTimes::draw(Clock::time_point now) const {
  std::array<Clock::duration, kKept> fresh;
  size_t count = 0;
  {
    std::lock_guard lock(lock_);
    for (size_t i = 0; i < std::min(count_, kKept); ++i)
      if (now - kept_[i].at < fresh_) fresh[count++] = kept_[i].took;
  }
  if (count < kEnough) return std::nullopt;
  return fresh[randombytes_uniform(static_cast<uint32_t>(count))];
}

}  // namespace ov::web
