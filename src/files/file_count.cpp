#include "files/file_count.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/local_tree.hpp"

namespace ov::files {

using platform::DeepWalk;

uint64_t count_files_in_folder(const std::string& folder) {
  // the picked folder itself as the copy takes it: a link there copies nothing
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  auto walk = DeepWalk::open(AT_FDCWD, top);
  if (!walk) return 0;
  uint64_t files = 0;
  for (;;) {
    if (auto child = walk->next()) {
      struct stat st{};
      if (::fstatat(walk->folder(), child->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) ++files;
      // links and special files are not copied; older versions' backups are no server files
      if (S_ISDIR(st.st_mode) && *child != ".ostrivelkane-backups") static_cast<void>(walk->enter(*child));
      continue;
    }
    if (walk->depth() == 0 || !walk->leave()) break;
  }
  return files;
}

}  // namespace ov::files
