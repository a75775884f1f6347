#pragma once
// Desktop notifications: the notification service of the user's session.
#include <string>

#include "core/result.hpp"

namespace ov::platform {

// Shows one notification and returns once the service took it. Blocking (a
// round trip to the session's notification service); any thread.
Result<> show_desktop_notice(const std::string& title, const std::string& body);

}  // namespace ov::platform
