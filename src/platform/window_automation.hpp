#pragma once
// Whether WebDriver (WebKitWebDriver) may drive the window: only a test build
// (configured with OV_TEST_BUILD) started with OSTRIVELKANE_WEBDRIVER=1. A
// release build never allows it, whatever its environment holds: a driven
// window runs any script the driver sends.
#include <string_view>

#include "platform/build_kind.hpp"

namespace ov::platform {

inline constexpr char kWebDriverVariable[] = "OSTRIVELKANE_WEBDRIVER";

inline bool window_automation_allowed(const char* value) {
#ifdef OV_TEST_BUILD
  return value != nullptr && std::string_view(value) == "1";
#else
  (void)value;
  return false;
#endif
}

}  // namespace ov::platform
