/*
 * Opens a file by path, beneath a folder or as a store, then hands the descriptor to one loop,
 * read_whole_fd, that reads to the end. Failures travel up as text, made from an errno or from a
 * broken limit. The store reader turns a path with nothing at it into an empty optional, and the
 * UTF-8 reader drops the reason altogether.
 */
#include "core/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<std::string> read_whole_fd(int fd, std::uint64_t most) {
  std::string out;
  struct stat st {};
  // The size only saves reallocations: a file that reports 0 or grows meanwhile is still read to
  // its end. One already past `most` reserves nothing, as the loop will refuse it.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= most)
    out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(msg::failure_reason(errno));
    if (n == 0) return out;
    // `out` never exceeds `most`, so the subtraction cannot wrap, while a sum could with the
    // default limit. With `most` 100000 and 65536 bytes held, 34464 more fit and 34465 fail.
    if (static_cast<std::uint64_t>(n) > most - out.size()) return fail(std::string(kFileTooLarge));
    out.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> read_whole_file(const fs::path& path) {
  auto fd = platform::open_file_at(AT_FDCWD, path.c_str(), true);
  if (!fd) return fail(msg::failure_reason(fd.error()));
  return read_whole_fd(fd->get());
}

Result<std::string> read_file_beneath(const fs::path& folder, const fs::path& relative, std::uint64_t most) {
  platform::UniqueFd root{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!root) return fail(msg::failure_reason(errno));
  auto fd = platform::open_file_beneath(root.get(), relative.lexically_normal().generic_string());
  if (!fd) return fail(msg::failure_reason(fd.error()));
  return read_whole_fd(fd->get(), most);
}

Result<std::optional<std::string>> read_store_file(const fs::path& path, struct stat* status) {
  struct stat st {};
  auto fd = platform::open_file_at(AT_FDCWD, path.c_str(), true, &st);
  if (!fd) {
    // only nothing at all is a store not made yet: a link that leads
    // nowhere is there, and stays as it is
    struct stat named {};
    if (fd.error() == ENOENT && ::lstat(path.c_str(), &named) != 0 && errno == ENOENT) return std::nullopt;
    return fail(msg::failure_reason(fd.error()));
  }
  auto bytes = read_whole_fd(fd->get());
  if (!bytes) return fail(bytes.error());
  // stores are replaced by a rename, never cut in place: fewer bytes than
  // the file holds is a read that failed
  if (st.st_size > 0 && bytes->size() < static_cast<uint64_t>(st.st_size))
    return fail("short read (" + std::to_string(bytes->size()) + " of " + std::to_string(st.st_size) + " bytes)");
  // Set on success alone: after an error or an absent store the caller's struct is untouched.
  if (status) *status = st;
  return std::optional<std::string>(std::move(*bytes));
}

Result<std::optional<std::string>> read_store_file(const fs::path& path, std::string_view cannot_read,
                                                   struct stat* st) {
  auto read = read_store_file(path, st);
  if (!read) return fail(cannot_read, read.error());
  return read;
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace ov
