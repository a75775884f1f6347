#include "platform/process_holds.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace ov::platform {
namespace {

// Past these a process is not read further: a server's jar and lock are
// among its first descriptors, and no map table is larger than the
// system's limit of mappings makes it.
constexpr size_t kMostDescriptors = 1 << 16;
constexpr size_t kMostTableBytes = 16 << 20;
constexpr size_t kMostLine = 8192;
// A first thread that ended leaves its entry without a folder or a map
// table while the others run on with both: the look goes to the others,
// these many at most.
constexpr size_t kMostThreadsLooked = 64;

// Cached attributes only: a file on a network disk whose server went away
// answers at once rather than holding up the look.
std::optional<FileId> id_at(int dir, const char* name) {
  struct statx sx {};
  if (::statx(dir, name, AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0) return std::nullopt;
  return FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), static_cast<ino_t>(sx.stx_ino)};
}

// Each whole line of the open table (without its line feed) until `line`
// says stop; longer lines than any entry of these tables are passed over.
template <class Line>
void for_each_line(int fd, Line&& line) {
  std::string carry;
  bool overlong = false;
  char buffer[65536];
  size_t total = 0;
  bool ended = false;
  while (total < kMostTableBytes) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ended = n == 0;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    std::string_view chunk(buffer, static_cast<size_t>(n));
    for (size_t end; (end = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(end + 1)) {
      bool whole = !overlong && carry.size() + end <= kMostLine;
      std::string_view text = chunk.substr(0, end);
      if (whole && !carry.empty()) {
        carry.append(text);
        text = carry;
      }
      bool more = !whole || line(text);
      carry.clear();
      overlong = false;
      if (!more) return;
    }
    if (overlong || carry.size() + chunk.size() > kMostLine) overlong = true;
    else carry.append(chunk);
    if (overlong) carry.clear();
  }
  if (ended && !carry.empty()) line(std::string_view(carry));
}

UniqueFd open_at(int dir, const char* name, int flags) { return UniqueFd(::openat(dir, name, flags | O_CLOEXEC)); }

template <class Number>
bool parse(std::string_view text, Number& out, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "maj:min:inode", the device in hex, the inode in decimal.
std::optional<FileId> lock_file(std::string_view text) {
  size_t first = text.find(':'), second = text.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
  if (!parse(text.substr(0, first), major, 16) || !parse(text.substr(first + 1, second - first - 1), minor, 16) ||
      !parse(text.substr(second + 1), inode))
    return std::nullopt;
  return FileId{makedev(major, minor), static_cast<ino_t>(inode)};
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at < line.size();) {
    size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

}  // namespace

std::optional<HeldProcess> HeldProcess::open(pid_t pid) {
  UniqueFd dir(::open(("/proc/" + std::to_string(pid)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::nullopt;
  return HeldProcess(pid, std::move(dir));
}

namespace {

// The first answer `look` gives of one of the process's other threads
// ("task/<tid>/..."), or none.
template <class Look>
auto look_at_threads(int dir, Look&& look) -> decltype(look(std::string())) {
  UniqueFd tasks = open_at(dir, "task", O_RDONLY | O_DIRECTORY);
  if (!tasks) return {};
  DIR* listing = ::fdopendir(tasks.get());
  if (!listing) return {};
  tasks.release();
  decltype(look(std::string())) found{};
  size_t looked = 0;
  while (dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    if (++looked > kMostThreadsLooked) break;
    if ((found = look(std::string("task/") + entry->d_name))) break;
  }
  ::closedir(listing);
  return found;
}

enum class MapsSay { Named, NotNamed, Empty, Unreadable };

MapsSay maps_ending(int dir, const std::string& table, const std::string& ending) {
  UniqueFd maps = open_at(dir, table.c_str(), O_RDONLY);
  if (!maps) return MapsSay::Unreadable;
  bool found = false, any = false;
  for_each_line(maps.get(), [&](std::string_view line) {
    any = true;
    if (line.ends_with(" (deleted)")) line.remove_suffix(10);
    found = line.ends_with(ending);
    return !found;
  });
  return found ? MapsSay::Named : any ? MapsSay::NotNamed : MapsSay::Empty;
}

}  // namespace

namespace {

std::optional<FileId> id_in_any_thread(int dir, const char* name) {
  if (auto id = id_at(dir, name)) return id;
  // what is not ours to read is no thread's either
  if (errno != ENOENT) return std::nullopt;
  return look_at_threads(dir, [&](const std::string& thread) { return id_at(dir, (thread + "/" + name).c_str()); });
}

}  // namespace

std::optional<FileId> HeldProcess::working_folder() const { return id_in_any_thread(dir_.get(), "cwd"); }

std::optional<FileId> HeldProcess::program() const { return id_in_any_thread(dir_.get(), "exe"); }

std::optional<bool> HeldProcess::maps_file_named(std::string_view name) const {
  std::string ending = "/" + std::string(name);
  MapsSay said = maps_ending(dir_.get(), "maps", ending);
  if (said == MapsSay::Empty) {
    auto answer = look_at_threads(dir_.get(), [&](const std::string& thread) -> std::optional<MapsSay> {
      MapsSay one = maps_ending(dir_.get(), thread + "/maps", ending);
      if (one == MapsSay::Empty) return std::nullopt;
      return one;
    });
    said = answer.value_or(MapsSay::Empty);
  }
  if (said == MapsSay::Unreadable) return std::nullopt;
  return said == MapsSay::Named;
}

std::optional<FileId> HeldProcess::open_file(const std::function<bool(const FileId&)>& wanted) const {
  UniqueFd fds = open_at(dir_.get(), "fd", O_RDONLY | O_DIRECTORY);
  if (!fds) return std::nullopt;
  DIR* dir = ::fdopendir(fds.get());
  if (!dir) return std::nullopt;
  fds.release();
  std::optional<FileId> found;
  size_t seen = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (++seen > kMostDescriptors) break;
    if (auto id = id_at(::dirfd(dir), entry->d_name); id && wanted(*id)) {
      found = id;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::vector<FileLock> file_locks() {
  std::vector<FileLock> out;
  UniqueFd table(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  if (!table) return out;
  // "1: POSIX  ADVISORY  WRITE 4353 fe:00:1234 0 EOF"; a waiter's line
  // ("1: -> POSIX ...") holds nothing, and leases are no locks
  for_each_line(table.get(), [&](std::string_view line) {
    auto w = words(line);
    if (w.size() < 6 || (w[1] != "POSIX" && w[1] != "FLOCK" && w[1] != "OFDLCK")) return true;
    long holder = 0;
    auto file = lock_file(w[5]);
    if (!file || !parse(w[4], holder)) return true;
    out.push_back({holder > 0 ? static_cast<pid_t>(holder) : 0, *file});
    return true;
  });
  return out;
}

}  // namespace ov::platform
