#pragma once
// The script that the window places into every page before the page's own
// scripts run: it defines window.ovBridge (see window.hpp).
#include <string_view>

namespace ov::platform {

// Message channels the script posts to (script message handlers with reply).
inline constexpr char kInvokeChannel[] = "ovInvoke";
inline constexpr char kWindowChannel[] = "ovWindow";
// The page function that native code calls to deliver an event:
// __ovBridgeDispatch(event, payloadJsonText).
inline constexpr char kDispatchFunction[] = "__ovBridgeDispatch";

std::string_view window_bridge_script();

}  // namespace ov::platform
