#pragma once
// Modrinth projects put into a server: one chosen (or the newest fitting)
// version on its own, or a version with the dependencies the user picked
// from its install plan. Every file is downloaded and checked before any of
// them is put in place.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/addon.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
namespace http {
class Client;
}
}  // namespace ov

namespace ov::addons {

// The given ids; else, for a local server, the projects of its jars that
// Modrinth identifies; else none.
std::set<std::string> installed_modrinth_projects(const http::Client& client, const ServerInstance& server,
                                                  const std::optional<std::vector<std::string>>& given);

// Commands.
Result<> install_modrinth(App& app, std::string id, std::string project_id, std::string project_type,
                          std::optional<std::string> version_id);
Result<InstallPlan> plan_addon_install(std::string id, std::string project_id,
                                       std::optional<std::vector<std::string>> installed);
Result<usize> install_addon_with_dependencies(App& app, std::string id, std::string project_id,
                                                    std::vector<std::string> dependencies,
                                                    std::optional<std::vector<std::string>> installed);

}  // namespace ov::addons
