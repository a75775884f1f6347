/*
 * Receives a file under a random hidden name and gives it its real name as the last step.
 * create_beside opens the part, write adds bytes, and one call of keep syncs, closes and renames
 * it. Until that rename succeeds the object owns the part, and its destructor deletes it.
 */
#include "core/part_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/messages.hpp"
#include "platform/rename_no_replace.hpp"

namespace ov {
namespace {

// sizeof counts the closing NUL, so 37 - 1 = 36 leaves indexes 0 to 35, the letters and digits
// alone.
std::string part_suffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (int i = 0; i < 10; ++i) out += kLetters[randombytes_uniform(sizeof kLetters - 1)];
  return out;
}

}  // namespace

std::string working_upload_name(std::string_view name) {
  return "." + std::string(name) + "." + part_suffix() + ".uploading";
}

int create_working_part(const std::filesystem::path& target, std::filesystem::path& path) {
  const std::string name = target.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = target.parent_path() / ("." + name + "." + part_suffix() + ".part");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Only a taken name is worth another try; other errors return at once with errno as open left
    // it.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

Result<PartFile> PartFile::create_beside(const std::filesystem::path& target) {
  std::filesystem::path path;
  int fd = create_working_part(target, path);
  if (fd < 0) return fail(msg::failure_reason(errno));
  return PartFile(fd, std::move(path));
}

// The source is left with no descriptor and marked kept, so its destructor neither closes nor
// deletes what the new object now owns.
PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), kept_(std::exchange(other.kept_, true)) {}

PartFile::~PartFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
}

Result<> PartFile::write(std::string_view bytes) {
  if (int error = write_all(fd_, bytes)) return fail(msg::failure_reason(error));
  return {};
}

Result<> PartFile::keep(const std::filesystem::path& target) {
  // it takes its name only once the disk has kept it
  const int fd = std::exchange(fd_, -1);
  // The descriptor has already left fd_, so no path from here lets the destructor close it twice.
  if (::fsync(fd) != 0) {
    // Saved first, since close may overwrite errno.
    int error = errno;
    ::close(fd);
    return fail(msg::failure_reason(error));
  }
  if (::close(fd) != 0) return fail(msg::failure_reason(errno));
  // never replaces what appeared under the target's name meanwhile
  if (auto renamed = platform::rename_no_replace(path_, target); !renamed)
    return fail(msg::failure_reason(renamed.error()));
  kept_ = true;
  return {};
}

}  // namespace ov
