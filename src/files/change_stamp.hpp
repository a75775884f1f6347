#pragma once
// server_change_stamp: what an open screen asks to tell whether what it shows
// changed elsewhere (an agent, a browser, the host by hand), without reading
// it again: a folder's, the settings file's or the backups' own stamp, and
// how many changes this program's commands made to the server.
#include <optional>
#include <string>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::files {

inline constexpr std::string_view kUnknownWatch = "살필 것은 files, properties, backups 중 하나예요.";

// `what`: "files" (the folder `path`, "" the server folder), "properties"
// (server.properties; pumpkin.toml for a local Pumpkin server) or "backups".
// Equal answers: nothing seen changed.
Result<std::string> server_change_stamp(App& app, std::string id, std::string what, std::optional<std::string> path);

}  // namespace ov::files
