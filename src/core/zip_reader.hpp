#pragma once
// The libarchive reader of zip archives, shared by the .cpp files that walk
// an archive: opening it, its error text, entry names in UTF-8 and the
// locale the names need. Other headers keep libarchive out.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "core/text.hpp"

namespace ov {

// Frees the reader and closes the file it reads, when it owns one.
struct ZipReaderFree {
  int fd = -1;
  void operator()(archive* reader) const;
};
using ZipReader = std::unique_ptr<archive, ZipReaderFree>;

// The reader's error text, or "unreadable zip archive" when it gives none.
std::string zip_reader_error(archive* reader);

// The seekable zip reader works from the central directory, which is the
// only place that records an entry's Unix mode. Only a regular file is
// opened, never waited on (a FIFO named x.zip fails at once with the
// system's text); other failures give the reader's text.
Result<ZipReader> open_zip_reader(const std::filesystem::path& file);

// The entry's stored name as UTF-8 (invalid bytes become U+FFFD); "" when
// it has none.
std::string zip_entry_name(archive_entry* entry);

// libarchive hands names out in the calling thread's locale; under the C
// locale a Korean name would be lost, so a walk runs inside this scope.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() : utf8_(utf8_ctype_locale()) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8LocaleScope() {
    if (utf8_) uselocale(previous_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
};

}  // namespace ov
