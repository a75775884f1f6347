#pragma once
// The running program's own file, and starting it again in place.
#include <filesystem>
#include <optional>
#include <string>

namespace ov::platform {

// The executable this process runs, resolved; nothing when it cannot be read.
std::optional<std::filesystem::path> running_executable();

// Why `executable` cannot be started, as a failed exec would say; nothing
// when it can.
std::optional<std::string> cannot_run(const std::filesystem::path& executable);

// Replaces this process with a run of `executable` (the file now installed
// at the path this process was started from), with the same arguments.
// /proc/self/exe itself would still name the replaced file. No descriptor
// beyond the standard three reaches the new program. Returns only when that
// fails, with the reason.
std::string relaunch_self(const std::filesystem::path& executable);

}  // namespace ov::platform
