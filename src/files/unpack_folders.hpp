#pragma once
// Writing unpacked files below a folder that is held open: every folder on
// the way is made and opened one component at a time with O_NOFOLLOW, so a
// link inside the target (a `config` that points elsewhere) can never carry
// a write out of it.
#include <expected>
#include <string>
#include <vector>

#include "platform/open_beneath.hpp"

namespace ov::files {

class UnpackFolders {
 public:
  explicit UnpackFolders(platform::UniqueFd root) : root_(std::move(root)) {}

  // The descriptor of the folder made of the first `count` parts (made when
  // missing), or the errno value; the last one is kept for the next entry.
  std::expected<int, int> folder(const std::vector<std::string>& parts, size_t count);

  // Creates or truncates the file `parts` names (its folders made first),
  // never through a link; the descriptor or the errno value.
  std::expected<platform::UniqueFd, int> create_file(const std::vector<std::string>& parts);
  // The same for a file that must not exist yet: EEXIST when anything has
  // the name.
  std::expected<platform::UniqueFd, int> create_new_file(const std::vector<std::string>& parts);

 private:
  platform::UniqueFd root_;
  platform::UniqueFd last_;
  std::string last_key_;
};

// Writes all of it, again after EINTR; false with errno set.
bool write_all(int fd, const char* data, size_t size);

}  // namespace ov::files
