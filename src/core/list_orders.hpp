#pragma once
// The orders, filters and row conversions of every list the application
// returns, in one place, so that each list comes out the same way on every
// road and branch. A command gathers its rows, filters, sorts with one of
// these, and only then pages or cuts.
//
// Every sort is stable: rows with equal keys keep the order they were
// gathered in. Text keys compare bytewise on UTF-8 (a prefix first, capitals
// before small letters), or bytewise on copies lower-cased by the full
// Unicode mapping where the name says "by name" of a person-facing list.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/helpers.hpp"
#include "json/value.hpp"
#include "records/addon.hpp"
#include "records/bookmark.hpp"
#include "records/console.hpp"
#include "records/files.hpp"
#include "records/hosts.hpp"
#include "records/inputs.hpp"
#include "records/instance.hpp"
#include "records/journal.hpp"
#include "records/lag.hpp"
#include "records/playit.hpp"
#include "records/panel.hpp"
#include "records/settings.hpp"
#include "records/transfer.hpp"
#include "records/world.hpp"

namespace ov {

// ------------------------------------------------------------ text keys

// Bytewise on the UTF-8 bytes, each an unsigned value; a prefix first.
bool bytes_less(std::string_view a, std::string_view b);
// Both lower-cased with the full Unicode mapping, then bytewise.
bool lower_less(std::string_view a, std::string_view b);

// ------------------------------------------------------------ server, history, backup, world and player lists

void sort_instances_by_order(std::vector<ServerInstance>& rows);          // sortOrder, then createdAt
void sort_trashed_instances_newest_first(std::vector<TrashEntry>& rows);  // deletedAt descending
void sort_audit_entries_newest_first(std::vector<AuditEntry>& rows);
void sort_upgrade_history_newest_first(std::vector<UpgradeHistoryEntry>& rows);
void sort_automation_history_newest_first(std::vector<AutomationHistoryEntry>& rows);
void sort_addon_rollbacks_newest_first(std::vector<AddonRollbackEntry>& rows);
void sort_crash_reports_newest_first(std::vector<CrashReport>& rows);
// Backups of a local or panel server (any row with `createdAt`).
template <class Backup>
void sort_backups_newest_first(std::vector<Backup>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Backup& a, const Backup& b) { return a.createdAt > b.createdAt; });
}
void sort_start_scripts_by_name(std::vector<std::string>& names);  // lower-cased
void sort_worlds_by_name(std::vector<WorldEntry>& rows);            // bytewise
void sort_game_rules_by_name(std::vector<GameRule>& rows);          // bytewise
void sort_bookmarks_by_name(std::vector<Bookmark>& rows);           // bytewise
void sort_players_by_name(std::vector<PlayerEntry>& rows);          // lower-cased
void sort_player_activity_by_sessions(std::vector<PlayerActivityEntry>& rows);  // sessions desc, name
void sort_player_activity_by_name(std::vector<PlayerActivityEntry>& rows);      // bytewise

// ------------------------------------------------------------ file, log and crash listings

void sort_browse_entries(std::vector<BrowseEntry>& rows);  // folders first, names lower-cased
// The same order for rows held elsewhere: their positions, in that order.
std::vector<size_t> browse_order(size_t count, const std::function<std::string_view(size_t)>& name,
                                 const std::function<bool(size_t)>& folder);
void sort_file_rows(std::vector<FileRow>& rows);           // folders first, names lower-cased
void sort_remote_entries_by_name(std::vector<RemoteEntry>& rows);
void sort_server_trash_newest_first(std::vector<TrashFile>& rows);
void sort_files_newest_first(std::vector<FileRow>& rows);  // modifiedAt descending
// "latest.log" (the whole name, exactly) first, then `modifiedAt` newest first.
template <class LogFile>
void sort_log_files_latest_first(std::vector<LogFile>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const LogFile& a, const LogFile& b) {
    bool la = a.fileName == "latest.log", lb = b.fileName == "latest.log";
    if (la != lb) return la;
    return a.modifiedAt > b.modifiedAt;
  });
}
void sort_lag_findings_by_level(std::vector<LagFinding>& rows);  // "high", "medium", the rest
void sort_custom_dimensions(std::vector<std::pair<std::string, std::filesystem::path>>& rows);
void sort_crash_suspects_by_score(std::vector<std::pair<std::string, uint64_t>>& rows);

// ------------------------------------------------------------ add-on, Java and core lists

void sort_addons_by_name(std::vector<AddonEntry>& rows);                // lower-cased
void sort_installed_addons_by_name(std::vector<InstalledAddon>& rows);  // lower-cased displayName
void sort_addon_conflicts_by_message(std::vector<AddonConflict>& rows); // bytewise
void sort_java_processes(std::vector<JavaProcess>& rows);  // orphans first, then memory descending
// `major` descending, then `path` bytewise.
template <class Runtime>
void sort_java_runtimes_by_major(std::vector<Runtime>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Runtime& a, const Runtime& b) {
    if (a.major != b.major) return a.major > b.major;
    return bytes_less(a.path, b.path);
  });
}
void sort_versions(std::vector<std::string>& versions);  // newest first by compare_versions
// Runs of ASCII digits as unsigned numbers (a run past 64 bits counts as 0).
std::vector<uint64_t> digit_runs(std::string_view text);
// (version folder name, argument file path): digit runs, then the path.
void sort_loader_version_dirs(std::vector<std::pair<std::string, std::string>>& rows);
void sort_transfer_folders_by_depth(std::vector<std::string>& paths);  // fewest "/" first

// ------------------------------------------------------------ filters and conversions

// Each consumes its input and keeps the input order.
std::vector<AuditEntry> filter_audit_by_server(std::vector<AuditEntry> rows, std::string_view id);
std::vector<UpgradeHistoryEntry> filter_upgrade_history_by_server(std::vector<UpgradeHistoryEntry> rows,
                                                                  std::string_view id);
std::vector<AutomationHistoryEntry> filter_automation_history_by_server(std::vector<AutomationHistoryEntry> rows,
                                                                        std::string_view id);
std::vector<Bookmark> filter_bookmarks_by_server(std::vector<Bookmark> rows, std::string_view id);
std::vector<ServerInstance> instances_of_panel_host(std::vector<ServerInstance> rows, std::string_view host_id);
std::vector<ServerInstance> panel_instances(std::vector<ServerInstance> rows);
// Local servers marked to start with the application.
std::vector<ServerInstance> instances_to_start_with_app(std::vector<ServerInstance> rows);
std::vector<std::string> collect_ssh_host_ids(const std::vector<SshHost>& rows);
std::vector<std::string> collect_panel_host_ids(const std::vector<PanelHost>& rows);
// Entries whose `trashPath` is still a folder (links followed).
std::vector<TrashEntry> keep_trash_entries_with_folder(std::vector<TrashEntry> rows);
std::vector<WebAccountView> to_web_account_views(std::vector<Account> rows);
// "key=value" lines of server.properties: key and value trimmed, the value
// escaped; an entry whose key is blank is dropped.
std::vector<std::string> property_entries_to_lines(const std::vector<PropertyEntry>& rows);
// ":" "=" and "\" get a backslash; tab, line feed, carriage return become \t \n \r.
std::string escape_property_value(std::string_view value);
// Source paths that are not folders (trimmed for the test, kept as given).
std::vector<std::string> keep_file_sources(std::vector<std::string> paths);
// "<folder>/<name>" of the entries named "Ostrivelkane-..." (exact case).
std::vector<std::string> keep_companion_addon_files(const std::vector<FileRow>& rows, std::string_view folder);
std::vector<std::string> start_script_candidate_names(const std::vector<FileRow>& rows);
std::vector<std::string> valid_start_scripts(std::vector<std::string> names,
                                             const std::function<bool(std::string_view)>& accepted);
// Files whose name ends in ".txt" with ASCII letters lowered.
std::vector<FileRow> keep_txt_reports(std::vector<FileRow> rows);
// The rows from `offset` on, at most `limit`.
std::vector<BrowseEntry> browse_page_slice(std::vector<BrowseEntry> rows, size_t offset, size_t limit);
// The names of the first five (already ordered by score).
std::vector<std::string> crash_suspect_names(std::vector<std::pair<std::string, uint64_t>> rows);
std::vector<LagFinding> lag_alert_findings(std::vector<LagFinding> rows);  // the first three
std::vector<Waiting> keep_waiting_with_staged_file(std::vector<Waiting> rows, const std::filesystem::path& folder);
std::vector<PanelNode> to_panel_nodes(const json::Value& rows);
std::vector<PanelUser> to_panel_users(const json::Value& rows);
// Pending tunnels of the playit reply: no port and no address yet.
std::vector<playit::Tunnel> to_playit_tunnels(const json::Value& rows);

}  // namespace ov
