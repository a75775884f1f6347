#pragma once
// Power signals and console lines of panel servers, sent through the panel.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::panel {

// False when no server of this id lives on a panel (nothing was done); true
// when the panel took the signal ("start", "stop", "restart", "kill").
Result<bool> panel_power_action(App& app, std::string_view id, std::string_view signal);

// False when the server is not a panel server; true once the panel took the
// (already checked) line.
Result<bool> panel_send_command(App& app, std::string_view id, std::string_view line);

}  // namespace ov::panel
