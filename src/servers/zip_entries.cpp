#include "servers/zip_entries.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <locale.h>

#include <memory>

#include "core/text.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

std::string reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? to_utf8_lossy(text) : "unreadable zip archive";
}

// Names come out in the thread's locale; a UTF-8 one keeps Korean names.
class Utf8Locale {
 public:
  Utf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8Locale() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
};

std::string entry_name(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = archive_entry_pathname(entry)) return to_utf8_lossy(raw);
  return {};
}

}  // namespace

Result<> walk_zip(const fs::path& file,
                  const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit) {
  Utf8Locale utf8;
  Reader reader(archive_read_new());
  if (!reader) return fail("out of memory");
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) < ARCHIVE_WARN)
    return fail(reader_error(reader.get()));
  archive* raw = reader.get();
  ZipDataReader read_data = [raw](const std::function<Result<>(std::string_view)>& sink) -> Result<> {
    char buffer[64 * 1024];
    for (;;) {
      la_ssize_t n = archive_read_data(raw, buffer, sizeof buffer);
      if (n == 0) return {};
      if (n < 0) return fail(reader_error(raw));
      if (auto sent = sink(std::string_view(buffer, static_cast<size_t>(n))); !sent) return sent;
    }
  };
  archive_entry* entry = nullptr;
  uint64_t position = 0;
  for (;;) {
    int status = archive_read_next_header(raw, &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(reader_error(raw));
    ZipEntryInfo info;
    info.name = entry_name(entry);
    info.position = ++position;
    mode_t type = archive_entry_filetype(entry);
    info.is_link = type == AE_IFLNK;
    info.permissions = static_cast<unsigned>(archive_entry_perm(entry)) & 0777;
    info.is_dir = type == AE_IFDIR || info.name.ends_with('/') || info.name.ends_with('\\');
    if (auto visited = visit(info, read_data); !visited) return visited;
  }
}

Result<std::map<std::string, std::string>> read_zip_entries(const fs::path& file,
                                                            const std::set<std::string>& names) {
  std::map<std::string, std::string> found;
  auto walked = walk_zip(file, [&](const ZipEntryInfo& info, const ZipDataReader& read) -> Result<> {
    if (info.is_dir || info.is_link || !names.contains(info.name) || found.contains(info.name)) return {};
    std::string bytes;
    // an entry that cannot be read counts as absent
    if (read([&](std::string_view chunk) -> Result<> {
          if (bytes.size() + chunk.size() > 16 * 1024 * 1024) return fail("entry too large");
          bytes.append(chunk);
          return {};
        }))
      found.emplace(info.name, std::move(bytes));
    return {};
  });
  if (!walked) return fail(walked.error());
  return found;
}

}  // namespace ov
