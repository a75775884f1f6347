#pragma once
// Reading and saving a server's settings file on every place: server.properties
// (a local Pumpkin server keeps pumpkin.toml instead).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/inputs.hpp"
#include "records/properties.hpp"

namespace ov {
class App;
}

namespace ov::live {

// Only a missing file reads as no rows; any other failure is an error, so a
// failed read can never make a save drop the other settings.
Result<std::vector<PropertyInfo>> read_server_properties(App& app, std::string id);
// Writes exactly the given pairs (empty keys left out): in the given order
// on this computer, sorted on SSH hosts and panels.
Result<> save_server_properties(App& app, std::string id, std::vector<PropertyEntry> properties);


}  // namespace ov::live
