#pragma once
// The text editor's reading and saving of one file of a server.
#include <string>

#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::files {

Result<std::string> read_editable_file(App& app, std::string id, std::string path);

// Replaces the file whole; also while the server runs.
Result<> save_editable_file(App& app, std::string id, std::string path, std::string content);

}  // namespace ov::files
