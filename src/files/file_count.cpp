#include "files/file_count.hpp"

#include <fcntl.h>

#include "platform/local_tree.hpp"

namespace ov::files {

uint64_t count_files_in_folder(const std::string& folder) {
  // the picked folder itself as the copy takes it: a link there copies nothing
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // older versions' backups are no server files
  auto old_backups = [](std::string_view name, bool is_folder) {
    return is_folder && name == ".ostrivelkane-backups";
  };
  return platform::tally_tree_at(AT_FDCWD, top, old_backups).files;
}

}  // namespace ov::files
