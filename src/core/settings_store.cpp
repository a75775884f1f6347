#include "core/settings_store.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::mutex g_settings_lock;

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

void hide_hashes(AppSettings& settings) {
  for (auto& account : settings.webAccounts) account.hash.clear();
}

Result<> save_locked(const AppSettings& settings) {
  auto path = app_settings_path();
  if (!path) return fail(path.error());
  // A file that no longer reads is kept aside before it is replaced, so one
  // bad value never silently deletes the web accounts.
  std::error_code ec;
  if (fs::is_regular_file(*path, ec)) {
    auto old = read_text(*path);
    if (old && !json::parse_json<AppSettings>(*old)) keep_bad_copy(*path);
  }
  if (auto written = write_file_atomically(*path, json::to_pretty(settings)); !written)
    return fail("설정을 저장할 수 없어요: ", written.error());
  return {};
}

}  // namespace

AppSettings load_app_settings() {
  auto path = app_settings_path();
  if (!path) return {};
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) return {};
  auto text = read_text(*path);
  if (!text) return {};
  auto settings = json::parse_json<AppSettings>(*text);
  if (!settings) return {};
  if (settings->webPanelPort == 25580) settings->webPanelPort = 25566;
  return *settings;
}

Result<> save_app_settings(const AppSettings& settings) {
  std::lock_guard lock(g_settings_lock);
  return save_locked(settings);
}

Result<AppSettings> update_app_settings(const std::function<Result<>(AppSettings&)>& change) {
  std::lock_guard lock(g_settings_lock);
  AppSettings settings = load_app_settings();
  if (auto changed = change(settings); !changed) return fail(changed.error());
  if (auto saved = save_locked(settings); !saved) return fail(saved.error());
  return settings;
}

AppSettings get_app_settings() {
  AppSettings settings = load_app_settings();
  hide_hashes(settings);
  return settings;
}

Result<AppSettings> set_app_settings(AppSettings given) {
  auto stored = update_app_settings([&](AppSettings& current) -> Result<> {
    given.defaultMemoryMib = std::clamp<uint32_t>(given.defaultMemoryMib, 512, 65536);
    given.keepBackupDays = std::min<uint32_t>(given.keepBackupDays, 3650);
    given.consoleLineLimit = std::clamp<uint32_t>(given.consoleLineLimit, 200, 20000);
    given.webAccounts = std::move(current.webAccounts);  // accounts change only through their own commands
    current = std::move(given);
    return {};
  });
  if (!stored) return stored;
  hide_hashes(*stored);
  return stored;
}

}  // namespace ov
