#include "core/settings_store.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::mutex g_settings_lock;

// consoleLineLimit as last read or saved; -1 until first asked for.
std::atomic<int64_t> g_console_line_limit{-1};

void hide_hashes(AppSettings& settings) {
  for (auto& account : settings.webAccounts) account.hash.clear();
}

constexpr std::string_view kCannotReadSettings = "설정을 읽을 수 없어요: ";
constexpr std::string_view kCannotSaveSettings = "설정을 저장할 수 없어요: ";

// The settings as read, and whether the file was there but did not parse.
struct ReadSettings {
  AppSettings settings;
  bool unparsed = false;
};

Result<ReadSettings> read_settings(const fs::path& path) {
  auto text = read_store_file(path, kCannotReadSettings);
  if (!text) return fail(text.error());
  ReadSettings read;
  if (!*text) return read;
  auto settings = json::parse_json<AppSettings>(**text);
  if (!settings) {
    read.unparsed = true;
    return read;
  }
  if (settings->webPanelPort == 25580) settings->webPanelPort = 25566;
  read.settings = std::move(*settings);
  return read;
}

// A file that no longer parses is kept aside before it is replaced, so one
// bad value never silently deletes the web accounts.
Result<> write_locked(const fs::path& path, const AppSettings& settings, bool unparsed) {
  if (auto written = replace_read_store(path, json::to_pretty(settings), unparsed); !written)
    return fail(kCannotSaveSettings, written.error());
  g_console_line_limit.store(settings.consoleLineLimit);
  return {};
}

}  // namespace

// A file that does not parse reads as the defaults (and is kept aside at the
// next save).
Result<AppSettings> load_app_settings() {
  auto path = app_settings_path();
  if (!path) return fail(path.error());
  auto read = read_settings(*path);
  if (!read) return fail(read.error());
  return std::move(read->settings);
}

Result<> save_app_settings(const AppSettings& settings) {
  std::lock_guard lock(g_settings_lock);
  auto path = app_settings_path();
  if (!path) return fail(path.error());
  // one that cannot be read at all is never replaced
  auto parses = [](std::string_view text) { return bool(json::parse_json<AppSettings>(text)); };
  if (auto kept = keep_if_unparseable(*path, parses); !kept) return fail(kCannotSaveSettings, kept.error());
  return write_locked(*path, settings, false);
}

Result<AppSettings> update_app_settings(const std::function<Result<>(AppSettings&)>& change) {
  std::lock_guard lock(g_settings_lock);
  auto path = app_settings_path();
  if (!path) return fail(path.error());
  auto read = read_settings(*path);
  if (!read) return fail(read.error());
  if (auto changed = change(read->settings); !changed) return fail(changed.error());
  if (auto written = write_locked(*path, read->settings, read->unparsed); !written) return fail(written.error());
  return std::move(read->settings);
}

uint32_t console_line_limit() {
  int64_t cached = g_console_line_limit.load();
  if (cached >= 0) return static_cast<uint32_t>(cached);
  auto settings = load_app_settings();
  // until the file reads, lines are kept to the default
  if (!settings) return AppSettings{}.consoleLineLimit;
  uint32_t limit = settings->consoleLineLimit;
  int64_t unset = -1;
  g_console_line_limit.compare_exchange_strong(unset, limit);
  return static_cast<uint32_t>(g_console_line_limit.load());
}

Result<AppSettings> get_app_settings() {
  auto settings = load_app_settings();
  if (settings) hide_hashes(*settings);
  return settings;
}

Result<AppSettings> set_app_settings(AppSettings given) {
  auto stored = update_app_settings([&](AppSettings& current) -> Result<> {
    given.defaultMemoryMib = std::clamp<uint32_t>(given.defaultMemoryMib, 512, 65536);
    given.keepBackupDays = std::min<uint32_t>(given.keepBackupDays, 3650);
    given.consoleLineLimit = std::clamp<uint32_t>(given.consoleLineLimit, 200, 20000);
    // the web panel and its accounts change only through their own commands,
    // which the window alone runs: a browser's record (or a stale one) sent
    // back whole changes none of them
    given.webAccounts = std::move(current.webAccounts);
    given.webPanel = current.webPanel;
    given.webPanelPort = current.webPanelPort;
    given.webTunnel = current.webTunnel;
    given.webDirect = current.webDirect;
    current = std::move(given);
    return {};
  });
  if (!stored) return stored;
  hide_hashes(*stored);
  return stored;
}

}  // namespace ov
