#pragma once
// How a server's Java process is started (memory, JVM arguments, the Java
// program), the user_jvm_args.txt of argument-file servers, and opening a
// server's folder on the desktop.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// The -Xms value in MiB: 0 means the maximum; otherwise 256 … maximum.
uint32_t effective_min_memory(uint32_t min_mib, uint32_t max_mib);

// Rewrites user_jvm_args.txt: drops the old memory lines and the previous
// arguments, keeps every other line as read, appends the memory lines and
// the new arguments. Every argument line the file will hand to Java passes
// the JVM argument check, or nothing is written.
// The file's new text made from its `current` text.
Result<std::string> user_jvm_args_text(std::string_view current, uint32_t max_mib, uint32_t min_mib,
                                       std::string_view new_args, std::string_view previous_args);
Result<> write_user_jvm_args(const std::filesystem::path& file, uint32_t max_mib, uint32_t min_mib,
                             std::string_view new_args, std::string_view previous_args);

// The largest argument file a start reads.
inline constexpr size_t kArgFileCap = 1024 * 1024;
// A local argument file (`relative` to the server folder) as a start reads
// it: beneath the folder, no link, no special file, at most kArgFileCap.
Result<std::string> read_arg_file(const std::filesystem::path& folder, const std::filesystem::path& relative);

// The arguments the file hands to Java, each line checked as `jvmArgs` is;
// none when the file is missing. For the check before a start.
Result<std::vector<std::string>> read_user_jvm_args(const std::filesystem::path& file);

// A Java named by someone who is not at this computer (a browser, an agent,
// another installation's settings file) must be one the application found
// itself, and never a file in a server folder or the uploads folder, where
// such callers can put files. `list` is the server list to keep out of.
Result<> java_offered_by_app(const std::string& path, const std::vector<ServerInstance>& list);

// Commands. The executor's road accepts only a Java the application found
// itself (or the server's current one); the window's keeps the file check.
Result<InstanceView> update_launch_settings(App& app, Road road, LaunchSettingsInput input);
Result<> open_server_folder(std::string id, std::optional<std::string> inside);

}  // namespace ov
