#pragma once
// The pending add-on queue of a local server: files that arrive while the
// server runs wait in server-data/<id>/pending, listed in queue.json, and
// the next local start puts them in place before the process launches.
// One lock per server keeps staging, cancelling and applying apart.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/whole_moves.hpp"
#include "records/journal.hpp"

namespace ov {
class App;
}

namespace ov::addons {

// Held while one server's queue is read, changed and written.
[[nodiscard]] std::unique_lock<std::mutex> lock_pending_queue(std::string_view server_id);

// server-data/<id>/pending; not created.
Result<std::filesystem::path> pending_dir(std::string_view server_id);
// server-data/<id>/restore/addons, created.
Result<std::filesystem::path> addon_restore_dir(std::string_view server_id);

// The waiting entries whose staged file is there; none when queue.json is
// missing or does not parse. One that is there but cannot be read is an
// error, and nothing is written over it.
Result<std::vector<Waiting>> load_pending_queue(const std::filesystem::path& folder);
Result<> save_pending_queue(const std::filesystem::path& folder, const std::vector<Waiting>& queue);
// Moves `source` into the folder as "<id>-<cleaned file name>" and queues the
// entry, superseding a waiting entry of the same file or the same replaced file.
Result<> stage_pending_file(const std::filesystem::path& folder, Waiting entry, const std::filesystem::path& source);
Result<> cancel_pending(const std::filesystem::path& folder, std::string_view entry_id);

struct AppliedAddon {
  std::string displayName, fromVersion, toVersion;
  bool operator==(const AppliedAddon&) const = default;
};
// An entry that cannot be put in place stays queued; only a queue that cannot
// be read fails, and then nothing moves.
Result<std::vector<AppliedAddon>> apply_pending_queue(const std::filesystem::path& folder,
                                              const std::filesystem::path& addon_folder,
                                              const std::filesystem::path& restore_folder, uint64_t now_secs);

// The bare file name of a text read as a Windows path, without the
// characters Windows forbids; "addon.jar" when it has none.
std::string sanitize_addon_file_name(std::string_view text);

// The start's step: applies a local server's queue with its audit entries
// and alert. Only a queue that cannot be read stops the start: the server
// would run without what waits for it.
Result<> apply_queue_before_start(App& app, std::string_view server_id, const std::filesystem::path& server_folder,
                                  std::string_view core);

// Moves a file into `folder` as "<secs>-<name>" without replacing anything:
// a name taken already moves on to the next second. Returns the stored name;
// the error is the system's text.
Result<std::string> move_in_stamped(const WholePlace& from, const std::filesystem::path& folder, std::string_view name,
                                    uint64_t secs);
Result<std::string> move_in_stamped(const std::filesystem::path& file, const std::filesystem::path& folder,
                                    std::string_view name, uint64_t secs);

// Puts the open file `source_fd` as the place's name in its add-on folder,
// in place of `replaces` there (none when empty; it may be that very name):
// the new file is made whole beside its place, a copy of the replaced one
// is kept in the restore folder as "<secs>-<replaces>", the new file takes
// its name in one rename, and only then does a replaced file of another
// name go. A failure at any step leaves the add-on folder as it was, and
// its error says what could not be taken away again. A file already there
// with the very bytes is not put again, nor kept as a replaced one.
// Returns the kept copy's stored name.
Result<std::optional<std::string>> put_addon_in_place(int source_fd, const WholePlace& place, const std::string& replaces,
                                                      const std::filesystem::path& restore_folder, uint64_t now_secs);

// "<secs>-<n>"; a call in the same second as an earlier one counts on past
// the ids still waiting, so a cancel never takes the wrong entry.
std::string free_entry_id(const std::vector<Waiting>& queue, uint64_t secs, size_t n);

// Commands.
Result<std::vector<Waiting>> list_pending_addons(std::string id);
Result<> cancel_pending_addon(App& app, std::string id, std::string entry_id);

}  // namespace ov::addons
