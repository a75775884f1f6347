#pragma once
// Counting what an added folder will bring, before it is copied.
#include <cstdint>
#include <string>

namespace ov::files {

// The files below a folder that copy_tree_at copies: regular files, no link
// followed (nor a picked folder that is itself a link) and no special file;
// the app's own names (is_app_working_name) count nothing.
// Folders that cannot be listed count 0.
uint64_t count_files_in_folder(const std::string& folder);

}  // namespace ov::files
