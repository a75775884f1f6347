#pragma once
// The file trash of a server folder on an SSH host: ".ostrivelkane-trash"
// inside the folder, with "목록.json" telling where each item came from.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "records/transfer.hpp"

namespace ov {

// Moves the item in as "<seconds>-<name>" ("-2", "-3"... appended when that
// name is taken) and records where it came from; an unreadable index is
// left as it is. Gives the stored name.
Result<std::string> ssh_trash_path(std::string_view host_id, std::string_view server_folder, std::string_view relative);

// Each item of the trash with the path it came from; empty when there is
// no trash or the host cannot be reached.
std::vector<std::pair<FileRow, std::string>> ssh_list_trash(std::string_view host_id, std::string_view server_folder);

// Nothing when the index cannot be read; empty when there is none yet.
std::optional<std::map<std::string, std::string>> ssh_load_trash_index(std::string_view host_id,
                                                                       std::string_view server_folder);
// Puts ".ostrivelkane-trash/<stored>" (its parts) back at `place`, making the
// folders on its way; false when something is at `place` already, and then
// nothing moved.
Result<bool> ssh_restore_trash_item(std::string_view host_id, std::string_view server_folder,
                                    const std::vector<std::string>& stored, std::string_view place);
// Erases one entry of the trash (its parts); a link on the way is refused,
// a link at the end is removed as a link.
Result<> ssh_delete_trash_item(std::string_view host_id, std::string_view server_folder,
                               const std::vector<std::string>& stored);
// Erases everything in the trash folder, the index too; the folder stays.
Result<> ssh_empty_trash(std::string_view host_id, std::string_view server_folder);

void ssh_save_trash_index(std::string_view host_id, std::string_view server_folder,
                          const std::map<std::string, std::string>& index);

}  // namespace ov
