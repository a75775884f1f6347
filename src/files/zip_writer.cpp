#include "files/zip_writer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/text.hpp"
#include "core/zip_reader.hpp"
#include "files/local_tree.hpp"

namespace ov::files {

using platform::UniqueFd;

ZipWriter::ZipWriter(archive* writer, UniqueFd fd) : writer_(writer), fd_(std::move(fd)), time_(std::time(nullptr)) {}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : writer_(std::exchange(other.writer_, nullptr)),
      names_(std::move(other.names_)),
      fd_(std::move(other.fd_)),
      time_(other.time_) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  if (this != &other) {
    if (writer_) archive_write_free(writer_);
    writer_ = std::exchange(other.writer_, nullptr);
    names_ = std::move(other.names_);
    fd_ = std::move(other.fd_);
    time_ = other.time_;
  }
  return *this;
}

ZipWriter::~ZipWriter() {
  if (writer_) archive_write_free(writer_);
}

std::string ZipWriter::error() const {
  const char* text = archive_error_string(writer_);
  return text ? to_utf8_lossy(text) : "zip writer failed";
}

Result<ZipWriter> ZipWriter::open(UniqueFd fd) {
  // libarchive begins and ends a deflate stream for every entry; glibc would
  // hand the freed 256 KiB back to the kernel each time (a TLB shootdown on
  // every core the process ran on) and fault it in again for the next
  // entry, which made many small files five times slower than their bytes
  static std::once_flag keep_heap;
  std::call_once(keep_heap, [] { mallopt(M_TRIM_THRESHOLD, 16 << 20); });
  archive* writer = archive_write_new();
  if (!writer) return fail(os_error(ENOMEM));
  ZipWriter out(writer, std::move(fd));
  // the name conversion is fixed here, from the locale of this moment
  Utf8LocaleScope utf8;
  archive_write_set_format_zip(writer);
  // a zip is read from its end: no padding after the central directory
  archive_write_set_bytes_per_block(writer, 1 << 16);
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_set_options(writer, "zip:compression=deflate,zip:compression-level=6,zip:hdrcharset=UTF-8,zip:!zip64") <
          ARCHIVE_WARN ||
      archive_write_open_fd(writer, out.fd_.get()) != ARCHIVE_OK)
    return fail(out.error());
  return out;
}

namespace {

struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

std::unique_ptr<archive_entry, EntryFree> new_entry(const std::string& name, int64_t time, unsigned type) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), type);
  archive_entry_set_perm(entry.get(), type == AE_IFDIR ? 0755 : 0644);
  archive_entry_set_mtime(entry.get(), time, 0);
  return entry;
}

}  // namespace

Result<> ZipWriter::claim(const std::string& name) {
  if (!names_.insert(name).second) return fail("duplicate entry name: " + name);
  return {};
}

Result<> ZipWriter::add_folder(const std::string& name) {
  if (auto claimed = claim(name); !claimed) return claimed;
  Utf8LocaleScope utf8;
  auto entry = new_entry(name, time_, AE_IFDIR);
  if (archive_write_header(writer_, entry.get()) < ARCHIVE_WARN) return fail(error());
  return {};
}

Result<> ZipWriter::add_file(const std::string& name, int fd, uint64_t size, const std::string& shown) {
  constexpr std::string_view kCannotPack = "을(를) 담을 수 없어요: ";
  if (size > kPlainZipLimit) return fail(shown + std::string(kCannotPack), os_error(EFBIG));
  if (auto claimed = claim(name); !claimed) return claimed;
  Utf8LocaleScope utf8;
  auto entry = new_entry(name, time_, AE_IFREG);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  if (archive_write_header(writer_, entry.get()) < ARCHIVE_WARN) return fail(error());
  static thread_local std::vector<char> buffer(1 << 20);
  uint64_t written = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(shown + std::string(kCannotPack), os_error(errno));
    }
    // a file that grows while it is read goes in as large as it was
    size_t take = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), size - written));
    if (take > 0 && archive_write_data(writer_, buffer.data(), take) < 0) return fail(shown + std::string(kCannotPack), error());
    written += take;
    if (written == size) break;
  }
  if (archive_write_finish_entry(writer_) < ARCHIVE_WARN) return fail(shown + std::string(kCannotPack), error());
  return {};
}

Result<> ZipWriter::finish() {
  if (archive_write_close(writer_) != ARCHIVE_OK) return fail(error());
  if (::close(fd_.release()) != 0) return fail(os_error(errno));
  return {};
}

namespace {

// Whether `inner` is `outer` or lies below it, whole components compared.
bool at_or_below(std::string_view inner, std::string_view outer) {
  if (outer.empty()) return true;
  return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

struct ZipWalk {
  ZipWriter& writer;
  const LocalFolder& folder;
  ZipSkip skip;
  std::vector<std::string> way;  // the folders being walked, as resolved inside the server folder
};

Result<> walk_opened(ZipWalk& walk, UniqueFd fd, const struct stat& st, const std::string& inside,
                     const std::string& entry_name);

// One entry of an open folder; `inside` is its path in the server folder as
// the walk reached it.
Result<> walk_entry(ZipWalk& walk, int dir_fd, const std::string& name, const std::string& inside,
                    const std::string& entry_name) {
  struct stat st{};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};  // gone since the listing
  if (S_ISLNK(st.st_mode)) {
    auto target = walk.folder.existing(inside);
    if (!target) return {};  // leads outside, or nowhere
    for (const std::string& folder : walk.way)
      if (at_or_below(folder, target->inside)) return {};  // back onto its own way
    auto fd = walk.folder.open_item(*target, O_RDONLY);
    if (!fd || ::fstat(fd->get(), &st) != 0) return {};
    return walk_opened(walk, std::move(*fd), st, target->inside, entry_name);
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return {};
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0));
  if (fd < 0) {
    if (S_ISDIR(st.st_mode)) return fail(os_error(errno));
    return {};  // an unreadable file is left out
  }
  return walk_opened(walk, UniqueFd(fd), st, inside, entry_name);
}

Result<> walk_opened(ZipWalk& walk, UniqueFd fd, const struct stat& st, const std::string& inside,
                     const std::string& entry_name) {
  if (S_ISREG(st.st_mode)) {
    if (st.st_dev == walk.skip.dev && st.st_ino == walk.skip.ino) return {};
    std::string shown = (walk.folder.path() / inside).string();
    return walk.writer.add_file(entry_name, fd.get(), static_cast<uint64_t>(st.st_size), shown);
  }
  if (!S_ISDIR(st.st_mode)) return {};
  if (auto added = walk.writer.add_folder(entry_name + "/"); !added) return added;
  auto names = entry_names_at(fd.get());
  if (!names) return fail(os_error(names.error()));
  walk.way.push_back(inside);
  for (const std::string& child : *names) {
    std::string child_inside = inside.empty() ? child : inside + "/" + child;
    if (auto added = walk_entry(walk, fd.get(), child, child_inside, entry_name + "/" + to_utf8_lossy(child)); !added)
      return added;
  }
  walk.way.pop_back();
  return {};
}

}  // namespace

Result<> zip_add_item(ZipWriter& writer, const LocalFolder& folder, const LocalItem& item,
                      const std::string& entry_name, ZipSkip skip) {
  ZipWalk walk{writer, folder, skip, {}};
  auto fd = folder.open_item(item, O_RDONLY);
  if (!fd) return fail(os_error(fd.error()));
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0) return fail(os_error(errno));
  return walk_opened(walk, std::move(*fd), st, item.inside, entry_name);
}

}  // namespace ov::files
