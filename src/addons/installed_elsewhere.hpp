#pragma once
// The installed add-ons of a server that is not on this computer, in the
// form the local folder scan gives: one InstalledAddon per file of "mods",
// then of "plugins".
#include <vector>

#include "records/addon.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::addons {

// Never fails: what cannot be read is left out, down to an empty list.
// A panel's entries carry no SHA-512 unless `with_digests` asks for them
// (an update check asks Modrinth by digest): each file is then fetched
// through the panel's file API once per run while it stays the same.
std::vector<InstalledAddon> scan_remote_addons(App& app, const ServerInstance& server, bool with_digests = false);

}  // namespace ov::addons
