#pragma once
// What the add-on screens say about installed files beside their names:
// files that clash (one mod twice, one project twice), and files that do not
// suit the server (client-only, other loaders, other game versions).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/addon.hpp"
#include "records/instance.hpp"
#include "records/steps.hpp"

namespace ov::addons {

// Switched-on files only; sorted by message, one conflict per message.
std::vector<AddonConflict> find_addon_conflicts(const std::vector<InstalledAddon>& addons);

// "paper" -> "Paper"; an unknown name comes back unchanged.
std::string_view loader_display_name(std::string_view loader);

// The note and warning of a card: client-only projects, then other loaders,
// then other game versions; ("", false) when the add-on suits the server.
std::pair<std::string, bool> detect_client_only_mods(const InstalledAddon& addon, const ProjectRow& project,
                                                     const ServerInstance& server);

}  // namespace ov::addons
