#pragma once
// Turning a zip archive of a server into a new server: unpacked into a new
// folder (without the archive's one top folder when the server lies in one)
// and registered in place.
#include <optional>
#include <string>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Command.
Result<InstanceView> import_instance_archive(App& app, std::string archive_path, std::optional<std::string> into);

}  // namespace ov
