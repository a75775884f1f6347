#pragma once
// The companion add-on on a server: its status, its install from the builds
// the application ships, and its removal; with what the install brings
// beside it on mod servers (Fabric API and the spark profiler, both fetched
// from Modrinth).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/addon.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::addons {

// The shipped builds: the folder "resources" beside the program, unless a
// test has pointed it elsewhere.
void set_bundled_addon_dir(std::filesystem::path folder);
std::filesystem::path bundled_addon_dir();

// Modrinth's spark project; fixed, so no setting can misdirect the download.
inline constexpr std::string_view kSparkProjectId = "Xq7bT2wK";
inline constexpr std::string_view kFabricApiProjectId = "fabric-api";

// The file of the first Modrinth version of `project` that lists exactly
// this loader and game version, asked with the shared client.
Result<InstallPlan> resolve_modrinth_plan(std::string_view project, std::string_view loader,
                                          std::string_view game_version);

// Nothing when an enabled jar of the mod is there already, else the file
// name it put into `mods`.
Result<std::optional<std::string>> install_spark_profiler(const ServerInstance& server,
                                                          const std::filesystem::path& mods);
Result<std::optional<std::string>> install_fabric_api(const ServerInstance& server,
                                                      const std::filesystem::path& mods);

AddonStatus local_addon_status(App& app, const ServerInstance& server);

// Commands.
Result<AddonStatus> addon_status(App& app, std::string id);
Result<AddonStatus> install_addon(App& app, std::string id);
Result<AddonStatus> remove_addon(App& app, std::string id);

}  // namespace ov::addons
