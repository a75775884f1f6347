/*
 * Gives each server one working folder under the user's documents folder for its agent, and
 * remembers the choice in a JSON record keyed by server id. agent_folder is the centre: under one
 * lock it reads the record, then reuses, renames, migrates or creates the folder, writes the
 * record back if the path changed, and adds the starter notes and server link where absent. Moving
 * a folder also moves the matching directory under ~/.claude/projects, because that directory's
 * name is derived from the working path. The remaining functions build the agent's prompt and tool
 * arguments, look for earlier conversations and open the folder.
 */
#include "agents/agent_folders.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/messages.hpp"
#include "json/value.hpp"

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "platform/folders.hpp"
#include "platform/opener.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::claude_term {
namespace {

constexpr std::string_view kAgentBase = "Drovank";
// Recorded folders whose parent is this base are moved under kAgentBase by agent_folder.
constexpr std::string_view kLegacyAgentBase = "Vaskelduf";
constexpr std::string_view kRecordFile = "agent-folders.json";
// The server-folder link of a local server's agent folder.
constexpr std::string_view kServerLink = "서버 폴더";

constexpr std::string_view kClaudeMd =
    "# 이 서버의 메모\n"
    "\n"
    "이 폴더는 Drovank이 서버마다 하나씩 두는 작업 폴더입니다(진짜 서버 폴더는 따로 있습니다 — 로컬 서버면 `서버 폴더` 바로가기).\n"
    "이 파일은 이 서버 전용 Claude 에이전트의 기억입니다. 에이전트가 여기에 이 서버에 대해 알게 된 것을 적어 둡니다 —\n"
    "만든 플러그인·콘텐츠, 설치한 것, 사용자가 정한 규칙·취향, 하다 만 일. 사람이 직접 고쳐도 됩니다.\n"
    "직접 만든 플러그인·모드의 소스는 이 폴더 아래에 프로젝트 폴더로 둡니다(서버에는 빌드한 jar만 들어갑니다).\n"
    "\n"
    "## 서버 규칙·취향\n"
    "\n"
    "## 만든 것\n"
    "\n"
    "## 하다 만 일\n";

// One lock across reading, deciding and writing the record, so that two
// servers' calls never lose each other's entries.
std::mutex g_record_lock;

// Looks at the link itself, so a dangling symlink still counts as something occupying the name.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Follows symlinks, and an error reads as "not a directory".
bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Paths compared by whole components.
bool same_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

using Record = std::map<std::string, std::string>;

// The record as read; `unparsed` when the file is there but is no record
// (kept aside before it is replaced).
struct ReadRecord {
  Record record;
  bool unparsed = false;
};

// None when missing or not a record; a record that is there but cannot be
// read is an error.
Result<ReadRecord> read_record(const fs::path& file) {
  auto text = read_store_file(file, "에이전트 폴더 기록을 읽을 수 없어요: ");
  if (!text) return fail(text.error());
  ReadRecord read;
  // A missing file gives an empty record with `unparsed` still false, so there is nothing to keep
  // aside on the next write.
  if (!*text) return read;
  // Text that is not UTF-8 becomes a null value, and a syntax error yields a discarded one instead
  // of throwing; neither is an object, so both end up as `unparsed`.
  json::Value doc = is_valid_utf8(**text) ? json::Value::parse(**text, nullptr, false) : json::Value();
  // One non-string value disqualifies the whole file, since get<std::string>() below would throw
  // on it. An empty object passes and is a valid empty record.
  read.unparsed =
      !doc.is_object() || !std::all_of(doc.begin(), doc.end(), [](const json::Value& path) { return path.is_string(); });
  if (!read.unparsed)
    for (auto& [id, path] : doc.items()) read.record[id] = path.get<std::string>();
  return read;
}

void write_record(const fs::path& file, const ReadRecord& read) {
  json::Value doc = json::Value::object();
  for (const auto& [id, path] : read.record) doc[id] = path;
  (void)replace_read_store(file, doc.dump(2, ' ', false, json::Value::error_handler_t::replace), read.unparsed);
}

// Taken when something of that name is there, or another server's entry names it.
bool folder_taken(const fs::path& candidate, std::string_view server_id, const Record& record) {
  if (exists_no_follow(candidate)) return true;
  // The server's own entry is skipped, so a folder that was recorded and then deleted can be given
  // out again under the same name.
  for (const auto& [id, path] : record)
    if (id != server_id && same_path(path, candidate)) return true;
  return false;
}

// Tries "Foo", then "Foo (2)", "Foo (3)" and so on until neither the disk nor another server's
// entry claims the path. The result is free only while g_record_lock is held, as nothing is
// created here.
fs::path free_agent_folder(const fs::path& base, const std::string& name, std::string_view server_id,
                           const Record& record) {
  fs::path candidate = base / name;
  for (unsigned counter = 2; folder_taken(candidate, server_id, record); ++counter)
    candidate = base / (name + " (" + std::to_string(counter) + ")");
  return candidate;
}

bool is_reserved_name(std::string_view name) {
  static constexpr std::string_view kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                   "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  // Windows treats these device names without regard to case, so "nul" is raised to "NUL" before
  // the comparison.
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view r : kReserved)
    if (upper == r) return true;
  return false;
}

}  // namespace

// < > : " | ? * and control characters become "_", and "/" and "\" too
// unless the text is a path.
std::string replace_unsafe_chars(std::string_view text, bool keep_slashes) {
  std::u32string_view unsafe = keep_slashes ? U"<>:|?*\"" : U"<>:|?*\"/\\";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length;
    char32_t c = utf8_decode(text, i, length);
    // The test is on the decoded code point, not on bytes: values 0x80 to 0x9F also occur as
    // continuation bytes inside ordinary letters, which must be copied whole.
    bool bad = c < 0x20 || (c >= 0x7F && c <= 0x9F) || unsafe.find(c) != std::u32string_view::npos;
    if (bad) out += '_';
    else out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// Turns the display name into a single path component. "My:Server. ." becomes "My_Server. ." and
// then loses its trailing dots and spaces, giving "My_Server"; a name such as "..." is left empty
// and falls back to the server id, as does "nul".
std::string agent_folder_name(const ServerInstance& server) {
  std::string name = trim(replace_unsafe_chars(server.name, false));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty() || is_reserved_name(name)) return server.id;
  return name;
}

std::string_view claude_md_seed() { return kClaudeMd; }

// Computes the path from the text alone, without touching the disk, so it also works for a folder
// that has already been moved. "/home/a/서버 1" maps to "-home-a----1": the slash, two Korean
// letters and space after "a" give one dash each.
std::optional<fs::path> project_folder(const fs::path& working) {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  std::string text = path_text(working), mangled;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    mangled += keep ? static_cast<char>(c) : '-';
    i += keep ? 1 : utf8_sequence_length(text, i);  // one "-" per character
  }
  return *home / ".claude" / "projects" / mangled;
}

// True once a .jsonl file is found; an unset home, a missing directory or a read error all count
// as no history.
bool has_history(const fs::path& working) {
  auto folder = project_folder(working);
  if (!folder) return false;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (it->path().extension() == ".jsonl") return true;
  }
  return false;
}

Result<> move_agent_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) {
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail(msg::failure_reason(ec.value()));
  }
  // A rename does not copy across filesystems; such a move ends as an error with the source still
  // in place.
  fs::rename(from, to, ec);
  if (ec) return fail("에이전트 폴더를 옮길 수 없어요: ", msg::failure_reason(ec.value()));
  auto old_talk = project_folder(from), new_talk = project_folder(to);
  // The conversations follow the folder, but an existing history at the new path is left
  // untouched. A failure here is not reported, because the folder itself has already moved.
  if (old_talk && new_talk && is_dir(*old_talk) && !exists_no_follow(*new_talk)) fs::rename(*old_talk, *new_talk, ec);
  return {};
}

Result<fs::path> agent_folder(std::string_view server_id) {
  auto server = find_instance(server_id);
  if (!server) return fail(server.error());
  auto documents = platform::documents_dir();
  if (!documents) return fail("문서 폴더를 찾을 수 없어요: ", "HOME is not set");
  fs::path base = *documents / kAgentBase;
  fs::path legacy_base = *documents / kLegacyAgentBase;
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  fs::path record_file = *data / kRecordFile;

  // Held until return, so the folder moves are serialized along with the record. The mutex is not
  // recursive: nothing called below may call agent_folder again.
  std::lock_guard lock(g_record_lock);
  auto read = read_record(record_file);
  // Stopping here matters: treating an unreadable record as empty would make this server look new
  // and give it a second folder.
  if (!read) return fail(read.error());
  Record& record = read->record;
  std::string name = agent_folder_name(*server);
  std::string id(server_id);
  auto entry = record.find(id);
  // An entry whose directory is gone counts as unrecorded, but `entry` stays valid and is compared
  // again before the record is written.
  bool recorded = entry != record.end() && is_dir(entry->second);
  fs::path folder;
  if (recorded && same_path(fs::path(entry->second).parent_path(), legacy_base)) {
    fs::path target = free_agent_folder(base, name, id, record);
    // A failed migration is not an error: the old folder stays in use and its entry is unchanged,
    // so the next call tries again.
    if (move_agent_folder(entry->second, target)) {
      std::error_code ec;
      fs::remove(legacy_base, ec);  // only when it is empty now
      folder = target;
    } else {
      folder = entry->second;
    }
  } else if (recorded) {
    fs::path current(entry->second);
    std::string current_name = path_text(current.filename());
    folder = current;
    // A numbered folder counts as correctly named: with the name "Foo", "Foo (2)" stays put even
    // if "Foo" has since become free.
    bool named_so = current_name == name || current_name.starts_with(name + " (");
    // After a server is renamed, its folder follows only if it sits directly in the base and the
    // new name is free; otherwise it keeps the old name.
    if (!named_so && same_path(current.parent_path(), base) && !folder_taken(base / name, id, record)) {
      if (auto moved = move_agent_folder(current, base / name); !moved) return fail(moved.error());
      folder = base / name;
    }
  } else {
    // An existing folder of the same name is never adopted, since it may hold something else; the
    // next number is used. A "claude" folder in the server's data directory is then moved to that
    // unused path.
    folder = free_agent_folder(base, name, id, record);
    auto working = instance_data_dir(id);
    if (!working) return fail(working.error());
    if (fs::path older = *working / "claude"; is_dir(older))
      if (auto moved = move_agent_folder(older, folder); !moved) return fail(moved.error());
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("에이전트 폴더를 만들 수 없어요: ", msg::failure_reason(ec.value()));
  // Access is reset to the owner alone on each call, and a failure to do so is ignored.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (entry == record.end() || entry->second != folder.string()) {
    record[id] = folder.string();
    write_record(record_file, *read);
  }
  // Written only when absent, so notes gathered by the agent or edited by the user survive later
  // calls.
  if (!exists_no_follow(folder / "CLAUDE.md")) (void)write_file_atomically(folder / "CLAUDE.md", kClaudeMd);
  if (is_local_server(*server) && !exists_no_follow(folder / kServerLink))
    fs::create_directory_symlink(server->path, folder / kServerLink, ec);
  return folder;
}

// The flag comes first and its patterns follow it, so the order must be kept. They back up the
// prompt's rule that deletions go through delete_file.
const std::vector<std::string>& forbidden_tool_args() {
  static const std::vector<std::string> args = {"--disallowedTools", "Bash(rm:*)", "Bash(rmdir:*)", "Bash(del:*)",
                                                "Bash(rd:*)"};
  return args;
}

// The panel host is checked before the remote host, so a server with both is described as a panel
// server. The text relies on agent_folder's layout and on CLAUDE.md being there, so change them
// together.
std::string system_prompt(const ServerInstance& server, const fs::path& folder) {
  std::string where;
  if (!server.panelHost.empty())
    where = "a Fenwarobisk panel server (files live on the panel, not on this computer)";
  else if (!server.remoteHost.empty())
    where = "an SSH home server (files at " + server.path + " on that machine, not on this computer)";
  else
    where = "a local server on this computer (folder " + server.path + ")";
  return "You are the dedicated agent for ONE Minecraft server: \"" + server.name + "\" (id " + server.id + "), " +
         server.core + " " + server.version + ", " + where +
         ". The user runs it with the Drovank app and you are chatting inside that app. The `drovank` MCP tools are "
         "locked to this server - you cannot touch other servers, and you can leave out their `server` argument. "
         "Reach the server's files only through those tools (read_file, write_file, make_folder, list_files, "
         "delete_file), never by guessing local paths. Never delete anything with shell commands (rm, del, "
         "Remove-Item): delete_file moves it to the server trash so the user can restore it. Your working folder " +
         path_text(folder) +
         " is this server's own workspace (Documents/Drovank/<server name>, NOT the server's files): build custom "
         "plugins or mods here as Gradle projects in subfolders with plain ASCII names (e.g. shopplugin), then "
         "add_addon_file the built jar, restart_server (ask first - players get kicked) and check read_console / "
         "search_logs. Suggest create_backup before risky changes. Keep lasting notes about this server (what you "
         "built or installed, the user's rules and taste, unfinished work) in CLAUDE.md in the working folder so "
         "future sessions remember. The user is not a developer: reply in Korean, say briefly what you will do "
         "before doing it.";
}

// Goes through agent_folder, so opening may first create, rename or migrate the folder.
Result<> open_agent_folder(std::string server) {
  auto folder = agent_folder(server);
  if (!folder) return fail(folder.error());
  if (auto opened = platform::open_path(*folder); !opened) return fail("탐색기를 열 수 없어요: ", opened.error());
  return {};
}

}  // namespace ov::claude_term
