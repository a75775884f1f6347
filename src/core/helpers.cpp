#include "core/helpers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/whole_moves.hpp"
#include "core/zip_reader.hpp"
#include "platform/boot_clock.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {

fs::path strip_verbatim_prefix(fs::path path) {
  // The prefix and "UNC\" are ASCII, so comparing bytes is comparing characters.
  std::string text = path_text(path);
  std::string_view view(text);
  bool verbatim = view.starts_with(R"(\\?\)");
  bool unc = view.size() >= 8 && view.substr(4, 4) == R"(UNC\)";
  if (verbatim && !unc) return fs::path(std::string(view.substr(4)));
  return path;
}

std::string folder_slug(std::string_view name) {
  std::string trimmed = trim(name);
  std::string slug;
  for (size_t i = 0; i < trimmed.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(trimmed, i, length);
    i += length;
    if (c >= U'0' && c <= U'9') {
      slug += static_cast<char>(c);
    } else if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
      slug += static_cast<char>(c | 0x20);
    } else if (!slug.empty() && slug.back() != '_') {
      slug += '_';
    }
  }
  while (!slug.empty() && slug.back() == '_') slug.pop_back();
  if (slug.empty()) return "server";
  bool has_letter = std::any_of(slug.begin(), slug.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return has_letter ? slug : "server_" + slug;
}

std::uint64_t unix_time_secs(std::chrono::system_clock::time_point at) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t unix_time_secs() { return unix_time_secs(std::chrono::system_clock::now()); }

namespace {
// Both clocks as the process found them when it started, whole: a start
// cut to seconds would leave the reading up to a second behind the wall.
struct ClocksAtStart {
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
  std::chrono::nanoseconds since_boot = platform::time_since_boot();
};
const ClocksAtStart clocks_at_start;
}  // namespace

std::uint64_t unix_time_secs_vouched() {
  auto now = std::chrono::system_clock::now();
  auto ran = std::max(platform::time_since_boot() - clocks_at_start.since_boot, std::chrono::nanoseconds(0));
  auto steady_wall = clocks_at_start.wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(ran);
  return unix_time_secs(std::min(now, steady_wall));
}

std::uint64_t file_modified_secs(const std::filesystem::path& path) {
  std::error_code ec;
  auto changed = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  return unix_time_secs(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(changed)));
}

std::uint64_t unix_time_millis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string free_stamped_id(std::string_view prefix, std::uint64_t stamp,
                            const std::function<bool(const std::string&)>& taken) {
  std::string id = std::string(prefix) + std::to_string(stamp);
  while (taken(id)) id = std::string(prefix) + std::to_string(++stamp);
  return id;
}

Result<> move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) {
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail(msg::failure_reason(ec.value()));
  }
  fs::rename(from, to, ec);
  if (!ec) return {};
  // Typically another file system: a copy made whole beside the target takes
  // its name, then the source goes. Only a plain file is copied: a link's
  // copy would be what it leads to.
  struct stat st {};
  auto source = platform::open_file_at(AT_FDCWD, from.c_str(), false, &st);
  if (!source) return fail(msg::failure_reason(ec.value()));
  fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(msg::failure_reason(errno));
  WholePlace place{folder, "", dir.get(), to.filename().native()};
  if (auto put = put_file_whole(source->get(), place, st.st_mode & 07777, true); !put) return fail(put.error().reason);
  fs::remove(from, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return {};
}

bool same_file_bytes(int a, int b) {
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
      sa.st_size != sb.st_size)
    return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  std::vector<char> left(1 << 16), right(1 << 16);
  for (off_t at = 0;;) {
    ssize_t n = ::pread(a, left.data(), left.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    ssize_t got = 0;
    while (got < n) {
      ssize_t m = ::pread(b, right.data() + got, static_cast<size_t>(n - got), at + got);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      got += m;
    }
    if (n == 0) {
      char extra;
      return ::pread(b, &extra, 1, at) == 0;
    }
    if (std::memcmp(left.data(), right.data(), static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
}

namespace {

// Whether two plain files (no link followed) hold the same bytes: a copy a
// move had put in place before it was cut short, its source still there.
bool same_bytes(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  auto fa = platform::open_file_at(AT_FDCWD, a.c_str(), false, &sa);
  auto fb = platform::open_file_at(AT_FDCWD, b.c_str(), false, &sb);
  if (!fa || !fb) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return false;  // one file under two names
  return same_file_bytes(fa->get(), fb->get());
}

}  // namespace

Result<> move_dir(const fs::path& from, const fs::path& to, MoveConflict conflict) {
  bool keep = conflict == MoveConflict::KeepBoth;
  std::error_code ec;
  if (!fs::exists(to, ec)) {
    fs::rename(from, to, ec);
    if (!ec) return {};
  }
  if (keep && fs::exists(to, ec) && !fs::is_directory(to, ec)) return {};
  fs::create_directories(to, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  fs::directory_iterator it(from, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // symlink_status: a link to a folder is moved as a link, never entered.
    fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec) return fail(msg::failure_reason(entry_ec.value()));
    fs::path target = to / it->path().filename();
    if (fs::is_directory(status)) {
      if (auto moved = move_dir(it->path(), target, conflict); !moved) return moved;
    } else if (!fs::exists(target, entry_ec)) {
      if (auto moved = move_file(it->path(), target); !moved) return moved;
    } else if (!keep || same_bytes(it->path(), target)) {
      fs::remove(it->path(), entry_ec);  // the target's copy wins; a leftover goes with the folder
    }
  }
  if (ec) return fail(msg::failure_reason(ec.value()));  // a failed step of the listing
  if (keep) {
    fs::remove(from, ec);  // only once empty: what stayed keeps its folder
    return {};
  }
  ec = platform::remove_tree(from);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return {};
}

namespace {

// "+12" and "12" read as 12; anything else, or a value past u32, reads as 0.
std::uint32_t version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> version_parts(std::string_view text) {
  std::vector<std::uint32_t> parts;
  for (;;) {
    size_t dot = text.find('.');
    parts.push_back(version_part(text.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  return version_parts(a) <=> version_parts(b);
}

bool is_not_found_error(std::string_view error) {
  // Only ASCII letters lower-case into the ASCII needles, so ASCII folding
  // answers as full Unicode lower-casing would.
  std::string lower = ascii_lower(error);
  for (std::string_view needle : {"no such file", "not found", "404"})
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

namespace {

struct EscapeSequence {
  size_t end;  // one past its last byte
  bool csi;    // ESC '[' ...
};

// The sequence that starts with the ESC at `at`. ESC never occurs inside a
// multi-byte UTF-8 sequence, so a byte walk is safe.
EscapeSequence escape_at(std::string_view line, size_t at) {
  const size_t n = line.size();
  auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
  size_t i = at + 1;
  if (i == n) return {n, false};
  if (line[i] == '[') {
    ++i;
    while (i < n && (byte(i) < '@' || byte(i) > '~')) ++i;
    return {std::min(i + 1, n), true};
  }
  if (std::string_view("]PX^_").find(line[i]) != std::string_view::npos) {
    // a string, ended by BEL or ST (ESC '\'); another ESC ends it as a terminal would
    for (++i; i < n; ++i) {
      if (line[i] == '\a') return {i + 1, false};
      if (line[i] == '\x1b') return {i + 1 < n && line[i + 1] == '\\' ? i + 2 : i, false};
    }
    return {n, false};
  }
  // intermediate bytes, then one final byte: ESC '(' 'B', ESC '7', ESC 'M'
  while (i < n && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
  if (i < n && byte(i) >= 0x30 && byte(i) <= 0x7E) return {i + 1, false};
  return {i, false};  // before a control or non-ASCII character: that character stays
}

std::string strip_escapes(std::string_view line, bool keep_csi) {
  if (line.find('\x1b') == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    size_t plain = std::min(line.find('\x1b', i), line.size());
    out.append(line, i, plain - i);
    if (plain == line.size()) break;
    EscapeSequence sequence = escape_at(line, plain);
    if (keep_csi && sequence.csi) out.append(line, plain, sequence.end - plain);
    i = sequence.end;
  }
  return out;
}

}  // namespace

std::string strip_ansi(std::string_view line) { return strip_escapes(line, false); }

std::string strip_ansi_but_csi(std::string_view line) { return strip_escapes(line, true); }

std::optional<fs::path> existing_file(const std::optional<fs::path>& path) {
  std::error_code ec;
  if (path && fs::is_regular_file(*path, ec)) return path;
  return std::nullopt;
}

// ---- zip archives ----

namespace {

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes / 1048576); }

std::string too_many_entries(std::uint64_t count, std::uint64_t max_entries) {
  return "압축 파일 안에 항목이 너무 많아요(" + std::to_string(count) + "개). " + std::to_string(max_entries) +
         "개까지만 풀어요.";
}

}  // namespace

Result<ZipArchive> ZipArchive::open(const fs::path& file) {
  auto reader = open_zip_reader(file);
  if (!reader) return fail(reader.error());
  const Result<ZipRecorded>& recorded = reader->recorded();
  if (!recorded) return fail(recorded.error());
  return ZipArchive(file, recorded->entries, recorded->declared_bytes);
}

std::string zip_budget_refusal(std::uint64_t total, std::uint64_t max_bytes) {
  return "압축을 풀면 " + mebibytes(total) + "MB가 넘어요. " + mebibytes(max_bytes) + "MB까지만 풀어요.";
}

Result<> check_zip_limits(const ZipArchive& zip, std::uint64_t max_bytes,
                          std::uint64_t max_entries) {
  if (zip.entry_count() > max_entries) return fail(too_many_entries(zip.entry_count(), max_entries));
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(zip.path());
  if (!reader) return fail(reader.error());
  // Entries made on systems without Unix modes get a plain file or folder
  // mode from the reader, so they never read as links.
  constexpr unsigned kLinkBits = 0120000;
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = reader->next(&entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return fail(zip_reader_error(reader->get()));
    if ((archive_entry_mode(entry) & kLinkBits) == kLinkBits)
      return fail("압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: " + zip_entry_name(entry));
    std::int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(declared, 0));
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    if (total > max_bytes) return fail(zip_budget_refusal(total, max_bytes));
  }
  if (max_bytes == kNoSizeLimit) return {};
  // the central directory may declare more than the local headers say
  auto declared = zip.declared_bytes();
  if (!declared) return fail(too_many_entries(zip.entry_count(), kMostReadEntries));
  if (*declared > max_bytes) return fail(zip_budget_refusal(*declared, max_bytes));
  return {};
}

}  // namespace ov
