#include "backups/saved_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/atomic_file.hpp"
#include "core/beneath.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kCopyNotKept = "저장하기 전 파일을 남겨 두지 못했어요: ";

// Streams one open file into `target` through a temporary file beside it.
Result<> copy_into(int from, const fs::path& target) {
  fs::path temporary = target;
  temporary += ".saving-" + std::to_string(unix_time_millis()) + "-" + std::to_string(::getpid());
  int to = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) return fail(os_error(errno));
  char buffer[64 * 1024];
  int error = 0;
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    if ((error = write_all(to, std::string_view(buffer, static_cast<size_t>(n))))) break;
  }
  if (!error && ::fsync(to) != 0) error = errno;
  if (::close(to) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return fail(os_error(error));
  }
  return {};
}

}  // namespace

Result<> keep_copy_before_save(std::string_view server_id, const fs::path& server_folder, const fs::path& relative) {
  int root = ::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return fail(kCopyNotKept, os_error(errno));
  int from = open_beneath(root, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  int open_error = errno;
  ::close(root);
  if (from < 0) {
    if (open_error == ENOENT) return {};
    return fail(kCopyNotKept, os_error(open_error));
  }
  struct stat st {};
  if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(from);
    return {};
  }
  ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) & ~O_NONBLOCK);
  auto data = instance_data_dir(server_id);
  if (!data) {
    ::close(from);
    return fail(kCopyNotKept, data.error());
  }
  // open_beneath took `relative`: it names a place inside, without ".."
  fs::path target = *data / "saved" / relative.lexically_normal();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    ::close(from);
    return fail(kCopyNotKept, ec.message());
  }
  auto copied = copy_into(from, target);
  ::close(from);
  if (!copied) return fail(kCopyNotKept, copied.error());
  return {};
}

Result<> keep_copy_if_asked(std::string_view server_id, const fs::path& server_folder, const fs::path& relative) {
  if (!load_app_settings().autoBackupOnSave) return {};
  return keep_copy_before_save(server_id, server_folder, relative);
}

}  // namespace ov
