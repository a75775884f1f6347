#pragma once
// A new local server made from a modpack: the core and version the pack
// asks for, then the pack put in; a server whose mods cannot be put in is
// removed again, so a failed attempt leaves no server behind.
#include <functional>
#include <string>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "records/inputs.hpp"
#include "json/value.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::modpacks {

// The core, its build and the game version for a pack's "dependencies".
struct PackCore {
  std::string core;
  std::string build;
  std::string version;
};
Result<PackCore> pack_core(const json::Value& index);

// The pack file of a Modrinth project, fetched; its full path.
using PackDownload = std::function<Result<std::string>(const std::string& project_id)>;

// The command's body, with the download of a pack handed in.
Result<InstanceView> create_server_from_pack(App& app, const Caller& caller, const ModpackCreateInput& input,
                                             const PackDownload& download);

}  // namespace ov::modpacks
