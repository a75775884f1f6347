#include "web/sign_in_desk.hpp"

#include <algorithm>

namespace ov::web {

uint64_t SignInDesk::count_try(const std::string& caller, Clock::time_point now) {
  auto found = tried_of_.find(caller);
  if (found == tried_of_.end()) {
    tried_.push_front(Tried{caller, 0, now});
    found = tried_of_.emplace(caller, tried_.begin()).first;
    if (tried_.size() > std::max<size_t>(callers_kept_, 1)) {
      tried_of_.erase(tried_.back().caller);
      tried_.pop_back();
    }
  } else {
    tried_.splice(tried_.begin(), tried_, found->second);
  }
  Tried& tried = *found->second;
  if (now - tried.last >= kTriesRemembered) tried.count = 0;
  tried.last = now;
  return tried.count++;
}

uint64_t SignInDesk::tries_lately(const std::string& caller, Clock::time_point now) const {
  auto found = tried_of_.find(caller);
  if (found == tried_of_.end() || now - found->second->last >= kTriesRemembered) return 0;
  return found->second->count;
}

void SignInDesk::wait(uint64_t id, Ask ask, Clock::time_point now) {
  Turn turn{count_try(ask.caller, now), ++arrivals_, id};
  line_of(ask)[ask.name].insert(turn);
  if (turn.tries == 0) ++first_tries_;
  asks_.insert_or_assign(id, Waiting{std::move(ask), turn});
}

void SignInDesk::leave(uint64_t id) {
  auto found = asks_.find(id);
  if (found == asks_.end()) return;
  const Waiting& waiting = found->second;
  Line& line = line_of(waiting.ask);
  if (auto of_name = line.find(waiting.ask.name); of_name != line.end()) {
    of_name->second.erase(waiting.turn);
    if (of_name->second.empty()) line.erase(of_name);
  }
  if (waiting.turn.tries == 0) --first_tries_;
  asks_.erase(found);
}

bool SignInDesk::before(const Turn& a, const Turn& b) const {
  if (a.tries != b.tries) return a.tries < b.tries;
  const bool wave = first_tries_ > size_t{at_once_} * kWaveRounds;
  if (a.tries == 0 && wave) return a.arrival > b.arrival;
  return a.arrival < b.arrival;
}

std::optional<uint64_t> SignInDesk::take_from(Line& line, Clock::time_point now, bool paced) {
  // the first of each name whose pace allows it; of those, the first in order
  const Turn* best = nullptr;
  const std::string* best_name = nullptr;
  for (const auto& [name, turns] : line) {
    if (paced) {
      auto last = started_.find(name);
      if (last != started_.end() && now - last->second < pace_) continue;
    }
    if (!best || before(*turns.begin(), *best)) {
      best = &*turns.begin();
      best_name = &name;
    }
  }
  if (!best) return std::nullopt;
  const uint64_t id = best->id;
  if (paced) started_[*best_name] = now;
  ++at_work_;
  leave(id);
  return id;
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

}  // namespace ov::web
