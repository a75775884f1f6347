#pragma once
// Registering a server folder that already exists on this computer, in place
// or as a copy under the servers root. The archive import and the restore of
// a removed server finish through the same registration.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Command.
Result<InstanceView> import_instance(App& app, std::string folder, std::optional<bool> copy);

// Registers a resolved folder where it is: finds its jar, detects core and
// version, reads its port, refuses a folder already registered.
Result<InstanceView> register_folder_in_place(App& app, const std::filesystem::path& folder);

// The same, for a caller that holds the instances lock and saves the list:
// appends the new record to `list` and returns it.
Result<ServerInstance> add_registration(std::vector<ServerInstance>& list, const std::filesystem::path& folder);

// Sends the window event "archive-import" with this payload (compact JSON).
void emit_archive_import(App& app, std::string_view payload);

}  // namespace ov
