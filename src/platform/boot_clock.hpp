#pragma once
// A steady clock that keeps counting while the machine sleeps (Windows'
// interrupt time, Linux's CLOCK_BOOTTIME): unlike the wall clock nobody
// sets it, and unlike a monotonic clock that stops in a suspend it tells
// how much time truly passed between two readings.
#include <chrono>

namespace ov::platform {

std::chrono::nanoseconds time_since_boot();

}  // namespace ov::platform
