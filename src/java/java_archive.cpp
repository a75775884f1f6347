/*
 * Unpacks a gzip-compressed tar into an existing folder, keeping whatever it writes below that
 * folder. Each entry name is first reduced to plain folder parts, and those are then opened one at
 * a time from a descriptor of the root, so no path from the archive reaches the system as a whole.
 * Folders and files are written as the archive is read, which is a single forward pass. Links are
 * only collected on the way and made after the last entry.
 */
#include "java/java_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "core/messages.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using Parts = std::vector<std::string>;

struct TarFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Owns one descriptor, with -1 for none. Declaring the moves removes copying, so two owners cannot
// close the same number.
class ArchiveFd {
 public:
  explicit ArchiveFd(int fd = -1) : fd_(fd) {}
  ArchiveFd(ArchiveFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ArchiveFd& operator=(ArchiveFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~ArchiveFd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The entry name as folder parts below the root; none when it is absolute
// or its ".." parts would leave the root.
std::optional<Parts> enclosed_parts(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  // The parts work as a stack: "jdk/./bin/../lib" gives jdk, then jdk and bin, drops bin at "..",
  // and ends as jdk and lib.
  Parts parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Names such as "./" or "a/.." come down to the root itself and leave nothing to create. A
  // result therefore has at least one part, which callers rely on when they take back() or size()
  // - 1.
  if (parts.empty()) return std::nullopt;
  return parts;
}

// Opens (creating when `create`) each folder of `parts` below the root, never
// through a link.
Result<ArchiveFd> open_folder(int root, const Parts& parts, size_t count, bool create) {
  // Works on a duplicate, so the caller's root stays open when `current` moves on. With a `count`
  // of 0 the duplicate itself is the answer.
  ArchiveFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current.ok()) return fail(msg::failure_reason(errno));
  for (size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    ArchiveFd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok() && errno == ENOENT && create) {
      // EEXIST is no failure here: the open below decides whether what stands there is a real
      // folder.
      if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) return fail(msg::failure_reason(errno));
      next = ArchiveFd(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!next.ok()) return fail(msg::failure_reason(errno));
    current = std::move(next);
  }
  return current;
}

Result<> write_entry_file(archive* reader, int root, const Parts& parts, mode_t mode) {
  auto parent = open_folder(root, parts, parts.size() - 1, true);
  if (!parent) return fail(parent.error());
  const char* name = parts.back().c_str();
  // Starts as 0600 and gets its final bits after the data, through fchmod, which the umask does
  // not alter. O_NOFOLLOW refuses a link standing at the file's own name.
  ArchiveFd out(::openat(parent->get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return fail(msg::failure_reason(errno));
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      const char* why = archive_error_string(reader);
      return fail(why ? why : "unreadable archive");
    }
    const char* data = static_cast<const char*>(block);
    // sparse entries hand over their offset; holes read as zeros
    if (::lseek(out.get(), offset, SEEK_SET) < 0) return fail(msg::failure_reason(errno));
    // A write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    while (size > 0) {
      ssize_t n = ::write(out.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(msg::failure_reason(errno));
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  // the archive's permission bits, without set-id or sticky bits
  if (::fchmod(out.get(), mode & 0777) != 0) return fail(msg::failure_reason(errno));
  // Released first, so the destructor does not close the number a second time, and closed by hand
  // because close can still report a failed write.
  if (::close(out.release()) != 0) return fail(msg::failure_reason(errno));
  return {};
}

// `target` is the archive's raw text. A hard link's target is read from the archive root, a
// symbolic link's from the folder the link is in.
struct LaterLink {
  Parts at;
  std::string target;
  bool hard = false;
};

bool is_plain_folder(int root, const Parts& parts) {
  auto opened = open_folder(root, parts, parts.size(), false);
  return opened.has_value();
}

// A symbolic link is made when its target, walked from the link's folder,
// stays below the root and passes only through real folders (no link), so
// what it reaches is what the walk saw.
void make_symlink(int root, const LaterLink& link) {
  if (link.target.empty() || link.target.front() == '/') return;
  // For a link at jdk/lib/x with target "../legal/a", the walk starts as jdk, lib, goes back to
  // jdk, then checks jdk/legal as a folder. The last part, a, is not checked, so the link may
  // point to something that does not exist.
  Parts walk(link.at.begin(), link.at.end() - 1);
  std::string_view target = link.target;
  size_t start = 0;
  while (start <= target.size()) {
    size_t slash = target.find('/', start);
    bool last = slash == std::string_view::npos;
    std::string_view part = target.substr(start, last ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (walk.empty()) return;
      walk.pop_back();
    } else if (!part.empty() && part != ".") {
      walk.emplace_back(part);
      if (!last && !is_plain_folder(root, walk)) return;
    }
    if (last) break;
    start = slash + 1;
  }
  auto parent = open_folder(root, link.at, link.at.size() - 1, true);
  if (!parent) return;
  (void)::symlinkat(link.target.c_str(), parent->get(), link.at.back().c_str());
}

// A hard link to a file of the archive already written.
void make_hardlink(int root, const LaterLink& link) {
  auto source = enclosed_parts(link.target);
  if (!source) return;
  // The source's folder is not created when absent, unlike the link's own: without it there is no
  // file to link to.
  auto from = open_folder(root, *source, source->size() - 1, false);
  auto to = open_folder(root, link.at, link.at.size() - 1, true);
  if (!from || !to) return;
  struct stat info {};
  if (::fstatat(from->get(), source->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return;
  (void)::linkat(from->get(), source->back().c_str(), to->get(), link.at.back().c_str(), 0);
}

}  // namespace

// `into` must already exist. The first failure ends the work and leaves what was unpacked so far
// in place, so clearing it is up to the caller.
Result<> extract_java_archive(const fs::path& file, const fs::path& into) {
  ArchiveFd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.ok()) return fail(msg::failure_reason(errno));
  ArchiveFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return fail(msg::failure_reason(errno));

  // Declared after `in`, so the reader is freed before the descriptor it reads from is closed.
  std::unique_ptr<archive, TarFree> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  auto reader_error = [&] {
    const char* why = archive_error_string(reader.get());
    return std::string(why ? why : "unreadable archive");
  };
  if (archive_read_open_fd(reader.get(), in.get(), 256 * 1024) != ARCHIVE_OK)
    return fail("Java 압축 파일을 열 수 없어요: ", reader_error());

  uint64_t entries = 0, unpacked = 0;
  std::vector<LaterLink> links;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      // Data that is no tar may show itself only at the first header, so a failure there is still
      // worded as an archive that cannot be opened.
      if (entries == 0) return fail("Java 압축 파일을 열 수 없어요: ", reader_error());
      return fail(reader_error());
    }
    if (++entries > kJavaArchiveMaxEntries)
      return fail("압축 파일 안에 항목이 너무 많아요(" + std::to_string(entries) + "개). " +
                  std::to_string(kJavaArchiveMaxEntries) + "개까지만 풀어요.");
    la_int64_t size = archive_entry_size(entry);
    // The sum stops at the top instead of wrapping: with room for 5 more and a size of 10 it
    // becomes UINT64_MAX. The declared size counts before the entry's data is written.
    if (size > 0) unpacked = UINT64_MAX - unpacked < uint64_t(size) ? UINT64_MAX : unpacked + uint64_t(size);
    if (unpacked > kJavaArchiveMaxBytes) return fail("Java 압축 해제 크기가 허용 범위를 넘었어요.");

    const char* raw = archive_entry_pathname(entry);
    auto parts = enclosed_parts(raw ? raw : "");
    if (!parts) continue;
    // Tested ahead of the type, since a hard link entry can also carry the type of a regular file
    // and would then be written as one.
    if (const char* hard = archive_entry_hardlink(entry)) {
      links.push_back({*parts, hard, true});
      continue;
    }
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        if (auto made = open_folder(root.get(), *parts, parts->size(), true); !made) return fail(made.error());
        break;
      case AE_IFREG:
        if (auto written = write_entry_file(reader.get(), root.get(), *parts, archive_entry_perm(entry)); !written)
          return fail(written.error());
        break;
      case AE_IFLNK:
        if (const char* target = archive_entry_symlink(entry)) links.push_back({*parts, target, false});
        break;
      default:
        break;  // devices and pipes have no place in a runtime
    }
  }
  // Links last: a link never stands in a path that a later entry writes through.
  for (const LaterLink& link : links)
    if (link.hard) make_hardlink(root.get(), link);
  // Symbolic links come after the hard ones, so no hard link is made while the archive's symbolic
  // links are in place. A link that is turned down is skipped without an error.
  for (const LaterLink& link : links)
    if (!link.hard) make_symlink(root.get(), link);
  return {};
}

}  // namespace ov
