/*
 * Lists a server's log files and reads the last lines of one, plain or gzip, local or remote.
 * Local reads stream the file through a LineRing, so memory holds the wanted lines and not the
 * whole log. Remote reads first ask the host for the end of the file and otherwise fetch it up to
 * a size limit, then cut the lines here. read_log_lines and list_log_files look up the server and
 * choose the side, while read_log_to_search turns failures into an empty list unless something
 * other than a file bears the log's name.
 */
#include "logs/log_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <deque>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/line_cutter.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "files/instance_files.hpp"
#include "files/local_files.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::logs {
namespace {

constexpr std::string_view kOpenFailed = "로그를 열 수 없어요: ";
constexpr std::string_view kLogReadFailed = "로그를 읽는 중 문제가 생겼어요: ";
constexpr size_t kRingFirstRoom = 4096;
constexpr size_t kPlainBuffer = 8192;
constexpr size_t kGzipBuffer = 32768;

using platform::UniqueFd;

// The newest `limit` lines of a byte stream fed in pieces, each cut at
// kLineKeptBytes; a line that is not UTF-8 spoils the whole read.
class LineRing {
 public:
  explicit LineRing(size_t limit) : limit_(limit) {}

  // Validity is checked in push on lines and not on pieces, so a character split between two
  // pieces does not count as bad text.
  bool feed(std::string_view bytes) {
    return lines_.feed(bytes, [this](std::string_view line) { return push(line); });
  }
  // Call it once after the last feed, or a last line without a line break is lost.
  bool finish() {
    return lines_.finish([this](std::string_view line) { return push(line); });
  }
  // Moves the strings out, so the ring is spent afterwards.
  std::vector<std::string> take() {
    return {std::make_move_iterator(ring_.begin()), std::make_move_iterator(ring_.end())};
  }
  // One whole line, already cut.
  bool push(std::string_view line) {
    // Checked before the limit, so bad text fails the read even in a line that would later drop
    // out of the ring.
    if (!is_valid_utf8(line)) return false;
    // Without this a limit of 0 would count as a full ring below, and front() would be called on
    // an empty deque.
    if (limit_ == 0) return true;
    // With limit 3 and the lines a, b, c, d, the ring is full when d comes: the string of a leaves
    // the front, takes the text of d and goes to the back, which leaves b, c, d.
    if (ring_.size() == limit_) {
      // reuse the oldest line's storage
      std::string oldest = std::move(ring_.front());
      ring_.pop_front();
      oldest.assign(line);
      ring_.push_back(std::move(oldest));
    } else {
      ring_.emplace_back(line);
    }
    return true;
  }

 private:
  size_t limit_;
  LineCutter lines_;
  std::deque<std::string> ring_;
};

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

Result<std::vector<std::string>> tail_plain(int fd, size_t limit) {
  LineRing ring(limit);
  auto read = read_cut_lines(fd, [&](std::string_view line) { return ring.push(line); }, kPlainBuffer);
  if (!read) return fail(kLogReadFailed, msg::failure_reason(read.error()));
  // The read itself worked, but push refused a line and so stopped it.
  if (!*read) return fail(kLogReadFailed, kNotUtf8);
  return ring.take();
}

Result<std::vector<std::string>> tail_gzip(int fd, size_t limit) {
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail(kLogReadFailed, "gzip decoder could not start");
  // Frees the decoder on each return below. It is declared after the start succeeded, as a failed
  // start leaves nothing to free.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  LineRing ring(limit);
  std::vector<unsigned char> in(kGzipBuffer), out(64 * 1024);
  bool member_open = false;  // a gzip member started and has not ended
  bool any = false;
  while (true) {
    ssize_t n = ::read(fd, in.data(), in.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(kLogReadFailed, msg::failure_reason(errno));
    }
    if (n == 0) break;
    any = true;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // One piece of input can inflate to far more than the output buffer holds, so the buffer is
    // filled and handed to the ring again and again until the input is used up.
    while (z.avail_in > 0) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that inflate could make no progress with the buffers it had, so it
      // is not treated as corrupt data.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return fail(kLogReadFailed, z.msg ? std::string_view(z.msg) : std::string_view("corrupt deflate stream"));
      member_open = rc != Z_STREAM_END;
      size_t produced = out.size() - z.avail_out;
      if (!ring.feed(std::string_view(reinterpret_cast<char*>(out.data()), produced)))
        return fail(kLogReadFailed, kNotUtf8);
      if (rc == Z_STREAM_END) {
        // logs rotated by other tools may hold several members
        if (inflateReset(&z) != Z_OK) return fail(kLogReadFailed, "gzip decoder could not restart");
      } else if (rc == Z_BUF_ERROR && produced == 0) {
        break;
      }
    }
  }
  // The end of the file is accepted only between members. An empty file, or one that stops inside
  // a member, fails even though lines were already gathered.
  if (!any || member_open) return fail(kLogReadFailed, "unexpected end of file");
  if (!ring.finish()) return fail(kLogReadFailed, kNotUtf8);
  return ring.take();
}

Result<std::vector<std::string>> tail_of(int fd, bool gzip, size_t limit) {
  return gzip ? tail_gzip(fd, limit) : tail_plain(fd, limit);
}

bool ends_with_gz_any_case(std::string_view path) {
  return path.size() >= 3 && ascii_lower(path.substr(path.size() - 3)) == ".gz";
}

// The last `limit` lines of a text, each cut like a local log's.
std::vector<std::string> last_lines(std::string_view text, size_t limit) {
  std::vector<std::string> lines = cut_lines(text);
  if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(limit));
  return lines;
}

// Unpacks bytes that are already in memory. Empty or cut-off input ends in Z_BUF_ERROR without a
// zlib message and is reported as an unexpected end of file.
Result<std::string> gunzip_whole(std::string_view bytes) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("gzip decoder could not start");
  std::string out;
  std::vector<char> chunk(64 * 1024);
  // The cast is needed because next_in is not const by default; inflate only reads through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - z.avail_out);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // Another member follows. The reset leaves next_in and avail_in alone, so decoding goes on
      // right behind the member that ended.
      inflateReset(&z);
      continue;
    }
    if (rc != Z_OK) break;
  }
  std::string why = rc == Z_STREAM_END ? "" : (z.msg ? z.msg : "unexpected end of file");
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return fail(why);
  return out;
}

}  // namespace

// Letter case counts here, so "latest.LOG" is not a log.
bool is_log_file_name(std::string_view name) { return name.ends_with(".log") || name.ends_with(".log.gz"); }

std::vector<LogFile> list_local_log_files(const fs::path& server_folder) {
  std::vector<LogFile> out;
  UniqueFd dir(::open((server_folder / "logs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return out;
  DIR* stream = ::fdopendir(dir.get());
  if (!stream) return out;
  // From here the DIR owns the descriptor and closedir closes it, so UniqueFd must let go. Had
  // fdopendir failed, UniqueFd would still have closed it.
  int fd = dir.release();
  while (dirent* entry = ::readdir(stream)) {
    std::string name = to_utf8_lossy(entry->d_name);
    if (name == "." || name == ".." || !is_log_file_name(name)) continue;
    struct stat st{};
    // A link is described by its own size and time, not its target's. An entry that vanished since
    // it was listed is skipped.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // FIFOs, sockets and devices are no logs; folders and links are listed as they are
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    // A time before 1970 would become a huge number once cast to unsigned.
    if (st.st_mtim.tv_sec < 0) continue;
    out.push_back(LogFile{name, static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                          name.ends_with(".gz")});
  }
  ::closedir(stream);
  sort_log_files_latest_first(out);
  return out;
}

std::vector<FileRow> list_remote_log_rows(App& app, const ServerInstance& server) {
  auto rows = files::list_remote_instance_dir(app, server, "logs");
  // A listing that fails looks the same to the caller as a folder without logs.
  if (!rows) return {};
  std::erase_if(*rows, [](const FileRow& row) { return row.directory || !is_log_file_name(row.name); });
  sort_files_newest_first(*rows);
  // Without the move the rows would be copied, as *rows is not itself a local variable.
  return std::move(*rows);
}

Result<std::vector<std::string>> read_log_tail(const fs::path& file, size_t limit) {
  auto fd = platform::open_file_at(AT_FDCWD, file.c_str(), true);
  if (!fd) return fail(kOpenFailed, msg::failure_reason(fd.error()));
  return tail_of(fd->get(), ends_with_gz_any_case(file.native()), limit);
}

Result<std::vector<std::string>> read_local_log(const fs::path& server_folder, std::string_view name, size_t limit) {
  std::string trimmed = trim(name);
  // The name must be a single path component, because it is joined to "logs/" below. Blanks around
  // it are dropped before the checks, and the trimmed name is the one opened.
  if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string::npos || !is_log_file_name(trimmed) ||
      trimmed == "..")
    return fail(std::string(kLogNameBad));
  UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(std::string(kLogNotFound));
  // a folder, FIFO or device of a log's name is no log to read
  auto fd = platform::open_file_beneath(root.get(), "logs/" + trimmed);
  if (!fd) {
    int error = fd.error();
    // These errors are told as a log that is not there; any other one gives kLogNameBad.
    bool missing = error == ENOENT || error == ENOTDIR || error == ELOOP || platform::not_a_file(error);
    return fail(std::string(missing ? kLogNotFound : kLogNameBad));
  }
  return tail_of(fd->get(), ends_with_gz_any_case(trimmed), limit);
}

bool local_log_is_no_file(const fs::path& server_folder, std::string_view name) {
  std::string trimmed = trim(name);
  if (trimmed.empty() || trimmed.find('/') != std::string::npos) return false;
  UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return false;
  auto logs = platform::open_beneath(root.get(), "logs", O_RDONLY | O_DIRECTORY);
  struct stat st {};
  // False also covers a missing folder and a failed fstatat. A link gives false too, since its
  // target is not looked at.
  return logs && ::fstatat(logs->get(), trimmed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISLNK(st.st_mode);
}

namespace {

// A remote log's lines, or why there are none; `no_file` when something of
// the log's name is there but is no regular file (a FIFO, a folder).
struct RemoteRead {
  Result<std::vector<std::string>> lines;
  bool no_file = false;
};

RemoteRead read_remote(App& app, const ServerInstance& server, std::string_view name, size_t limit) {
  std::string file = "logs/" + std::string(name);
  auto files = files::files_for(app, server, "로그 읽기");
  if (!files) return {fail(files.error())};
  // a log the host cannot give is missing, never empty: nothing empty gets shared
  auto missing = [&](const std::string& error) {
    std::string lower = ascii_lower(error);
    // Only for a place reached over SSH is the error text searched for these words; elsewhere the
    // host's own error is passed on.
    return (*files)->place() == files::Place::Ssh &&
           (is_not_found_error(lower) || lower.find("permission denied") != std::string::npos);
  };
  auto no_file = [] { return RemoteRead{fail(std::string(kLogNotFound)), true}; };
  // where the place cuts the file itself, only the asked lines travel
  if (auto cut = (*files)->tail_text(file, limit)) {
    // The outer value is empty when the place does not cut files itself, and the full read below
    // follows. Otherwise the inner result is final, text or error.
    if (!*cut) {
      if (cut->error() == files::kNotAFile) return no_file();
      return {fail(missing(cut->error()) ? std::string(kLogNotFound) : cut->error())};
    }
    // Cut and counted again here, so the answer keeps to the limit whatever the host sent.
    return {last_lines(**cut, limit)};
  }
  auto read = (*files)->read_bytes(file, kRemoteLogMostBytes);
  if (!read) {
    // a folder of a log's name: asked only once the read failed
    if (auto kind = (*files)->stat(file); kind && *kind == files::EntryKind::Folder) return no_file();
    if (missing(read.error().text)) return {fail(std::string(kLogNotFound))};
    return {fail(std::move(read.error().text))};
  }
  if (name.ends_with(".gz")) {
    auto text = gunzip_whole(*read);
    if (!text) return {fail(std::string(name) + "을(를) 풀 수 없어요: " + text.error())};
    // Bytes that are not UTF-8 are converted with loss here, whereas the same bytes in a local log
    // fail the read.
    return {last_lines(to_utf8_lossy(*text), limit)};
  }
  return {last_lines(to_utf8_lossy(*read), limit)};
}

}  // namespace

Result<std::vector<std::string>> read_remote_log(App& app, const ServerInstance& server, std::string_view name,
                                                 size_t limit) {
  return read_remote(app, server, name, limit).lines;
}

Result<std::vector<std::string>> read_log_to_search(App& app, const ServerInstance& server, std::string_view name,
                                                    size_t limit) {
  if (is_local_server(server)) {
    auto lines = read_local_log(server.path, name, limit);
    // Asked only after a failed read. Every other failure becomes an empty list, so an empty
    // answer can also mean that the log could not be read.
    if (!lines && local_log_is_no_file(server.path, name)) return lines;
    return lines ? std::move(lines) : std::vector<std::string>{};
  }
  RemoteRead read = read_remote(app, server, name, limit);
  if (!read.lines && read.no_file) return std::move(read.lines);
  return read.lines ? std::move(read.lines) : std::vector<std::string>{};
}

Result<std::vector<std::string>> read_log_lines(App& app, std::string_view id, std::string_view name,
                                                uint32_t limit) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_server(*server)) return read_local_log(server->path, name, limit);
  return read_remote_log(app, *server, name, limit);
}

Result<std::vector<LogFile>> list_log_files(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_server(*server)) return list_local_log_files(server->path);
  std::vector<LogFile> out;
  // The rows arrive filtered and sorted, so their order is kept.
  for (const FileRow& row : list_remote_log_rows(app, *server))
    out.push_back(LogFile{row.name, row.sizeBytes, row.modifiedAt, row.name.ends_with(".gz")});
  return out;
}

}  // namespace ov::logs
