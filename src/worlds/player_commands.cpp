// The players of a server: who its list files know, how often each joined,
// their saves and last spots, and the access changes of the players tab.
// Servers of SSH hosts and panels read and write their list files through
// the file interface of their place and take console commands there.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <unordered_map>

#include "base/text.hpp"
#include "commands/define.hpp"
#include "console/console_input.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "files/instance_files.hpp"
#include "logs/log_files.hpp"
#include "panel/panel_power.hpp"
#include "panel/panel_state.hpp"
#include "platform/open_beneath.hpp"
#include "power/process_table.hpp"
#include "records/inputs.hpp"
#include "records/text_case.hpp"
#include "servers/instance_store.hpp"
#include "ssh/sessions.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"
#include "worlds/mojang.hpp"
#include "worlds/player_lists.hpp"
#include "worlds/player_save.hpp"
#include "worlds/world_folder.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// One row ties a list file to the ways it is used: `label` goes to read_json_list with the file's
// text, `action` is what a toggle request's action is matched against, and `give` and `take` are
// console commands that a space and the player's name are added to.
struct ListFile {
  std::string_view file;
  std::string_view label;
  std::string_view action;
  std::string_view give;
  std::string_view take;
};
// Order matters twice. Both toggles search from the second row, so the first must stay the file
// that no access change may touch. merge_players also reads the files in this order, and a later
// file fills in a name only where the earlier ones gave none.
constexpr std::array<ListFile, 4> kListFiles = {{
    {"usercache.json", "known", "", "", ""},
    {"whitelist.json", "whitelist", "whitelist", "whitelist add", "whitelist remove"},
    {"ops.json", "ops", "operator", "op", "deop"},
    {"banned-players.json", "banned", "ban", "ban", "pardon"},
}};

// count_joins starts with a 1 MiB buffer and doubles it while no newline turns up: 2, 4, 8, then
// 16 MiB. A line that fills even that is dropped up to its newline, so memory stays bounded
// whatever the log holds.
constexpr size_t kLongestLine = 16 * 1024 * 1024;
// A remote log is counted over its last lines only, a remote save read up to a cap.
constexpr size_t kRemoteActivityLines = 20000;
constexpr uint64_t kRemoteSaveCap = 8 * 1024 * 1024;

constexpr std::string_view kNoSave = "저장된 데이터가 없어요. 한 번 접속했다가 나가야 서버가 파일을 생성해요.";

// Turns a place without a server record into the usual not-found error, so after success a caller
// may dereference `server` without testing it.
Result<LocatedInstance> located(std::string_view id) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (!at->server) return fail(std::string(kInstanceNotFound));
  return at;
}

// 36 characters of hex digits and dashes: safe as a file name.
bool is_uuid_text(std::string_view uuid) {
  // Neither a dot nor a slash passes, so a path built by adding ".dat" stays in the folder it is
  // joined to. Only the length and the characters are tested, not where the dashes stand.
  return uuid.size() == 36 && std::all_of(uuid.begin(), uuid.end(), [](char c) {
    return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
  });
}

// A list file's relative path: Pumpkin keeps them in data/.
std::string list_file_path(const ServerInstance& server, std::string_view file) {
  return server.core == "Pumpkin" ? "data/" + std::string(file) : std::string(file);
}

// A local list file's text; one that cannot be read is an empty list.
std::string read_list_text(const ServerInstance& server, std::string_view file) {
  // A failed read, a missing file and invalid UTF-8 all end as empty text here. That suits showing
  // the lists and checking for a player; the edit of a stopped server goes through
  // toggle_local_list_file instead, which reads again and reports its failures.
  auto text = read_local_list_file(server, list_file_path(server, file));
  return text && *text && is_valid_utf8(**text) ? std::move(**text) : std::string();
}

// A remote list file's text; one that cannot be read is an empty list.
std::string read_remote_list(App& app, const ServerInstance& server, std::string_view file) {
  // The read error is lost here, so toggle_remote_access, which must tell a missing list from an
  // unreadable one before writing, makes its own read.
  auto text = files::read_remote_instance_text(app, server, list_file_path(server, file));
  return text ? std::move(*text) : std::string();
}

// The list files' players merged, `read` giving each file's text.
std::vector<PlayerEntry> merge_players(const std::function<std::string(std::string_view file)>& read) {
  std::vector<PlayerEntry> rows;
  std::unordered_map<std::string, size_t> by_key;
  for (const ListFile& list : kListFiles) {
    for (PlayerEntry& entry : read_json_list(read(list.file), list.label)) {
      // players without a UUID are told apart by name
      std::string key = entry.uuid == kNoUuid ? "name:" + lowercase(entry.name) : "uuid:" + entry.uuid;
      // The map holds positions in `rows` rather than pointers, because push_back may move the
      // rows. A player found in usercache.json and again in ops.json under the same UUID stays one
      // row: the second find is not fresh, and its flags are merged into the first. The prefixes
      // keep a name from ever matching a UUID.
      auto [it, fresh] = by_key.try_emplace(key, rows.size());
      if (fresh) {
        rows.push_back(std::move(entry));
        continue;
      }
      PlayerEntry& row = rows[it->second];
      row.whitelisted = row.whitelisted || entry.whitelisted;
      row.operator_ = row.operator_ || entry.operator_;
      row.banned = row.banned || entry.banned;
      if (row.name.empty()) row.name = entry.name;
    }
  }
  // Sorting comes last because it would make the positions stored in `by_key` point at other rows.
  sort_players_by_name(rows);
  return rows;
}

std::vector<PlayerEntry> local_players(const ServerInstance& server) {
  return merge_players([&](std::string_view file) { return read_list_text(server, file); });
}

// Adds the join lines of whole log lines to `counts`. Lines without the
// phrase are only scanned for it, so a big log costs little more than
// reading it.
void count_join_lines(std::string_view lines, std::unordered_map<std::string, uint32_t>& counts) {
  constexpr std::string_view kJoined = " joined the game";
  for (size_t from = 0; from < lines.size();) {
    const void* hit = ::memmem(lines.data() + from, lines.size() - from, kJoined.data(), kJoined.size());
    if (!hit) break;
    size_t at = static_cast<const char*>(hit) - lines.data();
    size_t start = lines.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t end = lines.find('\n', at);
    // The search resumes after the end of the line that was hit, so a line counts once even if it
    // holds the phrase twice.
    from = end == std::string_view::npos ? lines.size() : end + 1;
    std::string_view part = lines.substr(start, at - start);
    // Cuts the log prefix at its last "]: ". From "[12:00:00] [Server thread/INFO]: Alex joined
    // the game" the part before the phrase is taken first, and the cut then leaves "Alex".
    if (size_t tag = part.rfind("]: "); tag != std::string_view::npos) part = part.substr(tag + 3);
    std::string name = trim(part);
    // A space left in the name means the line is something else, such as chat: "<Bob> Alex joined
    // the game" leaves "<Bob> Alex" and is not counted.
    if (name.empty() || name.find(' ') != std::string::npos) continue;
    ++counts[name];
  }
}

// The joins per name, reading the log in blocks of whole lines; a log that
// is not UTF-8 counts nothing.
std::optional<std::unordered_map<std::string, uint32_t>> count_joins(const fs::path& log) {
  std::unordered_map<std::string, uint32_t> counts;
  // a FIFO named like a log is never waited on
  auto opened = platform::open_file_at(AT_FDCWD, log.c_str(), true);
  // A log that cannot be opened gives an empty map, not nullopt, which is kept for text that is
  // not UTF-8.
  if (!opened) return counts;
  int fd = opened->get();
  std::vector<char> buffer(1 << 20);
  size_t kept = 0;  // the start of an unfinished line, moved to the front
  bool valid = true;
  auto count_lines = [&](std::string_view lines) {
    // Blocks are cut after a newline, a byte that never occurs inside a multi-byte UTF-8
    // character, so a block's edge cannot make good text look malformed.
    if (!is_valid_utf8(lines)) {
      valid = false;
      return;
    }
    count_join_lines(lines, counts);
  };
  bool skipping = false;  // inside a line too long to be a join line
  for (;;) {
    // A full buffer means that a single unfinished line takes up all of it. Without more room the
    // read below would be asked for 0 bytes, return 0 and pass for the end of the file.
    if (kept == buffer.size()) {
      if (buffer.size() < kLongestLine) {
        buffer.resize(buffer.size() * 2);
      } else {
        kept = 0;
        skipping = true;
      }
    }
    ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
    // An interrupted read is tried again. Any other error ends the loop like the end of the file,
    // and the joins counted so far are kept.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view filled(buffer.data(), kept + static_cast<size_t>(n));
    // While skipping, everything up to the next newline is thrown away. What follows it moves to
    // the front uncounted, even if it holds whole lines: they are counted with the next block, or
    // after the loop if the file ends here.
    if (skipping) {
      size_t next = filled.find('\n');
      if (next == std::string_view::npos) {
        kept = 0;
        continue;
      }
      skipping = false;
      kept = filled.size() - next - 1;
      std::memmove(buffer.data(), buffer.data() + next + 1, kept);
      continue;
    }
    size_t last = filled.rfind('\n');
    if (last == std::string_view::npos) {
      kept = filled.size();
      continue;
    }
    // With "aaa\nbb" in the buffer, "aaa\n" is counted and the 2 bytes "bb" move to the front,
    // where the next read continues them. It has to be memmove, since the two ranges may overlap.
    count_lines(filled.substr(0, last + 1));
    if (!valid) break;
    kept = filled.size() - last - 1;
    std::memmove(buffer.data(), buffer.data() + last + 1, kept);
  }
  // The last line may have no newline yet, as in a log still being written. The rest of an
  // overlong line is left out.
  if (valid && kept > 0 && !skipping) count_lines(std::string_view(buffer.data(), kept));
  if (!valid) return std::nullopt;
  return counts;
}

}  // namespace

// Only an unknown instance fails. A list file that cannot be read just adds no players, so the
// others still show.
Result<std::vector<PlayerEntry>> list_players(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_server(*server)) return local_players(*server);
  return merge_players([&](std::string_view file) { return read_remote_list(app, *server, file); });
}

// The names and join counts come from latest.log alone, and every row carries the same `seen`: the
// time the log was last modified, not the time that player joined.
Result<std::vector<PlayerActivityEntry>> list_player_activity(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::optional<std::unordered_map<std::string, uint32_t>> counts;
  uint64_t seen = 0;
  if (is_local_server(*server)) {
    fs::path log = fs::path(server->path) / "logs" / "latest.log";
    seen = file_modified_secs(log);
    counts = count_joins(log);
  } else {
    for (const FileRow& row : logs::list_remote_log_rows(app, *server))
      if (row.name == "latest.log") seen = row.modifiedAt;
    // Set before the remote read, so a log that cannot be fetched gives no rows instead of an
    // error. The lines arrive already split, and count_join_lines takes a line without its newline
    // as well.
    counts.emplace();
    if (auto lines = logs::read_remote_log(app, *server, "latest.log", kRemoteActivityLines))
      for (const std::string& line : *lines) count_join_lines(line, *counts);
  }
  std::vector<PlayerActivityEntry> rows;
  if (counts)
    for (auto& [name, sessions] : *counts) rows.push_back({name, sessions, seen});
  sort_player_activity_by_name(rows);
  return rows;
}

// The UUID is checked before it becomes part of a local or remote path. A world or save that is
// not found gives kNoSave, while a save that is found but cannot be parsed gives its own error.
Result<PlayerSnapshot> read_player_nbt(App& app, std::string id, std::string uuid) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string trimmed = trim(uuid);
  if (!is_uuid_text(trimmed)) return fail("UUID 형식이 형식이 맞지 않아요.");
  if (is_local_server(*server)) {
    auto world = world_folder_in(*server);
    auto file = world ? find_player_file(*world, trimmed + ".dat") : std::nullopt;
    if (!file) return fail(std::string(kNoSave));
    return read_player_file(*file, trimmed);
  }
  auto properties = files::read_remote_instance_text(app, *server, "server.properties");
  // Without a readable server.properties the world folder is taken to be "world", the default
  // level name of a Minecraft server.
  std::string world = properties ? level_name_in(*properties) : "world";
  for (std::string_view folder : {"players/data", "playerdata"}) {
    auto bytes = files::read_remote_instance_bytes(app, *server, world + "/" + std::string(folder) + "/" + trimmed + ".dat",
                                                   kRemoteSaveCap);
    // A failed read moves on to the second folder. The first save that can be read decides the
    // result: if it does not parse, the other folder is not tried.
    if (!bytes) continue;
    auto doc = nbt::read_nbt_bytes(*bytes);
    if (!doc) return fail(doc.error());
    return player_snapshot_from_nbt(doc->root, trimmed);
  }
  return fail(std::string(kNoSave));
}

Result<std::vector<PlayerSpot>> list_player_spots(std::string id) {
  auto at = located(id);
  if (!at) return fail(at.error());
  // remote saves are not walked: the map shows their players while online
  if (!is_local_server(*at->server) || at->panel || at->ssh) return std::vector<PlayerSpot>{};
  const ServerInstance& server = *at->server;
  std::vector<PlayerEntry> players = local_players(server);
  // The lambda borrows `server` and `players` from this frame. That works because the call hands
  // back the lambda's own result, so the work is over before the locals go away.
  return run_on_network_worker([&]() -> Result<std::vector<PlayerSpot>> {
    auto world = world_folder_in(server);
    std::vector<PlayerSpot> spots;
    if (!world) return spots;
    for (const PlayerEntry& player : players) {
      // One player must not spoil the list: an entry without a proper UUID, without a save or with
      // an unreadable save is passed over. Of the position, only the first and third coordinates
      // go to the map.
      if (!is_uuid_text(player.uuid)) continue;
      auto file = find_player_file(*world, player.uuid + ".dat");
      if (!file) continue;
      auto snapshot = read_player_file(*file, player.uuid);
      if (!snapshot) continue;
      spots.push_back({player.name, player.uuid, snapshot->dimension, snapshot->position[0], snapshot->position[2],
                       snapshot->modifiedAt});
    }
    return spots;
  });
}

namespace {

// Whether a server of a host runs: the panel's state, or the host watcher's
// record of the SSH session.
bool remote_running(App& app, const ServerInstance& server) {
  // A panel that does not answer counts as not running, as does any state other than "running".
  // The answer decides whether toggle_remote_access sends a console command or edits the list
  // file.
  if (is_panel_server(server)) {
    auto state = panel::read_panel_resources(app, server);
    return state && *state == "running";
  }
  return app.remote().running.with([&](auto& table) { return table.contains(server.id); });
}

std::string_view access_action(const ServerInstance& server) {
  return is_panel_server(server) ? "권한 변경 (패널)" : "권한 변경 (SSH)";
}

// A console command to a server of a host, then its audit entry.
Result<> send_remote_player_command(App& app, const ServerInstance& server, const std::string& command,
                                    std::string_view action) {
  if (is_panel_server(server)) {
    auto sent = panel::panel_send_command(app, server.id, command);
    if (!sent) return fail(sent.error());
  } else if (auto sent = ssh_send_console(server, command); !sent) {
    return sent;
  }
  // Reached only once the command was sent, so a failed send leaves no audit entry.
  append_audit_entry(app, server.id, "플레이어", action, command);
  return {};
}

// A name's UUID from Mojang, for list files keyed by UUID.
Result<std::string> uuid_for(std::string_view given, const std::string& name) {
  // A given UUID is used as it stands and needs no network. Blank text and the kNoUuid placeholder
  // both count as missing, and only then is the name looked up.
  if (!trim(given).empty() && given != kNoUuid) return std::string(given);
  if (name.empty()) return fail("플레이어 이름이 필요해요.");
  auto profile = run_on_network_worker([&]() -> Result<MojangProfile> {
    auto cache = mojang::mojang_cache_dir();
    if (!cache) return fail(cache.error());
    return mojang::profile_by_name(*cache, name);
  });
  if (!profile) return fail(name + "의 UUID를 찾지 못했어요. 정품 계정 이름인지 확인해주세요. (" + profile.error() + ")");
  return profile->uuid;
}

// The result's first value is true when a console command did the work and false when the file was
// edited. The second tells whether the player is on the list afterwards.
Result<PlayerAccessResult> toggle_remote_access(App& app, const ServerInstance& server, const PlayerAccessInput& input,
                                                const std::string& name) {
  bool running = remote_running(app, server);
  if (input.action == "kick") {
    if (name.empty()) return fail("내보낼 플레이어 이름이 필요해요.");
    if (!running) return fail("서버가 실행 중일 때만 플레이어를 내보낼 수 있어요.");
    if (!mojang::is_player_name(name)) return fail(std::string(mojang::kBadPlayerName));
    if (auto sent = send_remote_player_command(app, server, "kick " + name,
                                                   is_panel_server(server) ? "내보내기 (패널)" : "내보내기 (SSH)"); !sent) return fail(sent.error());
    return PlayerAccessResult{true, false};
  }
  auto list = std::find_if(kListFiles.begin() + 1, kListFiles.end(),
                           [&](const ListFile& l) { return l.action == input.action; });
  if (list == kListFiles.end()) return fail("지원하지 않는 플레이어 권한 작업이에요.");
  std::string path = list_file_path(server, list->file);
  auto read = files::read_remote_instance_text(app, server, path);
  std::string text = read ? *read : std::string();
  // A given UUID alone decides whether the player is listed, and the name counts only when the
  // UUID is blank. An entry with the same name but another UUID therefore does not count as
  // present.
  bool present = (!trim(input.uuid).empty() && list_has_uuid(text, input.uuid)) ||
                 (trim(input.uuid).empty() && list_has_name(text, name));
  if (running) {
    if (name.empty()) return fail("실행 중인 서버에서는 플레이어 이름이 필요해요.");
    if (!mojang::is_player_name(name)) return fail(std::string(mojang::kBadPlayerName));
    // For "operator" and Alex this gives "deop Alex" if Alex is listed and "op Alex" if not. The
    // new state returned below is the opposite of `present`; the list is not read again to confirm
    // it.
    std::string command = std::string(present ? list->take : list->give) + " " + name;
    if (auto sent = send_remote_player_command(app, server, command, access_action(server)); !sent) return fail(sent.error());
    return PlayerAccessResult{true, !present};
  }
  // a list the host has but cannot give is never overwritten with an empty one
  if (!read) {
    auto kind = files::files_for(app, server, "플레이어 권한 변경");
    if (!kind) return fail(kind.error());
    // Only a file that is certainly absent lets the edit go on, with `text` empty, so that a new
    // list is created. If the check itself fails, or something is there, the change stops before
    // any write.
    auto there = (*kind)->stat(path);
    if (!there) return fail(there.error());
    if (*there != files::EntryKind::Absent) return fail(read.error());
  }
  auto uuid = uuid_for(input.uuid, name);
  if (!uuid) return fail(uuid.error());
  // Whether to add or remove is decided anew here, by UUID alone, so the state returned comes from
  // the edit and not from `present`.
  auto changed = toggle_json_list_entry(text, list->file, name, *uuid, input.action);
  if (!changed) return fail(changed.error());
  if (auto written = files::write_remote_instance_file(app, server, path, changed->first); !written)
    return fail(written.error());
  append_audit_entry(app, server.id, "플레이어", access_action(server), std::string(list->file) + " — " + name);
  return PlayerAccessResult{false, changed->second};
}

}  // namespace

Result<PlayerAccessResult> toggle_player_access(App& app, PlayerAccessInput input) {
  auto server = find_instance(input.id);
  if (!server) return fail(server.error());
  std::string name = trim(input.name);
  if (!is_local_server(*server)) return toggle_remote_access(app, *server, input, name);

  if (input.action == "kick") {
    if (name.empty()) return fail("내보낼 플레이어 이름이 필요해요.");
    if (!mojang::is_player_name(name)) return fail(std::string(mojang::kBadPlayerName));
    auto sent = console::send_local_console(app, input.id, "kick " + name);
    if (!sent) return fail(sent.error());
    // The call has two ways to fail: an error, or success holding false when no console took the
    // command. Both must be tested, or a kick on a stopped server would be logged as done.
    if (!*sent) return fail("서버가 실행 중일 때만 플레이어를 내보낼 수 있어요.");
    append_audit_entry(app, input.id, "플레이어", "내보내기", name);
    return PlayerAccessResult{true, false};
  }
  auto list = std::find_if(kListFiles.begin() + 1, kListFiles.end(),
                           [&](const ListFile& l) { return l.action == input.action; });
  if (list == kListFiles.end()) return fail("지원하지 않는 플레이어 권한 작업이에요.");

  std::string text = read_list_text(*server, list->file);
  bool present = list_has_uuid(text, input.uuid) || (trim(input.uuid).empty() && list_has_name(text, name));
  bool running = app.processes().with([&](auto& table) { return table.contains(input.id); });

  // A running Minecraft server keeps its lists in memory and writes the files itself, so a change
  // made in the file could go unnoticed or be overwritten. The console changes both; the file is
  // edited only while the server is stopped.
  if (running) {
    if (name.empty()) return fail("실행 중인 서버에서는 플레이어 이름이 필요해요.");
    // a selector such as @a must never reach op or ban
    if (!mojang::is_player_name(name)) return fail(std::string(mojang::kBadPlayerName));
    std::string command = std::string(present ? list->take : list->give) + " " + name;
    auto sent = console::send_local_console(app, input.id, command);
    if (!sent) return fail(sent.error());
    if (!*sent) return fail("서버 콘솔에 명령을 보내지 못했어요.");
    append_audit_entry(app, input.id, "플레이어", "권한 변경", command);
    return PlayerAccessResult{true, !present};
  }

  auto uuid = uuid_for(input.uuid, name);
  if (!uuid) return fail(uuid.error());
  // The file is read again under the lock in toggle_local_list_file, so `*added` reflects what was
  // really changed, even if the list was edited after `present` was worked out.
  auto added = toggle_local_list_file(*server, list_file_path(*server, list->file), name, *uuid, input.action);
  if (!added) return fail(added.error());
  append_audit_entry(app, input.id, "플레이어", "권한 변경",
                     std::string(list->file) + " · " + (*added ? "추가" : "제거"));
  return PlayerAccessResult{false, *added};
}

// The names in braces follow each function's parameters in order, leaving out App&, so a renamed
// or added parameter has to be changed here too.
void register_player_commands(Registry& r) {
  define<&list_players>(r, {113, "list_players", CommandKind::Async, {"id"}, "", true, WebList::Read});
  define<&list_player_activity>(r, {114, "list_player_activity", CommandKind::Async, {"id"}, "", true,
      WebList::Read});
  // The instance id sits inside the one `input` argument, hence the extra path "input.id"; the
  // commands above take it directly as "id".
  define<&toggle_player_access>(r, {115, "toggle_player_access", CommandKind::Async, {"input"}, "", true,
      WebList::Server, "input.id"});
  define<&read_player_nbt>(r, {135, "read_player_nbt", CommandKind::Async, {"id", "uuid"},
      "Reads a player's save file and returns position, health, experience and inventory.", true, WebList::Read});
  define<&list_player_spots>(r, {136, "list_player_spots", CommandKind::Async, {"id"},
      "Collects where each player known to the server was last, so that the map can also mark players who are not "
      "online (online players are reported by the add-on every second; players who left remain only in the "
      "server's save files). A player without a save file (never joined, or not yet left) is simply left out.",
      true, WebList::Read});
  define<&mojang::lookup_mojang_profile>(r, {139, "lookup_mojang_profile", CommandKind::Sync, {"name"}, "", true,
      WebList::Read});
  define<&mojang::get_player_heads>(r, {140, "get_player_heads", CommandKind::Sync, {"uuids"},
      "Fetches the head icons of several UUIDs at once; heads already in the cache use no network."});
  define<&mojang::get_heads_by_name>(r, {141, "get_heads_by_name", CommandKind::Sync, {"names"},
      "Finds head icons by player name; a player not found is left out. Online players are known by name only (the "
      "add-on's \"live.json\" holds names only), hence a command apart from `get_player_heads`; found heads stay "
      "cached for seven days so that the same player is not asked for again each time."});
}

}  // namespace ov
