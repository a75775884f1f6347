#include "core/atomic_file.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"

namespace fs = std::filesystem;

namespace ov {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Result<> write_file_atomically(const fs::path& path, std::string_view bytes, std::optional<mode_t> wanted) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

  // Stores in the app data folder are the owner's alone (settings.json holds
  // password hashes), also where an older version left one open to others.
  // Any other file keeps the mode of the file it replaces.
  mode_t mode = 0644;
  struct stat old {};
  bool keep_mode = false;
  if (wanted) mode = *wanted, keep_mode = true;
  else if (in_app_data_dir(path)) mode = 0600;
  else if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777, keep_mode = true;

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(os_error(errno));
  // the umask would narrow the mode of the file being replaced
  if (keep_mode) static_cast<void>(::fchmod(fd, mode));
  if (int code = write_all(fd, bytes)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
  sync_folder(path.parent_path());
  return {};
}

Result<fs::path> keep_bad_copy(const fs::path& path) {
  fs::path copy = path;
  copy += ".bad-" + std::to_string(unix_time_secs());
  std::error_code ec;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ec.message());
  if (in_app_data_dir(copy)) fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                                              fs::perm_options::replace, ec);
  return copy;
}

void keep_if_unparseable(const fs::path& path, const std::function<bool(std::string_view)>& parses) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  auto old = read_whole_file(path);
  if (old && !parses(*old)) keep_bad_copy(path);
}

}  // namespace ov
