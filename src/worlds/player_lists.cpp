/*
 * Reads and edits the JSON player lists as plain text, and reads and replaces the list files of
 * local servers. The text functions touch no files, so text fetched from a remote host goes
 * through the same code. Lookups treat text that is not a JSON array as an empty list, while an
 * edit refuses it unless it is blank. toggle_local_list_file joins both halves: under one lock it
 * reads the file, flips the player's entry in memory and replaces the file.
 */
#include "worlds/player_lists.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"

namespace ov {

namespace {

// The final `false` turns exceptions off: malformed text gives a discarded value, for which
// is_array() is false. Callers must test that before walking the list.
json::Value parse_list(std::string_view text) {
  return json::Value::parse(text.begin(), text.end(), nullptr, false);
}

// The lower-case key wins if both are there. The pointer leads into `item` and is valid only while
// that item stays in its list.
const json::Value* uuid_of(const json::Value& item) {
  auto it = item.find("uuid");
  if (it == item.end()) it = item.find("UUID");
  return it == item.end() ? nullptr : &*it;
}

bool blank(std::string_view text) { return trim(text).empty(); }

}  // namespace

std::vector<PlayerEntry> read_json_list(std::string_view text, std::string_view label) {
  std::vector<PlayerEntry> entries;
  json::Value list = parse_list(text);
  if (!list.is_array()) return entries;
  for (const json::Value& item : list)
    if (auto entry = PlayerEntry::from_list_item(label, item)) entries.push_back(std::move(*entry));
  return entries;
}

bool list_has_uuid(std::string_view text, std::string_view uuid) {
  json::Value list = parse_list(text);
  if (!list.is_array()) return false;
  for (const json::Value& item : list) {
    if (!item.is_object()) continue;
    const json::Value* id = uuid_of(item);
    // UUIDs must match exactly, letter case and dashes included, whereas list_has_name ignores
    // ASCII case.
    if (id && id->is_string() && id->get_ref<const std::string&>() == uuid) return true;
  }
  return false;
}

bool list_has_name(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  json::Value list = parse_list(text);
  if (!list.is_array()) return false;
  for (const json::Value& item : list) {
    if (!item.is_object()) continue;
    auto it = item.find("name");
    if (it != item.end() && it->is_string() && equal_ignoring_ascii_case(it->get_ref<const std::string&>(), name))
      return true;
  }
  return false;
}

Result<std::pair<std::string, bool>> toggle_json_list_entry(std::string_view text, std::string_view file_name,
                                                            std::string_view name, std::string_view uuid,
                                                            std::string_view action) {
  // Blank text starts a new list. Anything else that is not an array is refused, since writing it
  // back with one entry would wipe out what the file held.
  json::Value list = blank(text) ? json::Value::array() : parse_list(text);
  if (!list.is_array()) return fail(std::string(file_name) + " 파일이 올바른 목록이 아니라서 바꾸지 않았어요.");
  bool added = true;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!it->is_object()) continue;
    const json::Value* id = uuid_of(*it);
    if (id && id->is_string() && id->get_ref<const std::string&>() == uuid) {
      // Erasing invalidates `it`, so the loop must stop here. Only the first entry with this UUID
      // goes.
      list.erase(it);
      added = false;
      break;
    }
  }
  if (added) {
    json::Value entry = json::Value::object();
    entry["name"] = std::string(name);
    entry["uuid"] = std::string(uuid);
    // A whitelist entry needs only the name and UUID; the other two lists carry extra fields.
    // Level 4 is Minecraft's highest operator level.
    if (action == "operator") {
      entry["level"] = 4;
      entry["bypassesPlayerLimit"] = false;
    } else if (action == "ban") {
      entry["created"] = "Ostrivelkane";
      entry["expires"] = "forever";
      entry["reason"] = "Banned by Ostrivelkane";
      entry["source"] = "Ostrivelkane";
    }
    list.push_back(std::move(entry));
  }
  return std::pair{list.dump(2) + "\n", added};
}

// There are three outcomes: the text, an empty optional when the file does not exist, and an
// error. Callers need the difference, because a missing list may be created but an unreadable one
// must not be replaced.
Result<std::optional<std::string>> read_local_list_file(const ServerInstance& server, std::string_view relative) {
  std::string file_name(split_last_slash(relative).second);
  auto target = files::resolve_local_new_item(server, relative, files::kFileWords);
  if (!target) {
    if (target.error() == files::kNoSuchFile) return std::optional<std::string>();
    return fail(target.error());
  }
  if (!target->item.exists) return std::optional<std::string>();
  struct stat st {};
  auto fd = target->folder.open_file(target->item, &st);
  if (!fd) {
    if (files::left_the_folder(fd.error())) return fail(std::string(files::kOutsideFile));
    return fail(file_name + " 파일이 올바른 목록이 아니라서 바꾸지 않았어요.");
  }
  auto text = read_whole_fd(fd->get(), kLongestList);
  // The size is tested as well as the read, so an overlong list is refused instead of being edited
  // from a shortened copy.
  if (!text || static_cast<uint64_t>(st.st_size) > kLongestList)
    return fail(file_name + " 파일이 올바른 목록이 아니라서 바꾸지 않았어요.");
  return std::optional<std::string>(std::move(*text));
}

Result<bool> toggle_local_list_file(const ServerInstance& server, std::string_view relative, std::string_view name,
                                    std::string_view uuid, std::string_view action) {
  // One lock for all servers, held from the read to the replacement. Otherwise two toggles at once
  // could start from the same text, and the later write would undo the earlier one.
  static std::mutex list_edits;
  std::lock_guard held(list_edits);
  std::string_view file_name = split_last_slash(relative).second;
  auto read = read_local_list_file(server, relative);
  if (!read) return fail(read.error());
  auto changed = toggle_json_list_entry(read->value_or(""), file_name, name, uuid, action);
  if (!changed) return fail(changed.error());
  // written beneath the folder: a link to a list elsewhere in the folder
  // keeps leading there
  auto target = files::resolve_local_new_item(server, relative, files::kFileWords);
  if (!target) return fail(target.error());
  if (auto written = files::replace_file(target->folder, target->item, changed->first); !written)
    return fail(files::left_the_folder(written.error()) ? std::string(files::kOutsideFile) : msg::failure_reason(written.error()));
  return changed->second;
}

}  // namespace ov
