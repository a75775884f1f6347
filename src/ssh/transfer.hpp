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

Result<InstanceView> import_remote_archive(App& app, std::string host_id, std::string archive_path,
                                           std::optional<std::string> name);
Result<InstanceView> upload_instance_to_host(App& app, std::string id, std::string host_id);

}  // namespace ov
