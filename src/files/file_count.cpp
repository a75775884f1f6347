#include "files/file_count.hpp"

#include <fcntl.h>

#include "files/relative_path.hpp"
#include "platform/local_tree.hpp"

namespace ov::files {

uint64_t count_files_in_folder(const std::string& folder) {
  // the picked folder itself as the copy takes it: a link there copies nothing
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // the app's own names are never put (adding.cpp refuses a folder holding one)
  auto app_names = [](std::string_view name, bool) { return is_app_working_name(name); };
  return platform::tally_tree_at(AT_FDCWD, top, app_names).files;
}

}  // namespace ov::files
