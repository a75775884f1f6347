/*
 * Puts lists of records in order, filters them and converts them to other shapes, without keeping
 * state between calls. Most sorts are thin wrappers that choose a key and pass the rows to a few
 * private templates; the person-facing name sorts compute their lowered keys first and move the
 * rows afterwards. The filters take their rows by value, drop the unwanted ones in place and hand
 * the same vector back. The JSON conversions read members through two lenient helpers, so a
 * malformed row yields zeros and empty text rather than an exception. Functions that cut a list do
 * not sort it, so the sort has to come first.
 */
#include "core/list_orders.hpp"

#include <cstring>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "records/text_case.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The positions of `count` rows in (rank, lower-cased name) order, stable,
// each name lowered once.
template <class Name, class Rank>
std::vector<size_t> rank_then_lowered_order(size_t count, Name name, Rank rank) {
  // `index` leads back to the caller's row, so only these small records move during the sort. A
  // file "b.txt", a folder "Docs" and a file "A.txt", ranked 1, 0, 1, sort as docs, a.txt, b.txt
  // and give the positions 1, 2, 0.
  struct Keyed {
    int rank;
    std::string lowered;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(count);
  for (size_t i = 0; i < count; ++i) keyed.push_back({rank(i), lowercase(name(i)), i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return bytes_less(a.lowered, b.lowered);
  });
  std::vector<size_t> order;
  order.reserve(count);
  for (const Keyed& k : keyed) order.push_back(k.index);
  return order;
}

// The whole order is worked out before the first row moves, because `name` and `rank` read the
// rows in place. The order holds each position once, so no row is moved from twice.
template <class Row, class Name, class Rank>
void sort_by_rank_then_lowered(std::vector<Row>& rows, Name name, Rank rank) {
  auto order = rank_then_lowered_order(
      rows.size(), [&](size_t i) { return name(rows[i]); }, [&](size_t i) { return rank(rows[i]); });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

// The constant rank makes every row tie on it, which leaves the lowered name to decide alone.
template <class Row, class Name>
void sort_by_lowered(std::vector<Row>& rows, Name name) {
  sort_by_rank_then_lowered(rows, name, [](const Row&) { return 0; });
}

template <class Row>
void sort_created_newest_first(std::vector<Row>& rows) {
  // The comparison has to stay strict: with >= two equal times would each come before the other,
  // which std::stable_sort does not allow.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.createdAt > b.createdAt; });
}

template <class Row>
void sort_name_bytewise(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return bytes_less(a.name, b.name); });
}

template <class Row, class Keep>
std::vector<Row> keep_if(std::vector<Row> rows, Keep keep) {
  // `keep` says what stays while erase_if asks what goes, hence the negation.
  std::erase_if(rows, [&](const Row& row) { return !keep(row); });
  // Erasing leaves the capacity as it was, so a filter that keeps two rows of thousands would
  // otherwise return a vector still holding the old storage.
  rows.shrink_to_fit();
  return rows;
}

// The error_code overload does not throw on a failed lookup: a path that is missing or cannot be
// examined counts as no folder. Callers that keep folders drop such a path, and callers that
// reject folders keep it.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A non-negative JSON integer cut to its low 32 bits, else 0.
uint32_t low_u32(const json::Value& row, const char* key) {
  if (!row.is_object()) return 0;
  auto it = row.find(key);
  if (it == row.end()) return 0;
  // Unsigned values are taken first because one above the int64_t range would turn negative in the
  // signed branch and come out as 0. The cast keeps the low half: 4294967301 is 2^32 + 5 and gives
  // 5.
  if (it->is_number_unsigned()) return static_cast<uint32_t>(it->get<uint64_t>());
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint32_t>(it->get<int64_t>());
  return 0;
}

std::string text_member(const json::Value& row, const char* key) {
  if (!row.is_object()) return {};
  auto it = row.find(key);
  // A missing member, a null and a number all give the empty string; nothing is converted to text.
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool bytes_less(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  // An empty view may carry a null pointer, which memcmp must not be given even for zero bytes, so
  // that case counts as a tie and the lengths decide.
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
  return c != 0 ? c < 0 : a.size() < b.size();
}

// Lowers both texts on every call, which is fine for a single comparison; the list sorts go
// through rank_then_lowered_order instead, so that the lowering is not repeated for each
// comparison.
bool lower_less(std::string_view a, std::string_view b) { return bytes_less(lowercase(a), lowercase(b)); }

// ------------------------------------------------------------ server, history, backup, world and player lists

void sort_instances_by_order(std::vector<ServerInstance>& rows) {
  // The same comparison serves the check and the sort. Rows that tie pass the check, and a stable
  // sort would leave them in place too, so returning early gives the same result as sorting.
  auto before = [](const ServerInstance& a, const ServerInstance& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.createdAt < b.createdAt;
  };
  // most lists are stored in order already, and moving whole records is dear
  if (std::is_sorted(rows.begin(), rows.end(), before)) return;
  std::stable_sort(rows.begin(), rows.end(), before);
}

void sort_trashed_instances_newest_first(std::vector<TrashEntry>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TrashEntry& a, const TrashEntry& b) { return a.deletedAt > b.deletedAt; });
}

void sort_audit_entries_newest_first(std::vector<AuditEntry>& rows) { sort_created_newest_first(rows); }
void sort_upgrade_history_newest_first(std::vector<UpgradeHistoryEntry>& rows) { sort_created_newest_first(rows); }
void sort_automation_history_newest_first(std::vector<AutomationHistoryEntry>& rows) {
  sort_created_newest_first(rows);
}
void sort_addon_rollbacks_newest_first(std::vector<AddonRollbackEntry>& rows) { sort_created_newest_first(rows); }
void sort_crash_reports_newest_first(std::vector<CrashReport>& rows) { sort_created_newest_first(rows); }

void sort_start_scripts_by_name(std::vector<std::string>& names) {
  // The spelled-out return type matters: without it the lambda would return a copy of each string.
  // The view stays valid because the rows do not move until all keys are built.
  sort_by_lowered(names, [](const std::string& n) -> std::string_view { return n; });
}

void sort_worlds_by_name(std::vector<WorldEntry>& rows) { sort_name_bytewise(rows); }
void sort_game_rules_by_name(std::vector<GameRule>& rows) { sort_name_bytewise(rows); }
void sort_bookmarks_by_name(std::vector<Bookmark>& rows) { sort_name_bytewise(rows); }

void sort_players_by_name(std::vector<PlayerEntry>& rows) {
  sort_by_lowered(rows, [](const PlayerEntry& p) -> std::string_view { return p.name; });
}

void sort_player_activity_by_name(std::vector<PlayerActivityEntry>& rows) { sort_name_bytewise(rows); }

void sort_player_activity_by_sessions(std::vector<PlayerActivityEntry>& rows) {
  // Names break ties between equal session counts, so the result does not depend on how the rows
  // were gathered unless both are equal.
  std::stable_sort(rows.begin(), rows.end(), [](const PlayerActivityEntry& a, const PlayerActivityEntry& b) {
    if (a.sessions != b.sessions) return a.sessions > b.sessions;
    return bytes_less(a.name, b.name);
  });
}

// ------------------------------------------------------------ file, log and crash listings

void sort_browse_entries(std::vector<BrowseEntry>& rows) {
  sort_by_rank_then_lowered(
      rows, [](const BrowseEntry& e) -> std::string_view { return e.name; },
      [](const BrowseEntry& e) { return e.isDir ? 0 : 1; });
}

// Shares its ordering code and ranks with sort_browse_entries, so the positions agree with what
// that function would do to the same rows. Each callback is called once per position, and a
// returned view need only last until its name is lowered.
std::vector<size_t> browse_order(size_t count, const std::function<std::string_view(size_t)>& name,
                                 const std::function<bool(size_t)>& folder) {
  return rank_then_lowered_order(count, name, [&](size_t i) { return folder(i) ? 0 : 1; });
}

void sort_file_rows(std::vector<FileRow>& rows) {
  sort_by_rank_then_lowered(
      rows, [](const FileRow& e) -> std::string_view { return e.name; },
      [](const FileRow& e) { return e.directory ? 0 : 1; });
}

void sort_remote_entries_by_name(std::vector<RemoteEntry>& rows) {
  sort_by_lowered(rows, [](const RemoteEntry& e) -> std::string_view { return e.name; });
}

void sort_server_trash_newest_first(std::vector<TrashFile>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const TrashFile& a, const TrashFile& b) { return a.at > b.at; });
}

void sort_files_newest_first(std::vector<FileRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const FileRow& a, const FileRow& b) { return a.modifiedAt > b.modifiedAt; });
}

void sort_lag_findings_by_level(std::vector<LagFinding>& rows) {
  // The level is matched exactly, so any other word, "High" included, shares rank 2 and lands at
  // the end in the order it was found.
  auto rank = [](const LagFinding& f) { return f.level == "high" ? 0 : f.level == "medium" ? 1 : 2; };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const LagFinding& a, const LagFinding& b) { return rank(a) < rank(b); });
}

void sort_custom_dimensions(std::vector<std::pair<std::string, fs::path>>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return bytes_less(a.first, b.first);
    // This differs from comparing the text: "a/b" comes before "a-b" because the component "a" is
    // a prefix of "a-b", while bytewise "-" sorts before "/".
    return a.second < b.second;  // the path type's own component order
  });
}

// The tie on names matters because crash_suspect_names keeps only the front of this list: with
// equal scores at the cut, the names decide who stays, not the order of gathering.
void sort_crash_suspects_by_score(std::vector<std::pair<std::string, uint64_t>>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return bytes_less(a.first, b.first);
  });
}

// ------------------------------------------------------------ add-on, Java and core lists

void sort_addons_by_name(std::vector<AddonEntry>& rows) {
  sort_by_lowered(rows, [](const AddonEntry& a) -> std::string_view { return a.name; });
}

void sort_installed_addons_by_name(std::vector<InstalledAddon>& rows) {
  sort_by_lowered(rows, [](const InstalledAddon& a) -> std::string_view { return a.displayName; });
}

void sort_addon_conflicts_by_message(std::vector<AddonConflict>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const AddonConflict& a, const AddonConflict& b) { return bytes_less(a.message, b.message); });
}

void sort_java_processes(std::vector<JavaProcess>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const JavaProcess& a, const JavaProcess& b) {
    // Exactly one of the two is an orphan here, so `a` goes first when it is the one.
    if (a.orphan != b.orphan) return a.orphan;
    return a.memoryMib > b.memoryMib;
  });
}

// Asking for `greater` turns the ascending comparison round. Versions that compare as equal are
// neither merged nor reordered.
void sort_versions(std::vector<std::string>& versions) {
  std::stable_sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return compare_versions(a, b) == std::strong_ordering::greater;
  });
}

// Every other character only separates, so "1.20.1-47.2.0" gives 1, 20, 1, 47, 2, 0, and a minus
// sign is not read as one. Text without digits gives an empty list.
std::vector<uint64_t> digit_runs(std::string_view text) {
  std::vector<uint64_t> runs;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A run too long to parse still takes its place as 0, so the numbers after it are compared at
    // their own positions.
    runs.push_back(parse_whole_number<uint64_t>(text.substr(start, i - start)).value_or(0));
  }
  return runs;
}

// Ascending, so the highest version ends up last. Comparing numbers puts "47.9.3" before
// "47.10.0", which a bytewise order would reverse.
void sort_loader_version_dirs(std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::pair<std::vector<uint64_t>, size_t>> keyed;
  for (size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(digit_runs(rows[i].first), i);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;  // element by element, a prefix first
    // The comparison reaches into `rows` by index, so no row may be moved until this sort is done.
    return bytes_less(rows[a.second].second, rows[b.second].second);
  });
  std::vector<std::pair<std::string, std::string>> sorted;
  for (auto& [_, i] : keyed) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

void sort_transfer_folders_by_depth(std::vector<std::string>& paths) {
  // Counts every slash, leading and trailing ones too: "a" is 0, "a/b" is 1, "/a/b" is 2. A parent
  // written without a trailing slash therefore comes before whatever lies below it.
  auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
  std::stable_sort(paths.begin(), paths.end(),
                   [&](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
}

// ------------------------------------------------------------ filters and conversions

std::vector<AuditEntry> filter_audit_by_server(std::vector<AuditEntry> rows, std::string_view id) {
  // The id is compared exactly, letter case included.
  return keep_if(std::move(rows), [&](const AuditEntry& e) { return e.serverId == id; });
}

std::vector<UpgradeHistoryEntry> filter_upgrade_history_by_server(std::vector<UpgradeHistoryEntry> rows,
                                                                  std::string_view id) {
  return keep_if(std::move(rows), [&](const UpgradeHistoryEntry& e) { return e.serverId == id; });
}

std::vector<AutomationHistoryEntry> filter_automation_history_by_server(std::vector<AutomationHistoryEntry> rows,
                                                                        std::string_view id) {
  return keep_if(std::move(rows), [&](const AutomationHistoryEntry& e) { return e.serverId == id; });
}

std::vector<Bookmark> filter_bookmarks_by_server(std::vector<Bookmark> rows, std::string_view id) {
  return keep_if(std::move(rows), [&](const Bookmark& b) { return b.serverId == id; });
}

// An empty `host_id` selects the servers that are on no panel, since panel_instances takes an
// empty `panelHost` to mean just that.
std::vector<ServerInstance> instances_of_panel_host(std::vector<ServerInstance> rows, std::string_view host_id) {
  return keep_if(std::move(rows), [&](const ServerInstance& s) { return s.panelHost == host_id; });
}

std::vector<ServerInstance> panel_instances(std::vector<ServerInstance> rows) {
  return keep_if(std::move(rows), [](const ServerInstance& s) { return !s.panelHost.empty(); });
}

// A server is local when both host fields are empty; with either one set it is left out even if
// `startWithApp` is on.
std::vector<ServerInstance> instances_to_start_with_app(std::vector<ServerInstance> rows) {
  return keep_if(std::move(rows), [](const ServerInstance& s) {
    return s.startWithApp && s.remoteHost.empty() && s.panelHost.empty();
  });
}

std::vector<std::string> collect_ssh_host_ids(const std::vector<SshHost>& rows) {
  std::vector<std::string> ids;
  for (const SshHost& h : rows) ids.push_back(h.id);
  return ids;
}

std::vector<std::string> collect_panel_host_ids(const std::vector<PanelHost>& rows) {
  std::vector<std::string> ids;
  for (const PanelHost& h : rows) ids.push_back(h.id);
  return ids;
}

// Looks at the disk once per entry. An entry whose folder is gone is only left out of the returned
// list; nothing is deleted here.
std::vector<TrashEntry> keep_trash_entries_with_folder(std::vector<TrashEntry> rows) {
  return keep_if(std::move(rows), [](const TrashEntry& e) { return is_folder(e.trashPath); });
}

std::vector<WebAccountView> to_web_account_views(std::vector<Account> rows) {
  std::vector<WebAccountView> views;
  views.reserve(rows.size());
  // Only these three fields are handed on, so whatever else an account holds stays out of the
  // view. They fill the view by position, so their order must match its members.
  for (Account& a : rows) views.push_back({std::move(a.name), std::move(a.role), std::move(a.servers)});
  return views;
}

// Works in one pass over the input, so a backslash it adds is not escaped again: C:\x becomes
// C\:\\x. Bytes of multi-byte UTF-8 characters match none of the cases and pass through unchanged.
std::string escape_property_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case ':': out += "\\:"; break;
      case '=': out += "\\="; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> property_entries_to_lines(const std::vector<PropertyEntry>& rows) {
  std::vector<std::string> lines;
  for (const PropertyEntry& e : rows) {
    std::string key = trim(e.key);
    if (key.empty()) continue;
    // Trimming comes before escaping, so blanks around the value are gone before it is built: "
    // 0:1 " is written as 0\:1. An empty value still gives a line, "key=".
    lines.push_back(key + "=" + escape_property_value(trim(e.value)));
  }
  return lines;
}

// A path that does not exist is kept as well, because is_folder is false for it; a caller that
// needs the file to be there has to find that out itself.
std::vector<std::string> keep_file_sources(std::vector<std::string> paths) {
  return keep_if(std::move(paths), [](const std::string& p) { return !is_folder(trim(p)); });
}

std::vector<std::string> keep_companion_addon_files(const std::vector<FileRow>& rows, std::string_view folder) {
  std::vector<std::string> out;
  for (const FileRow& row : rows)
    if (row.name.starts_with("Ostrivelkane-")) out.push_back(std::string(folder) + "/" + row.name);
  return out;
}

std::vector<std::string> start_script_candidate_names(const std::vector<FileRow>& rows) {
  std::vector<std::string> out;
  for (const FileRow& row : rows)
    if (!row.directory) out.push_back(row.name);
  return out;
}

// What makes a valid script is decided by `accepted`, called once per name. It must hold a
// callable: an empty std::function throws at the first name.
std::vector<std::string> valid_start_scripts(std::vector<std::string> names,
                                             const std::function<bool(std::string_view)>& accepted) {
  return keep_if(std::move(names), [&](const std::string& n) { return accepted(n); });
}

std::vector<FileRow> keep_txt_reports(std::vector<FileRow> rows) {
  return keep_if(std::move(rows), [](const FileRow& r) { return !r.directory && ascii_lower(r.name).ends_with(".txt"); });
}

std::vector<BrowseEntry> browse_page_slice(std::vector<BrowseEntry> rows, size_t offset, size_t limit) {
  offset = std::min(offset, rows.size());
  // The limit is compared with the rows left, not added to the offset, so a huge limit cannot wrap
  // round. With 10 rows, offset 8 and limit 5, `end` is 8 + 2 = 10 and two rows come back; an
  // offset past the end gives an empty page.
  size_t end = offset + std::min(limit, rows.size() - offset);
  std::vector<BrowseEntry> page(std::make_move_iterator(rows.begin() + static_cast<ptrdiff_t>(offset)),
                                std::make_move_iterator(rows.begin() + static_cast<ptrdiff_t>(end)));
  return page;
}

std::vector<std::string> crash_suspect_names(std::vector<std::pair<std::string, uint64_t>> rows) {
  std::vector<std::string> names;
  for (size_t i = 0; i < rows.size() && i < 5; ++i) names.push_back(std::move(rows[i].first));
  return names;
}

std::vector<LagFinding> lag_alert_findings(std::vector<LagFinding> rows) {
  // The size check matters because resize also grows: a single finding would be padded with two
  // blank ones. The rows should already be sorted by level, or a "high" finding could be cut off.
  if (rows.size() > 3) rows.resize(3);
  return rows;
}

std::vector<Waiting> keep_waiting_with_staged_file(std::vector<Waiting> rows, const fs::path& folder) {
  return keep_if(std::move(rows), [&](const Waiting& w) {
    std::error_code ec;
    fs::path staged = folder / w.staged;
    // An empty `staged` makes the path the folder itself, which exists, so the second test is what
    // drops that row. A failed existence check counts as no file.
    return fs::exists(staged, ec) && !fs::is_directory(staged, ec);
  });
}

// Anything but an array gives an empty list. Inside an array no row is skipped: one that is not an
// object becomes a node with id 0 and an empty name, so the count matches the reply.
std::vector<PanelNode> to_panel_nodes(const json::Value& rows) {
  std::vector<PanelNode> out;
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows) out.push_back({low_u32(row, "id"), text_member(row, "name")});
  return out;
}

std::vector<PanelUser> to_panel_users(const json::Value& rows) {
  std::vector<PanelUser> out;
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows)
    out.push_back({low_u32(row, "id"), text_member(row, "username"), text_member(row, "email")});
  return out;
}

std::vector<playit::Tunnel> to_playit_tunnels(const json::Value& rows) {
  std::vector<playit::Tunnel> out;
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows) {
    auto flag = row.is_object() ? row.find("is_disabled") : row.end();
    // The test against end() must come first, since it guards the reads after it. A missing or
    // non-boolean flag leaves the tunnel enabled.
    bool disabled = flag != row.end() && flag->is_boolean() && flag->get<bool>();
    // The id is read as text here, unlike the numeric ids of panel rows, so a number in its place
    // comes out empty.
    out.push_back({text_member(row, "id"), text_member(row, "name"), 0, "", disabled});
  }
  return out;
}

}  // namespace ov
