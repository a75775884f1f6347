#pragma once
// The records a job keeps in the app's data folder of the working names it
// leaves in another place while it runs (an SSH host, a panel server), so
// that what a killed job left is found again by the next job there. Each
// place has its own folder of them ("ssh-working", "panel-working"), each
// record named "<key>-<pid>-<n>.json", where the key stands for the one
// server folder it is about: a sweep there reads only its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/open_beneath.hpp"

namespace ov {

// The key of the records about `server` of `place` (a host and a folder on
// it; a panel and a server there).
std::string working_record_key(std::string_view place, std::string_view server);

// The path of a new record of `key` in the app data's `folder`, the folder
// made; none when there is no data folder.
std::optional<std::filesystem::path> new_working_record(std::string_view folder, std::string_view key);

// The records of `key` in the app data's `folder`, opened never through a
// link; no `dir` when there is none.
struct WorkingRecords {
  std::filesystem::path path;
  platform::UniqueFd dir;
  std::vector<std::string> names;
};
WorkingRecords working_records_of(std::string_view folder, std::string_view key);

}  // namespace ov
