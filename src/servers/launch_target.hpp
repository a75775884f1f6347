#pragma once
// Which file starts a server folder: a Forge/NeoForge argument file, a server
// jar, or the Pumpkin executable. Only looks at files; changes nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/instance.hpp"

namespace ov {

// The Linux build of Pumpkin.
inline constexpr std::string_view kPumpkinExecutable = "pumpkin";

// server.jar, else the first listed .jar whose name does not hold "installer".
std::optional<std::filesystem::path> find_server_jar(const std::filesystem::path& folder);

// The Forge/NeoForge argument file relative to the folder, as it follows the
// "@" of a Java command line (the Linux form: unix_args.txt).
std::optional<std::string> find_forge_args(const std::filesystem::path& folder);

// True when the server starts through an argument file.
bool resolve_launch_target(const ServerInstance& server);
// That argument file (as find_forge_args gives it); none when the server
// does not start through one.
std::optional<std::string> launch_args_file(const ServerInstance& server);

// `serverJar` as stored when it is a file, else the folder's executable.
std::optional<std::filesystem::path> find_pumpkin_exe(const std::optional<std::string>& server_jar,
                                                      const std::filesystem::path& folder);

}  // namespace ov
