/*
 * Reads process facts from the text files under proc_ and turns two readings of a process's tick
 * counter into a CPU percentage. Both refreshes hand each stat line to take(), which compares it
 * with the entry in processes_ but writes to a separate map, so processes_ changes only once the
 * reading is done. The tree refresh walks down level by level and falls back to the full one where
 * children lists cannot be read. There is no locking, so calls on one probe must not overlap.
 */
#include "platform/system_probe.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ov::platform {
namespace {

// Into a caller's buffer: a refresh reads hundreds of these. None when the
// file cannot be opened.
std::optional<std::string_view> read_proc_file(const char* path, char* buf, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  size_t used = 0;
  // One read may return only part of the text, so this goes on to the end or a full buffer. Longer
  // text is cut without notice.
  while (used < size) {
    ssize_t n = ::read(fd, buf + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  return std::string_view(buf, used);
}

// Takes one number and moves `rest` past it: "101 102 " gives 101 and leaves " 102 ". A negative
// number counts as read but yields 0, which lets the stat parser step over fields such as a
// terminal group of -1.
bool next_number(std::string_view& rest, uint64_t& out) {
  size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  size_t start = i;
  uint64_t value = 0;
  bool negative = i < rest.size() && rest[i] == '-';
  if (negative) start = ++i;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') value = value * 10 + uint64_t(rest[i++] - '0');
  if (i == start) return false;
  out = negative ? 0 : value;
  rest.remove_prefix(i);
  return true;
}

// "pid (name) S ppid ..." with utime and stime as fields 14 and 15 and the
// start time as field 22; the name may hold spaces and parentheses.
bool parse_stat_line(std::string_view stat, ProbedProcess& out, bool& ended) {
  // The last ")" ends the name: in "42 (a) b) S 1" a search from the front would stop inside it.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 3 >= stat.size()) return false;
  std::string_view rest = stat.substr(close + 2);
  char state = rest[0];
  ended = state == 'Z' || state == 'X';
  rest.remove_prefix(1);
  uint64_t field[20] = {};
  // fields 4 .. 22
  for (int i = 0; i < 19; ++i)
    if (!next_number(rest, field[i])) return false;
  // field[0] is field 4 of the line, hence the minus 4: the two times are field[10] and field[11],
  // the start time field[18], the last one read.
  out.parent = static_cast<pid_t>(field[0]);
  out.ticks = field[14 - 4] + field[15 - 4];
  out.started = field[22 - 4];
  return true;
}

uint64_t page_size() {
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

double ticks_per_second() {
  static const double hz = [] {
    long n = ::sysconf(_SC_CLK_TCK);
    return n > 0 ? double(n) : 100.0;
  }();
  return hz;
}

bool is_pid_name(const char* name, long& pid) {
  if (*name < '1' || *name > '9') return false;
  char* end = nullptr;
  pid = std::strtol(name, &end, 10);
  return !*end && pid > 0;
}

// A tree bigger than this (a fork bomb, say) is counted this far.
constexpr size_t kMostTreeMembers = 4096;
constexpr auto kForgottenAfter = std::chrono::minutes(1);

}  // namespace

SystemProbe::SystemProbe(std::filesystem::path proc) : proc_(proc.string()) {}

// A file that cannot be opened becomes empty text, which the parsers refuse, so a vanished process
// needs no branch of its own. The attempt is counted all the same.
std::string_view SystemProbe::read_counted(const char* path, char* buf, size_t size) {
  ++files_read_;
  return read_proc_file(path, buf, size).value_or(std::string_view());
}

bool SystemProbe::take(pid_t pid, std::string_view stat, std::chrono::steady_clock::time_point now, pid_t tree,
                       std::unordered_map<pid_t, ProbedProcess>& into) {
  ProbedProcess entry;
  bool ended = false;
  if (!parse_stat_line(stat, entry, ended) || ended) return false;
  entry.window_start = now;
  entry.seen = now;
  entry.tree = tree;
  auto before = processes_.find(pid);
  // An earlier reading counts only for the same process, which a reused pid is not. The tick
  // comparison keeps the unsigned subtraction below from wrapping.
  if (before != processes_.end() && before->second.started == entry.started && entry.ticks >= before->second.ticks) {
    double elapsed = std::chrono::duration<double>(now - before->second.window_start).count();
    if (now - before->second.window_start < kCpuWindow) {
      // too soon to tell: the window goes on, and so does its figure
      entry.cpu_percent = before->second.cpu_percent;
      // The old start must stay: with refreshes every 300 ms, the one at 900 ms then closes the
      // window, while a start moved each time would never reach 750 ms.
      entry.ticks = before->second.ticks;
      entry.window_start = before->second.window_start;
    } else if (elapsed > 0) {
      // For example, 150 more ticks at 100 per second over 1.5 s make 100; two busy threads can
      // reach 200.
      entry.cpu_percent =
          static_cast<float>(double(entry.ticks - before->second.ticks) / ticks_per_second() / elapsed * 100.0);
    }
  }
  into.insert_or_assign(pid, entry);
  return true;
}

void SystemProbe::refresh_processes() {
  auto now = std::chrono::steady_clock::now();
  std::unordered_map<pid_t, ProbedProcess> next;
  next.reserve(processes_.size() + 64);
  DIR* dir = ::opendir(proc_.c_str());
  if (!dir) return;
  std::string path;
  char buf[1024];
  while (dirent* item = ::readdir(dir)) {
    long pid = 0;
    if (!is_pid_name(item->d_name, pid)) continue;
    path = proc_ + "/" + item->d_name + "/stat";
    take(static_cast<pid_t>(pid), read_counted(path.c_str(), buf, sizeof buf), now, 0, next);
  }
  ::closedir(dir);
  // Replacing the whole map is what drops ended processes; take() needed the old one until here.
  processes_ = std::move(next);
}

// Each thread lists the children it started ("101 102 "); a process's
// children are those of all its threads.
SystemProbe::Children SystemProbe::children_of(pid_t pid, std::vector<pid_t>& out) {
  const std::string task = proc_ + "/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task.c_str());
  if (!dir) return Children::Gone;
  bool threads = false, lists = false;
  std::string path;
  char buf[16384];
  while (dirent* item = ::readdir(dir)) {
    long tid = 0;
    if (!is_pid_name(item->d_name, tid)) continue;
    threads = true;
    path = task + "/" + item->d_name + "/children";
    // Not read_counted(): it would hide the difference between an empty list and one that does not
    // open.
    ++files_read_;
    std::optional<std::string_view> text = read_proc_file(path.c_str(), buf, sizeof buf);
    if (!text) continue;  // a thread that ended meanwhile, or no such lists at all
    lists = true;
    // a list that filled the buffer may end inside a number
    if (text->size() == sizeof buf) *text = text->substr(0, text->rfind(' ') + 1);
    uint64_t child = 0;
    while (next_number(*text, child))
      if (child > 0 && child <= uint64_t(std::numeric_limits<pid_t>::max())) out.push_back(static_cast<pid_t>(child));
  }
  ::closedir(dir);
  // Threads without a single readable list are taken to mean that the system keeps none; no
  // threads at all means the process is ending, which counts as no children.
  return lists || !threads ? Children::Listed : Children::Unknown;
}

void SystemProbe::refresh_tree(pid_t root, int generations) {
  auto now = std::chrono::steady_clock::now();
  std::unordered_map<pid_t, ProbedProcess> read_now;
  std::unordered_set<pid_t> members{root};
  std::vector<pid_t> level{root}, below;
  std::string path;
  char buf[1024];
  for (int generation = 0; !level.empty(); ++generation) {
    below.clear();
    for (pid_t pid : level) {
      path = proc_ + "/" + std::to_string(pid) + "/stat";
      if (!take(pid, read_counted(path.c_str(), buf, sizeof buf), now, root, read_now)) continue;  // gone or ended
      // With `generations` 1, the root's children are read but not asked for theirs; 0 reads the
      // root alone.
      if (generation == generations) continue;
      std::vector<pid_t> children;
      if (children_of(pid, children) == Children::Unknown) {
        // This replaces processes_ as a whole, so what the walk has read so far is dropped.
        refresh_processes();
        return;
      }
      for (pid_t child : children)
        if (members.size() < kMostTreeMembers && members.insert(child).second) below.push_back(child);
    }
    level.swap(below);
  }
  // what this tree held and no longer does has ended; the trees nobody
  // asks about any more go after a while
  std::erase_if(processes_, [&](const auto& kept) {
    return (kept.second.tree == root && !read_now.contains(kept.first)) || now - kept.second.seen > kForgottenAfter;
  });
  // Merged, not swapped in, because processes_ may hold the entries of other trees too.
  for (auto& [pid, entry] : read_now) processes_.insert_or_assign(pid, entry);
}

// statm starts with the total and the resident size in pages: "2500 300" gives 300 × 4096 =
// 1228800 bytes with 4 KiB pages.
uint64_t SystemProbe::resident_of(pid_t pid) {
  const std::string path = proc_ + "/" + std::to_string(pid) + "/statm";
  char buf[256];
  std::string_view rest = read_counted(path.c_str(), buf, sizeof buf);
  uint64_t size = 0, resident = 0;
  if (!next_number(rest, size) || !next_number(rest, resident)) return 0;
  return resident * page_size();
}

uint64_t SystemProbe::resident_bytes(pid_t pid) { return SystemProbe().resident_of(pid); }

uint64_t SystemProbe::total_memory_bytes() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  return pages > 0 ? static_cast<uint64_t>(pages) * page_size() : 0;
}

unsigned SystemProbe::logical_processors() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

Result<DiskSpace> disk_space(const std::filesystem::path& path) {
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0) return fail(std::strerror(errno));
  // Block counts are in units of f_frsize; f_bsize stands in only when that is 0.
  uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  return DiskSpace{uint64_t(info.f_blocks) * unit, uint64_t(info.f_bfree) * unit};
}

std::string machine_host_name() {
  char name[256] = {};
  // The last byte is held back, so the name ends in a zero even if it was cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace ov::platform
