#include "core/audit_log.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::mutex g_audit_lock;

constexpr std::string_view kCannotReadAudit = "감사 기록을 읽을 수 없어요: ";

struct Loaded {
  std::vector<AuditEntry> entries;
  bool unparsed = false;  // a file is there but does not parse
};

Result<Loaded> load(const fs::path& path) {
  auto text = read_store_file(path, kCannotReadAudit);
  if (!text) return fail(text.error());
  Loaded loaded;
  if (!*text) return loaded;
  auto entries = json::parse_json<std::vector<AuditEntry>>(**text);
  if (entries) loaded.entries = std::move(*entries);
  else loaded.unparsed = true;
  return loaded;
}

}  // namespace

std::string audit_action(std::string_view action, AuditPlace place) {
  std::string text(action);
  if (place == AuditPlace::Ssh) text += " (SSH)";
  if (place == AuditPlace::Panel) text += " (패널)";
  return text;
}

void append_audit_entry(App&, std::string_view server_id, std::string_view category,
                        std::string_view action, std::string_view detail) {
  auto path = audit_log_path();
  if (!path) return;
  std::lock_guard lock(g_audit_lock);
  auto loaded = load(*path);
  if (!loaded) {
    // the entry is lost, never the log it would have replaced
    std::cerr << "[audit] " << loaded.error() << "\n";
    return;
  }
  Loaded& log = *loaded;

  AuditEntry entry;
  // two changes in one millisecond (a list clean-up removing several servers) keep apart
  entry.id = free_stamped_id("audit-", unix_time_millis(), [&](const std::string& id) {
    return std::any_of(log.entries.begin(), log.entries.end(), [&](const AuditEntry& e) { return e.id == id; });
  });
  entry.serverId = server_id;
  entry.category = category;
  entry.action = action;
  // a file name's stray bytes must not make the whole log unreadable
  entry.detail = cut_to_characters(to_utf8_lossy(detail), kAuditDetailLimit);
  entry.createdAt = unix_time_secs();
  log.entries.push_back(std::move(entry));
  if (log.entries.size() > kAuditLogLimit)
    log.entries.erase(log.entries.begin(),
                      log.entries.begin() + static_cast<std::ptrdiff_t>(log.entries.size() - kAuditLogLimit));

  // an entry lost, never the caller's work
  (void)replace_read_store(*path, json::to_pretty(log.entries), log.unparsed);
}

Result<std::vector<AuditEntry>> read_audit_entries() {
  auto path = audit_log_path();
  if (!path) return fail(path.error());
  auto log = load(*path);
  if (!log) return fail(log.error());
  return std::move(log->entries);
}

}  // namespace ov
