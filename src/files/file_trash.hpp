#pragma once
// Every server's own file trash: items moved there under a stored name
// ("<secs>-<name>") and the index "목록.json" that says where each came
// from. On this computer the trash lies in the server's data folder
// (server-data/<id>/trash), outside the server folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/files.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::files {

// The index of one trash folder. A missing file is an empty, readable index;
// one that does not parse is not readable and is never written over, so the
// places it still records are not lost: nothing moves in then. One that is
// there but cannot be read at all is an error: nothing moves in or out.
struct TrashIndex {
  bool readable = true;
  std::map<std::string, std::string> members;
};
Result<TrashIndex> load_trash_index(const std::filesystem::path& trash);
// Written whole; the error is the system's reason.
Result<> save_trash_index(const std::filesystem::path& trash, const std::map<std::string, std::string>& members);

// Held while a trash's index is read, changed and written, so that two
// changes of one trash never write an index that lacks the other's member.
[[nodiscard]] std::unique_lock<std::mutex> lock_trash_index(std::string_view server_id);

// Moves an item of a server folder of this computer into the server's
// trash (server-data/<id>/trash); gives the stored name. Its index member
// is written first: an item the index cannot record stays where it was.
Result<std::string> trash_local_item(const ServerInstance& server, std::string_view path);

// Commands.
Result<> trash_server_path(App& app, std::string id, std::string path);
Result<std::vector<TrashFile>> list_server_trash(App& app, std::string id);
Result<std::string> restore_server_trash(App& app, std::string id, std::string stored);
Result<> delete_server_trash(App& app, std::string id, std::string stored);
Result<uint32_t> empty_server_trash(App& app, std::string id);

}  // namespace ov::files
