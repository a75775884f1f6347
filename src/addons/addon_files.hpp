#pragma once
// The installed add-ons of a server as the add-on screen lists them, and
// the two actions on one listed file: switching it on or off by its name,
// and moving it to the server's file trash.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "files/local_folder.hpp"
#include "records/addon.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::addons {

// "plugins" for exactly "plugin", "mods" for anything else.
std::string_view addon_folder_for_kind(std::string_view kind);

// A listed file of a local server, checked to lie directly in its add-on
// folder (no link out, no path in the name). The folder stays open.
struct AddonPath {
  files::LocalFolder server;
  files::LocalItem folder;
  files::LocalItem file;
};
Result<AddonPath> resolve_addon_path(const ServerInstance& server, std::string_view folder_name,
                                     std::string_view file_name);

// The new name of a local file: Pumpkin's ".deactivated", else ".disabled".
std::string toggled_addon_name(std::string_view core, std::string_view file_name);

// Copies a file into the add-on folder of the opened server folder,
// replacing an entry of that name itself (a link there is replaced, never
// written through) only once the copy is whole and on the disk: a failed
// copy leaves the installed file as it was. With `replaces`, an installed
// file it takes the place of is kept in `restore_folder` for a rollback and
// goes only once the new one has its name (put_addon_in_place).
Result<> copy_into_addon_folder(const files::LocalFolder& root, std::string_view folder_name,
                               const std::filesystem::path& source, const std::string& name,
                               const std::string& replaces = "", const std::filesystem::path& restore_folder = {},
                               uint64_t now_secs = 0);

// Commands.
Result<std::vector<AddonEntry>> scan_addons(App& app, std::string id);
Result<std::string> toggle_addon(App& app, std::string id, std::string file_name, std::string kind);
Result<> delete_addon(App& app, std::string id, std::string file_name, std::string kind);

}  // namespace ov::addons
