#pragma once
// The file helpers of a panel server above single requests: listings, a
// rename that never replaces, and the server's own trash on the panel
// (".ostrivelkane-trash" with its index "목록.json" of where each item came
// from).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "files/relative_path.hpp"
#include "panel/panel_api.hpp"
#include "records/transfer.hpp"

namespace ov::panel::pfs {

inline constexpr std::string_view kTrashFolder = files::kRemoteTrashName;

using TrashIndex = std::map<std::string, std::string>;

Result<std::vector<FileRow>> list_dir(const Api& api, const ServerRef& ref, std::string_view folder);
// "같은 이름이 이미 있어요." when anything stands at `to`.
Result<> rename_checked(const Api& api, const ServerRef& ref, std::string_view from, std::string_view to);
// Empty when there is no index yet; none when it cannot be read.
std::optional<TrashIndex> read_trash_index(const Api& api, const ServerRef& ref);
void write_trash_index(const Api& api, const ServerRef& ref, const TrashIndex& index);
// Moves the item in as "<seconds>-<name>", the seconds raised past any
// stored name already taken, or taken by another app before the move (a few
// times); gives the stored name.
Result<std::string> move_to_trash(const Api& api, const ServerRef& ref, std::string_view path);
// Each item with where it came from; empty when there is no trash folder.
Result<std::vector<std::pair<FileRow, std::string>>> list_trash(const Api& api, const ServerRef& ref);
// The .jar and .jar.disabled files of a folder; a failure lists nothing.
std::vector<FileRow> list_addon_dir(const Api& api, const ServerRef& ref, std::string_view folder);

// Taking items out of the trash; the stored name is checked first.
Result<std::string> restore_from_trash(const Api& api, const ServerRef& ref, std::string_view stored);
Result<> delete_from_trash(const Api& api, const ServerRef& ref, std::string_view stored);
Result<uint32_t> empty_trash(const Api& api, const ServerRef& ref);

}  // namespace ov::panel::pfs
