#pragma once
// What a panel server runs, learnt from the panel alone: its core, its
// Minecraft version and its jar's name. Never fails; what stays unknown is
// "직접 등록" and "확인 필요".
#include <string>
#include <string_view>

#include "panel/panel_api.hpp"

namespace ov::panel {

struct DetectedPanelServer {
  std::string core;
  std::string version;
  std::string jar;  // may be empty
};

DetectedPanelServer detect_panel_server(const Api& api, const ServerRef& ref);

// Trimmed and cut before the first " ", "+", "-" or "@".
std::string clean_version_text(std::string_view text);

}  // namespace ov::panel
