#pragma once
// What Modrinth knows of a server's installed add-ons: the inspection report
// with its conflicts, the cards with proper names and icons, and the updates
// that fit the server.
#include <optional>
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

// The server's add-ons: the remote list for SSH and panel servers, else
// nothing (the blocking work scans the local folder itself). `with_digests`
// as scan_remote_addons takes it.
std::optional<std::vector<InstalledAddon>> remote_addon_list(App& app, const ServerInstance& server,
                                                             bool with_digests = false);

// The updates of the given (or scanned) add-ons, identified and asked for
// with one client. `client` is left built for the caller's downloads.
Result<std::vector<AddonUpdate>> find_addon_updates(const ServerInstance& server, std::string_view loader,
                                                    std::optional<std::vector<InstalledAddon>> given,
                                                    std::optional<http::Client>& client, bool empty_early);

// Commands.
Result<AddonReport> inspect_addons(App& app, std::string id);
Result<std::vector<AddonCard>> enrich_addons(App& app, std::string id);
Result<std::vector<AddonUpdate>> check_addon_updates(App& app, std::string id);

}  // namespace ov::addons
