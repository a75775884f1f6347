#include "core/zip_reader.hpp"

#include "core/text.hpp"

namespace ov {

std::string zip_reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? to_utf8_lossy(text) : "unreadable zip archive";
}

Result<ZipReader> open_zip_reader(const std::filesystem::path& file) {
  ZipReader reader(archive_read_new());
  if (!reader) return fail("out of memory");
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) < ARCHIVE_WARN)
    return fail(zip_reader_error(reader.get()));
  return reader;
}

std::string zip_entry_name(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = archive_entry_pathname(entry)) return to_utf8_lossy(raw);
  return {};
}

}  // namespace ov
