#pragma once
// settings.json: read whole, written whole. A missing file, or one that does
// not parse, reads as the defaults (the latter is kept aside before it is
// replaced); one that is there but cannot be read is an error, and nothing
// is written over it.
#include <functional>

#include "core/result.hpp"
#include "records/settings.hpp"

namespace ov {

Result<AppSettings> load_app_settings();
Result<> save_app_settings(const AppSettings& settings);

// Load, change and save under one lock, so that two writers (a settings
// change and a web account change) never lose each other's change. A load
// that fails is the error, and nothing is saved.
Result<AppSettings> update_app_settings(const std::function<Result<>(AppSettings&)>& change);

// consoleLineLimit, from a copy that every save refreshes: the console reads
// it on every line and must not read the file each time.
uint32_t console_line_limit();

// Commands. Neither result carries a password hash.
Result<AppSettings> get_app_settings();
Result<AppSettings> set_app_settings(AppSettings settings);

}  // namespace ov
