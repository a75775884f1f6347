#pragma once
// New local servers: the folder a new server gets, its id, the suggested
// display name, and creating a server with a downloaded core or from a jar
// the user already has.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Creates the folder of a new server under `parent`: the slug of the name,
// else slug_2, slug_3, …. Each candidate is claimed by a create that fails
// on anything already there, so two creations never share a folder.
// Failure: "서버 폴더를 생성할 수 없어요: " + the system's text.
Result<std::filesystem::path> claim_server_folder(const std::filesystem::path& parent, std::string_view name);

// A folder's canonical form; failure: `failure` + the system's text.
Result<std::filesystem::path> resolve_folder(const std::filesystem::path& folder, std::string_view failure);

// "instance-" + milliseconds since 1970; never the same twice in a process.
std::string new_instance_id();

// "서버 1", "서버 2", …: the first that no registered server is named.
std::string suggest_server_name();

// Writes "eula=true\n" over the folder's eula.txt.
Result<> write_eula(const std::filesystem::path& folder);

// Commands.
Result<std::string> suggest_server_name_command();
// A new folder under the servers root with the core downloaded into it; the
// folder is removed again when the download fails or is cancelled.
Result<InstanceView> create_instance(App& app, CreateInstanceInput input);
Result<InstanceView> create_instance_from_jar(App& app, std::string jar_path);

}  // namespace ov
