#pragma once
// Renaming, and new files and folders, inside a server folder.
#include <string>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::files {

// Gives an item a new name in its own folder; returns its new path.
Result<std::string> rename_server_path(App& app, std::string id, std::string path, std::string new_name);

// An empty text file in the folder `path`; returns its path.
Result<std::string> create_server_file(App& app, std::string id, std::string path, std::string name);

// A new folder in the folder `path`; returns its path.
Result<std::string> create_server_folder(App& app, std::string id, std::string path, std::string name);

}  // namespace ov::files
