#include "core/zip_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/text.hpp"
#include "platform/open_beneath.hpp"

namespace ov {

std::string zip_reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? to_utf8_lossy(text) : "unreadable zip archive";
}

void ZipReaderFree::operator()(archive* reader) const {
  archive_read_free(reader);
  if (fd >= 0) ::close(fd);
}

Result<ZipReader> open_zip_reader(const std::filesystem::path& file) {
  auto fd = platform::open_file_at(AT_FDCWD, file.c_str(), true);
  if (!fd) return fail(os_error(fd.error()));
  int own = fd->get();
  ZipReader reader(archive_read_new(), ZipReaderFree{fd->release()});
  if (!reader) {
    ::close(own);
    return fail("out of memory");
  }
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), own, 64 * 1024) < ARCHIVE_WARN) return fail(zip_reader_error(reader.get()));
  return reader;
}

std::string zip_entry_name(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = archive_entry_pathname(entry)) return to_utf8_lossy(raw);
  return {};
}

}  // namespace ov
