#pragma once
// Putting a server onto an SSH host: a zip chosen on this computer, or a
// whole server of this computer packed the way a backup is. The zip is sent
// from disk in pieces, unpacked on the host under its servers location, and
// the folder registered as a new server.
#include <optional>
#include <string>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// An archive from elsewhere may wrap everything in one folder; a server
// folder packed here never does, even when it holds one folder only.
enum class OneFolder { Lift, Keep };

// The host's script that unpacks the zip into the target folder. An archive
// packed here (Keep) is unpacked by several unzips side by side.
std::string unpack_script(const std::string& target, const std::string& zip, OneFolder one_folder);

Result<InstanceView> import_remote_archive(App& app, std::string host_id, std::string archive_path,
                                           std::optional<std::string> name);
Result<InstanceView> upload_instance_to_host(App& app, std::string id, std::string host_id);

}  // namespace ov
