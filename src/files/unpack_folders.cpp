/*
 * Walks from the held root to the folder an entry needs, then opens the file there by its last
 * name alone. Both create functions go through create_in and differ in one open flag. The folder
 * used last stays open, so entries of one folder in a row need a single walk.
 */
#include "files/unpack_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/relative_path.hpp"

namespace ov::files {

using platform::UniqueFd;

// The descriptor still belongs to this object: callers must not close it, and a later call for
// another folder may close it.
std::expected<int, int> UnpackFolders::folder(const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return root_.get();
  std::string key = join_parts(parts, count);
  if (key == last_key_ && last_) return last_.get();
  UniqueFd at;
  int current = root_.get();
  for (size_t i = 0; i < count; ++i) {
    // EEXIST also covers a file or a link of that name; the openat below refuses those.
    if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(errno);
    int fd = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    // The assignment closes the parent's descriptor, which is no longer needed once the child is
    // open.
    at = UniqueFd(fd);
    current = fd;
  }
  last_ = std::move(at);
  last_key_ = key;
  return last_.get();
}

namespace {

std::expected<UniqueFd, int> create_in(UnpackFolders& folders, const std::vector<std::string>& parts, int how) {
  if (parts.empty()) return std::unexpected(EINVAL);
  auto parent = folders.folder(parts, parts.size() - 1);
  if (!parent) return std::unexpected(parent.error());
  int fd = ::openat(*parent, parts.back().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | how, 0644);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

}  // namespace

std::expected<UniqueFd, int> UnpackFolders::create_file(const std::vector<std::string>& parts) {
  return create_in(*this, parts, O_TRUNC);
}

std::expected<UniqueFd, int> UnpackFolders::create_new_file(const std::vector<std::string>& parts) {
  return create_in(*this, parts, O_EXCL);
}

bool write_all(int fd, const char* data, size_t size) {
  // write may take fewer bytes than asked, so each round goes on from where the last one stopped.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace ov::files
