#include "console/log_entries.hpp"
#include "core/result.hpp"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <locale>
#include <memory>

#include "app/app.hpp"
#include "console/console_log.hpp"
#include "core/text.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::console {
namespace {

constexpr std::string_view kBadName = "로그 파일 이름이 형식이 맞지 않아요.";
constexpr std::string_view kNotFound = "로그 파일을 찾을 수 없어요.";
constexpr std::string_view kReadFailed = "로그를 읽는 중 문제가 생겼어요: ";

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// logs/<name> opened beneath the folder, links refused on the way.
Result<int> open_log(const fs::path& folder, std::string_view name) {
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return fail(std::string(kNotFound));
  Fd logs{::openat(dir.fd, "logs", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (logs.fd < 0) return fail(std::string(kNotFound));
  int fd = ::openat(logs.fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(std::string(kNotFound));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(std::string(kNotFound));
  }
  return fd;
}

bool valid_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         (name.ends_with(".log") || name.ends_with(".log.gz")) && name != "." && name != "..";
}

// Keeps the newest `limit` complete lines of a byte stream.
class TailLines {
 public:
  explicit TailLines(size_t limit) : limit_(limit) {}
  void feed(std::string_view bytes) {
    size_t start = 0, nl;
    while ((nl = bytes.find('\n', start)) != std::string_view::npos) {
      pending_.append(bytes.substr(start, nl - start));
      push(std::move(pending_));
      pending_.clear();
      start = nl + 1;
    }
    pending_.append(bytes.substr(start));
  }
  std::vector<std::string> finish() {
    if (!pending_.empty()) push(std::move(pending_));
    return {std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end())};
  }

 private:
  void push(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(to_utf8_lossy(line));
    if (lines_.size() > limit_) lines_.pop_front();
  }
  size_t limit_;
  std::string pending_;
  std::deque<std::string> lines_;
};

Result<std::vector<std::string>> tail_plain(int fd, size_t limit) {
  // from the end backwards, a block at a time, until enough line feeds
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) return fail(kReadFailed, os_error(errno));
  std::vector<std::string> blocks;  // newest first, joined once at the end
  off_t at = size;
  size_t feeds = 0;
  constexpr off_t kBlock = 64 * 1024;
  constexpr off_t kMostBytes = 32 * 1024 * 1024;  // a file of endless lines stays affordable
  while (at > 0 && feeds <= limit && size - at < kMostBytes) {
    off_t from = at > kBlock ? at - kBlock : 0;
    std::string block(static_cast<size_t>(at - from), '\0');
    ssize_t n = ::pread(fd, block.data(), block.size(), from);
    if (n < 0) return fail(kReadFailed, os_error(errno));
    block.resize(static_cast<size_t>(n));
    for (char c : block) feeds += c == '\n';
    blocks.push_back(std::move(block));
    at = from;
  }
  std::string tail;
  tail.reserve(static_cast<size_t>(size - at));
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) tail += *it;
  TailLines lines(limit);
  lines.feed(tail);
  return lines.finish();
}

Result<std::vector<std::string>> tail_gzip(int fd, size_t limit) {
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_raw(reader.get());
  if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK)
    return fail(kReadFailed, archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "gzip");
  archive_entry* entry = nullptr;
  if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
    return fail(kReadFailed, archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "gzip");
  TailLines lines(limit);
  std::vector<char> buf(64 * 1024);
  while (true) {
    la_ssize_t n = archive_read_data(reader.get(), buf.data(), buf.size());
    if (n < 0) return fail(kReadFailed, archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "gzip");
    if (n == 0) break;
    lines.feed(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  return lines.finish();
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  static const std::locale utf8 = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else {
      utf8_append(out, static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c))));
    }
    i += length;
  }
  return out;
}

Result<std::vector<std::string>> read_log_tail(const fs::path& folder, std::string_view name, size_t limit) {
  std::string trimmed = trim(name);
  if (!valid_name(trimmed)) return fail(std::string(kBadName));
  auto fd = open_log(folder, trimmed);
  if (!fd) return fail(fd.error());
  Fd owned{*fd};
  if (trimmed.ends_with(".gz")) return tail_gzip(owned.fd, limit);
  return tail_plain(owned.fd, limit);
}

Result<std::vector<ParsedLogEntry>> list_log_entries(App& app, std::string id, std::string query, std::string level,
                                                     std::string file_name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string name = trim(file_name);
  if (name.empty()) name = "latest.log";

  struct Pair {
    std::string line;
    bool live;
  };
  std::deque<Pair> pairs;
  // File lines of SSH and panel servers arrive with those areas; a file that
  // cannot be read gives none and no error.
  if (is_local_server(*server))
    if (auto lines = read_log_tail(server->path, name, kLogFileLines))
      for (std::string& line : *lines) pairs.push_back({std::move(line), false});
  if (name == "latest.log")
    for (ServerLogEvent& event : app.console_log().lines(id)) {
      pairs.push_back({std::move(event.line), true});
      if (pairs.size() > kLogEntriesMost) pairs.pop_front();
    }

  std::string needle = unicode_lower(trim(query));
  std::string wanted = trim(level);
  bool any_level = wanted.empty() || wanted == "전체";
  std::vector<ParsedLogEntry> out;
  for (Pair& pair : pairs) {
    ParsedLogEntry entry = classify_log_line(pair.line, pair.live ? "실시간" : "파일");
    if (!any_level && entry.level != wanted) continue;
    if (!needle.empty() && unicode_lower(entry.line).find(needle) == std::string::npos &&
        entry.event.find(needle) == std::string::npos)
      continue;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace ov::console
