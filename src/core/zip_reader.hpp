#pragma once
// The libarchive reader of zip archives, shared by the .cpp files that walk
// an archive: opening it, its error text, entry names in UTF-8 and the
// locale the names need. Other headers keep libarchive out.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "core/result.hpp"

namespace ov {

// Past this many entries the central directory is not read record by
// record: the reader names entries as it does itself, and the sizes the
// records declare stay unknown. No caller unpacks an archive that large.
inline constexpr uint64_t kMostReadEntries = 1'000'000;

// What an archive's central directory records.
struct ZipRecorded {
  uint64_t entries = 0;
  // The unpacked sizes its records declare, added up (stopping at the
  // largest value): what a reader that trusts the local headers would not
  // see when the two disagree. None past kMostReadEntries.
  std::optional<uint64_t> declared_bytes;
};

// Frees the reader and closes the file it reads, when it owns one.
struct ZipReaderFree {
  int fd = -1;
  void operator()(archive* reader) const;
};

// The seekable zip reader, which works from the central directory (the only
// place that records an entry's Unix mode), together with that directory's
// names. The reader itself gives a name recomposed to NFC (so two names
// differing only in Unicode form read as one) and with "\" turned into "/";
// `next` puts back the bytes the entry carries instead, reading "\" as a
// separator only in entries made on MS-DOS or Windows.
class ZipReader {
 public:
  ZipReader() = default;
  // A reader made by hand: `next` names entries as the reader does.
  explicit ZipReader(archive* reader, int owned_fd = -1) : reader_(reader, ZipReaderFree{owned_fd}) {}

  archive* get() const { return reader_.get(); }
  explicit operator bool() const { return reader_ != nullptr; }

  // archive_read_next_header, the entry renamed as its directory record
  // names it; ARCHIVE_FATAL, with the reader's error set, when the entries
  // the reader meets are not the ones the directory records.
  int next(archive_entry** entry);

  // The central directory as it was read for the names, or why it could not
  // be read.
  const Result<ZipRecorded>& recorded() const { return recorded_; }

 private:
  friend Result<ZipReader> open_zip_reader_fd(int fd, bool owned);
  std::unique_ptr<archive, ZipReaderFree> reader_;
  std::vector<std::pair<std::string, bool>> names_;  // in the reader's order; true: UTF-8 by its flag
  size_t at_ = 0;
  bool named_ = false;
  Result<ZipRecorded> recorded_;
};

// The reader's error text, or "unreadable zip archive" when it gives none.
std::string zip_reader_error(archive* reader);

// Only a regular file is opened, never waited on (a FIFO named x.zip fails
// at once with the system's text); other failures give the reader's text.
Result<ZipReader> open_zip_reader(const std::filesystem::path& file);
// The same over an open descriptor, read from its start; `owned`: closed
// with the reader.
Result<ZipReader> open_zip_reader_fd(int fd, bool owned);

// The entry's name as `next` put it (the stored bytes, never converted); ""
// when it has none.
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
