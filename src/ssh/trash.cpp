#include "ssh/trash.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "files/instance_files.hpp"
#include "files/relative_path.hpp"
#include "records/files.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/files.hpp"
#include "ssh/path.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

using files::kRemoteTrashName;
const std::string kIndexPath = std::string(kRemoteTrashName) + "/" + std::string(kTrashIndexName);

std::string trash_folder_of(std::string_view server_folder) {
  return host_folder(server_folder) + "/" + std::string(kRemoteTrashName);
}

// Exit status of a script that met a link where the trash must be walked.
constexpr int kLinkOnTheWay = 18;
constexpr int kPlaceTaken = 17;

// Shell text that sets $s to the entry's path on the host, refusing (exit 18)
// a trash folder or any folder on the way that is a link.
std::string trash_entry_script(std::string_view server_folder, const std::vector<std::string>& stored) {
  std::string script = "s=" + shell_quote(trash_folder_of(server_folder)) + "; [ -L \"$s\" ] && exit 18; ";
  for (size_t i = 0; i < stored.size(); ++i) {
    script += "s=\"$s\"/" + shell_quote(stored[i]) + "; ";
    if (i + 1 < stored.size()) script += "[ -L \"$s\" ] && exit 18; ";
  }
  return script;
}

// 0, or kPlaceTaken as the script said; a link on the way and every other
// failure are errors.
Result<int> run_trash_script(std::string_view host_id, const std::string& command) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, command);
  if (!out) return fail(out.error());
  if (out->status == kPlaceTaken) return kPlaceTaken;
  if (out->status == kLinkOnTheWay || out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  if (auto checked = check_ssh_output(std::move(*out)); !checked) return fail(checked.error());
  return 0;
}

}  // namespace

Result<bool> ssh_restore_trash_item(std::string_view host_id, std::string_view server_folder,
                                    const std::vector<std::string>& stored, std::string_view place) {
  auto target = remote_relative_path(place);
  if (!target) return fail(target.error());
  if (target->empty()) return fail(std::string(msg::kMalformedFilePath));
  // `mv -n` reports success onto a taken place, so the source still being
  // there after it means the place was taken meanwhile
  std::string command = host_root_script(server_folder) + host_path_script("d", *target, LastPart::AsItIs) +
                        trash_entry_script(server_folder, stored) +
                        "if [ -e \"$d\" ] || [ -L \"$d\" ]; then exit 17; fi; "
                        "mkdir -p -- \"$(dirname -- \"$d\")\" || exit $?; mv -n -T -- \"$s\" \"$d\" || exit $?; "
                        "if [ -e \"$s\" ] || [ -L \"$s\" ]; then exit 17; fi";
  auto status = run_trash_script(host_id, command);
  if (!status) return fail(status.error());
  return *status != kPlaceTaken;
}

Result<> ssh_delete_trash_item(std::string_view host_id, std::string_view server_folder,
                               const std::vector<std::string>& stored) {
  auto status = run_trash_script(host_id, trash_entry_script(server_folder, stored) + "rm -rf -- \"$s\"");
  if (!status) return fail(status.error());
  return {};
}

Result<> ssh_empty_trash(std::string_view host_id, std::string_view server_folder) {
  // a trash folder that is a link is never emptied through it; "..x" names
  // are reached too
  std::string command = "t=" + shell_quote(trash_folder_of(server_folder)) +
                        "; [ -L \"$t\" ] && exit 18; [ -d \"$t\" ] || exit 0; "
                        "rm -rf -- \"$t\"/* \"$t\"/.[!.]* \"$t\"/..?*";
  auto status = run_trash_script(host_id, command);
  if (!status) return fail(status.error());
  return {};
}

Result<std::string> ssh_trash_path(std::string_view host_id, std::string_view server_folder, std::string_view relative) {
  auto came_from = remote_relative_path(relative);
  if (!came_from) return fail(came_from.error());
  // the server folder itself, refused before the host is touched
  if (came_from->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  std::string base(split_last_slash(*came_from).second);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string stem = std::to_string(secs < 0 ? 0 : secs) + "-" + base;
  // the entry itself moves (a link as the link); a name taken in the same
  // second is bumped, never replaced; a source still there after `mv -n`
  // means the place was taken meanwhile
  std::string command = host_root_script(server_folder) + host_path_script("s", *came_from, LastPart::AsItIs) +
                        "[ -e \"$s\" ] || [ -L \"$s\" ] || exit 3; d=\"$r\"/.ostrivelkane-trash; n=" +
                        shell_quote(stem) + "; [ -L \"$d\" ] && exit " + std::to_string(kHostPathOutside) +
                        "; mkdir -p -- \"$d\" || exit $?; f=\"$n\"; i=2; while [ -e \"$d/$f\" ] || [ -L \"$d/$f\" ]; do "
                        "f=\"$n-$i\"; i=$((i+1)); done; mv -n -T -- \"$s\" \"$d/$f\" || exit $?; "
                        "if [ -e \"$s\" ] || [ -L \"$s\" ]; then echo \"$d/$f\" >&2; exit 1; fi; printf '%s\\n' \"$f\"";
  auto out = ssh_run(**conn, command);
  if (!out) return fail(out.error());
  if (out->status == 3 || out->status == kHostFolderMissing) return fail(std::string(files::kNoSuchFile));
  if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  std::string stored = trim(*text);
  if (auto index = ssh_load_trash_index(host_id, server_folder)) {
    (*index)[stored] = *came_from;
    ssh_save_trash_index(host_id, server_folder, *index);
  }
  return stored;
}

std::vector<std::pair<FileRow, std::string>> ssh_list_trash(std::string_view host_id, std::string_view server_folder) {
  auto rows = [&] {
    files::OwnFolderPaths own(kRemoteTrashName);
    return ssh_list_dir(host_id, server_folder, kRemoteTrashName);
  }();
  if (!rows) return {};
  auto index = ssh_load_trash_index(host_id, server_folder).value_or(std::map<std::string, std::string>{});
  std::vector<std::pair<FileRow, std::string>> pairs;
  for (FileRow& row : *rows) {
    if (row.name == kTrashIndexName) continue;
    auto it = index.find(row.name);
    std::string from = it != index.end() ? it->second : trash_original_name(row.name);
    pairs.emplace_back(std::move(row), std::move(from));
  }
  return pairs;
}

std::optional<std::map<std::string, std::string>> ssh_load_trash_index(std::string_view host_id,
                                                                       std::string_view server_folder) {
  files::OwnFolderPaths own(kRemoteTrashName);
  auto text = ssh_read_text(host_id, server_folder, kIndexPath);
  if (!text) {
    if (is_not_found_error(text.error())) return std::map<std::string, std::string>{};
    return std::nullopt;
  }
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  std::map<std::string, std::string> index;
  for (const auto& [key, member] : value.items()) {
    if (!member.is_string()) return std::nullopt;
    index[key] = member.get<std::string>();
  }
  return index;
}

void ssh_save_trash_index(std::string_view host_id, std::string_view server_folder,
                          const std::map<std::string, std::string>& index) {
  nlohmann::json value = nlohmann::json::object();
  for (const auto& [key, from] : index) value[key] = from;
  files::OwnFolderPaths own(kRemoteTrashName);
  static_cast<void>(ssh_write_file(host_id, server_folder, kIndexPath,
                                   value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)));
}

}  // namespace ov
