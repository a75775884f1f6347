#include "backups/saved_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kCopyNotKept = "저장하기 전 파일을 남겨 두지 못했어요: ";

// Streams one open file into `target` through a temporary file beside it.
Result<> copy_into(int from, const fs::path& target) {
  fs::path temporary = store_temporary_path(target);
  int to = create_held_file(temporary, 0600);
  if (to < 0) return fail(msg::failure_reason(errno));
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
  // renamed while still held, as the stores' own writes are
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) ::unlink(temporary.c_str());
  if (::close(to) != 0 && !error) error = errno;
  if (error) return fail(msg::failure_reason(error));
  return {};
}

}  // namespace

Result<> keep_copy_before_save(std::string_view server_id, const fs::path& server_folder, const fs::path& relative) {
  platform::UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(kCopyNotKept, msg::failure_reason(errno));
  auto from = platform::open_file_beneath(root.get(), relative.generic_string());
  if (!from) {
    // nothing there yet, or nothing a copy could be made of
    if (from.error() == ENOENT || platform::not_a_file(from.error())) return {};
    return fail(kCopyNotKept, msg::failure_reason(from.error()));
  }
  auto data = instance_data_dir(server_id);
  if (!data) return fail(kCopyNotKept, data.error());
  // the open took `relative` beneath the folder: it names a place inside, without ".."
  fs::path target = *data / "saved" / relative.lexically_normal();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fail(kCopyNotKept, msg::failure_reason(ec.value()));
  if (auto copied = copy_into(from->get(), target); !copied) return fail(kCopyNotKept, copied.error());
  return {};
}

Result<> keep_copy_if_asked(std::string_view server_id, const fs::path& server_folder, const fs::path& relative) {
  // unread settings leave unknown whether a copy is wanted: no save then
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  if (!settings->autoBackupOnSave) return {};
  return keep_copy_before_save(server_id, server_folder, relative);
}

}  // namespace ov
