#include "platform/boot_clock.hpp"

#include <time.h>

namespace ov::platform {

std::chrono::nanoseconds time_since_boot() {
  timespec at{};
  ::clock_gettime(CLOCK_BOOTTIME, &at);
  return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}

}  // namespace ov::platform
