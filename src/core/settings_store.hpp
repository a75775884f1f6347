#pragma once
// settings.json: read whole (anything wrong gives the defaults), written whole.
#include <functional>

#include "core/result.hpp"
#include "records/settings.hpp"

namespace ov {

AppSettings load_app_settings();
Result<> save_app_settings(const AppSettings& settings);

// Load, change and save under one lock, so that two writers (a settings
// change and a web account change) never lose each other's change.
Result<AppSettings> update_app_settings(const std::function<Result<>(AppSettings&)>& change);

// consoleLineLimit, from a copy that every save refreshes: the console reads
// it on every line and must not read the file each time.
uint32_t console_line_limit();

// Commands. Neither result carries a password hash.
AppSettings get_app_settings();
Result<AppSettings> set_app_settings(AppSettings settings);

}  // namespace ov
