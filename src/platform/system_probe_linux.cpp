#include "platform/system_probe.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace ov::platform {
namespace {

// Into a caller's buffer: a refresh reads hundreds of these.
std::string_view read_proc_file(const char* path, char* buf, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  size_t used = 0;
  while (used < size) {
    ssize_t n = ::read(fd, buf + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  return {buf, used};
}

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
  out.parent = static_cast<pid_t>(field[0]);
  out.ticks = field[14 - 4] + field[15 - 4];
  out.started = field[22 - 4];
  return true;
}

uint64_t page_size() {
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

}  // namespace

void SystemProbe::refresh_processes() {
  auto now = std::chrono::steady_clock::now();
  static const double ticks_per_second = [] {
    long hz = ::sysconf(_SC_CLK_TCK);
    return hz > 0 ? double(hz) : 100.0;
  }();
  std::unordered_map<pid_t, ProbedProcess> next;
  next.reserve(processes_.size() + 64);
  DIR* dir = ::opendir("/proc");
  if (!dir) return;
  char path[64];
  char buf[1024];
  while (dirent* item = ::readdir(dir)) {
    const char* name = item->d_name;
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    if (*end || pid <= 0) continue;
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    ProbedProcess entry;
    bool ended = false;
    if (!parse_stat_line(read_proc_file(path, buf, sizeof buf), entry, ended) || ended) continue;
    entry.window_start = now;
    auto before = processes_.find(static_cast<pid_t>(pid));
    if (before != processes_.end() && before->second.started == entry.started && entry.ticks >= before->second.ticks) {
      double elapsed = std::chrono::duration<double>(now - before->second.window_start).count();
      if (now - before->second.window_start < kCpuWindow) {
        // too soon to tell: the window goes on, and so does its figure
        entry.cpu_percent = before->second.cpu_percent;
        entry.ticks = before->second.ticks;
        entry.window_start = before->second.window_start;
      } else if (elapsed > 0) {
        entry.cpu_percent = static_cast<float>(double(entry.ticks - before->second.ticks) / ticks_per_second /
                                               elapsed * 100.0);
      }
    }
    next.emplace(static_cast<pid_t>(pid), entry);
  }
  ::closedir(dir);
  processes_ = std::move(next);
}

uint64_t SystemProbe::resident_bytes(pid_t pid) {
  char path[64];
  char buf[256];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  std::string_view rest = read_proc_file(path, buf, sizeof buf);
  uint64_t size = 0, resident = 0;
  if (!next_number(rest, size) || !next_number(rest, resident)) return 0;
  return resident * page_size();
}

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
  uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  return DiskSpace{uint64_t(info.f_blocks) * unit, uint64_t(info.f_bfree) * unit};
}

std::string machine_host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace ov::platform
