// Compiled as a release build is, without OV_TEST_BUILD: whatever the
// variable says, WebDriver never drives the window.
#include <gtest/gtest.h>

#include "platform/window_automation.hpp"

#ifdef OV_TEST_BUILD
#error "the release form of the build-kind header must not define OV_TEST_BUILD"
#endif

TEST(ReleaseWindowAutomation, NeverAllowed) {
  for (const char* value : {"1", "0", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(ov::platform::window_automation_allowed(value)) << (value ? value : "(unset)");
}
