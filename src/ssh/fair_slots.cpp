/*
 * Callers draw numbered tickets under one lock and take a slot only on their turn, so latecomers
 * cannot overtake.
 */
#include "ssh/fair_slots.hpp"

namespace ov {

void FairSlots::Permit::release() {
  if (auto slots = std::move(slots_)) slots->give_back();
}

FairSlots::Permit FairSlots::acquire() {
  std::unique_lock held(lock_);
  uint64_t ticket = next_ticket_++;
  changed_.wait(held, [&] { return ticket == serving_ && free_ > 0; });
  --free_;
  ++serving_;
  changed_.notify_all();  // the next ticket may be served too
  return Permit(shared_from_this());
}

unsigned FairSlots::available() const {
  std::lock_guard held(lock_);
  return free_;
}

void FairSlots::give_back() {
  {
    std::lock_guard held(lock_);
    ++free_;
  }
  // Wakes all waiters, since notify_one could pick one whose ticket is not up and leave the slot
  // idle.
  changed_.notify_all();
}

}  // namespace ov
