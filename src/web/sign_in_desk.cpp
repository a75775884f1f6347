#include "web/sign_in_desk.hpp"

#include <algorithm>

namespace ov::web {

bool SignInDesk::wait(uint64_t id, Ask ask) {
  if (!ask.proven && count_of(ask) >= most_waiting_[ask.tunnel ? 1 : 0]) return false;
  uint32_t& mine = per_caller_waiting_[ask.caller];
  if (mine >= per_caller_) {
    if (mine == 0) per_caller_waiting_.erase(ask.caller);
    return false;
  }
  ++mine;
  if (!ask.proven) ++count_of(ask);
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
  if (!ask.proven) --count_of(ask);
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
  if (taken) ++at_work_;
  return taken;
}

void SignInDesk::done() {
  if (at_work_ > 0) --at_work_;
}

}  // namespace ov::web
