/*
 * Opens zips with libarchive and gives their entries the names stored in the central directory.
 * open_zip_reader_fd walks that directory first, keeps its names in order of local header offset,
 * then rewinds the descriptor and hands it to libarchive. From there ZipReader::next moves through
 * libarchive's entries and the kept names in step, so headers have to be fetched through it alone.
 * A directory that cannot be read does not by itself fail the opening: the reason stays in
 * `recorded` and libarchive's own names are used.
 */
#include "core/zip_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/zip_directory.hpp"
#include "platform/open_beneath.hpp"

namespace ov {
namespace {

// A central directory up to this size is read in one piece.
constexpr uint64_t kDirectoryInOnePiece = 64ull << 20;

// When ICU cannot normalize, the text comes back unchanged, and the comparison in same_name falls
// back to plain bytes.
std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normal =
      form->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                      status);
  std::string out;
  if (U_FAILURE(status)) return std::string(text);
  return normal.toUTF8String(out);
}

std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Whether the reader's name can be the stored one: equal once backslashes
// and Unicode forms are set aside.
bool same_name(std::string_view read, std::string_view stored) {
  std::string a = slashes(std::string(read)), b = slashes(std::string(stored));
  if (a == b) return true;
  return is_valid_utf8(a) && is_valid_utf8(b) && nfc(a) == nfc(b);
}

// The two parts can differ: past kMostReadEntries `recorded` holds a count while `names` is none.
// After a failed walk there are no names either, even if some records were read.
struct StoredDirectory {
  Result<ZipRecorded> recorded;
  // in the order the reader visits entries: by the offset of their local
  // headers, the first record of a shared offset alone; true: UTF-8 by its
  // flag
  std::optional<std::vector<std::pair<std::string, bool>>> names;
};

// The central directory, walked once for the stored names and the sizes.
StoredDirectory read_stored_directory(int fd) {
  StoredDirectory out{fail("zip central directory end not found"), std::nullopt};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return out;
  ZipBytesAt from_file = zip_bytes_of(fd);
  auto directory = find_zip_directory(from_file, static_cast<uint64_t>(st.st_size));
  if (!directory) {
    out.recorded = fail(directory.error());
    return out;
  }
  // Has to come before the reserve below, whose size is taken from the archive's own count.
  if (directory->entries > kMostReadEntries) {
    out.recorded = ZipRecorded{directory->entries, std::nullopt};
    return out;
  }
  std::string whole;
  ZipBytesAt read = from_file;
  // If the directory is larger, or this read fails, `read` stays the file reader and each record
  // costs its own preads.
  if (directory->size <= kDirectoryInOnePiece && from_file(directory->start, directory->size, whole)) {
    uint64_t start = directory->start;
    read = [&whole, start](uint64_t offset, size_t length, std::string& out) {
      // The order of the tests keeps the subtractions from wrapping. With `start` 100 and 50 bytes
      // held, a read of 20 at 140 finds only 10 left and is refused.
      if (offset < start || offset - start > whole.size() || whole.size() - (offset - start) < length) return false;
      out.assign(whole, offset - start, length);
      return true;
    };
  }
  std::vector<std::pair<uint64_t, std::pair<std::string, bool>>> entries;
  entries.reserve(directory->entries);
  uint64_t declared = 0;
  auto walked = for_each_stored_entry(read, *directory, [&](ZipStoredEntry&& entry) -> Result<> {
    // Stops at the largest value, since a wrapped sum would make a huge archive look small.
    declared = entry.size > UINT64_MAX - declared ? UINT64_MAX : declared + entry.size;
    std::string name = made_on_dos(entry) ? slashes(std::move(entry.name)) : std::move(entry.name);
    entries.push_back({entry.header_at, {std::move(name), (entry.flags & 0x0800) != 0}});
    return {};
  });
  if (!walked) {
    out.recorded = fail(walked.error());
    return out;
  }
  out.recorded = ZipRecorded{directory->entries, declared};
  // The sort must be stable: among records sharing an offset, the first in the directory stays
  // first and is the one kept below. Offsets 80, 0, 80, 200 become 0, 80, 80, 200 and give three
  // names.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, bool>> names;
  names.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || entries[i].first != entries[i - 1].first) names.push_back(std::move(entries[i].second));
  out.names = std::move(names);
  return out;
}

}  // namespace

std::string zip_reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? to_utf8_lossy(text) : "unreadable zip archive";
}

void ZipReaderFree::operator()(archive* reader) const {
  // The reader goes first, as it works on the descriptor; libarchive does not close one given to
  // archive_read_open_fd.
  archive_read_free(reader);
  if (fd >= 0) ::close(fd);
}

int ZipReader::next(archive_entry** entry) {
  int status = archive_read_next_header(get(), entry);
  // A warning still delivers an entry, while worse statuses do not. ARCHIVE_EOF is positive, so it
  // needs its own test.
  if (!named_ || status < ARCHIVE_WARN || status == ARCHIVE_EOF) return status;
  const char* read = archive_entry_pathname(*entry);
  // One entry too many or too few would shift every later name onto the wrong entry, so a mismatch
  // ends the walk. `at_` advances only after a match.
  if (at_ >= names_.size() || !same_name(read ? read : "", names_[at_].first)) {
    archive_set_error(get(), EINVAL, "zip entries do not match its central directory");
    return ARCHIVE_FATAL;
  }
  const std::string& stored = names_[at_++].first;
  // a name holding a NUL is cut there either way
  archive_entry_copy_pathname(*entry, stored.c_str());
  return status;
}

Result<ZipReader> open_zip_reader_fd(int fd, bool owned) {
  ZipReader reader(archive_read_new(), owned ? fd : -1);
  if (!reader) {
    // A unique_ptr does not call its deleter on null, so an owned descriptor is closed by hand
    // here; on the later returns the reader closes it.
    if (owned) ::close(fd);
    return fail("out of memory");
  }
  StoredDirectory stored = read_stored_directory(fd);
  reader.recorded_ = std::move(stored.recorded);
  if (stored.names) {
    reader.names_ = std::move(*stored.names);
    reader.named_ = true;
  }
  // The directory was read with pread, which does not move the position, but the caller may have
  // left it anywhere.
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(msg::failure_reason(errno));
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), fd, 64 * 1024) < ARCHIVE_WARN) return fail(zip_reader_error(reader.get()));
  return reader;
}

Result<ZipReader> open_zip_reader(const std::filesystem::path& file) {
  auto fd = platform::open_file_at(AT_FDCWD, file.c_str(), true);
  if (!fd) return fail(msg::failure_reason(fd.error()));
  // release gives the descriptor up to the reader, so that it is closed once.
  return open_zip_reader_fd(fd->release(), true);
}

std::string zip_entry_name(archive_entry* entry) {
  if (const char* raw = archive_entry_pathname(entry)) return raw;
  return {};
}

}  // namespace ov
