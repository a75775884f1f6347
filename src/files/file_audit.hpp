#pragma once
// The audit entries of file commands: category "파일", the action marked
// with the place of the server.
#include <string_view>

#include "files/instance_files.hpp"

namespace ov {
class App;
}

namespace ov::files {

void audit_file_change(App& app, std::string_view server_id, std::string_view action, Place place,
                       std::string_view detail);

}  // namespace ov::files
