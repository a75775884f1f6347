/*
 * Builds process information from the text files under /proc. list_processes walks the numeric
 * folder names and process_entry takes one number, both going through read_entry and parse_stat;
 * process_details reads other files of the same folder. Nothing is locked, so processes may come
 * and go during a walk, and the list is not a picture of one instant. A process that vanishes
 * before its file is opened is left out rather than reported as an error.
 */
#include "platform/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ov::platform {
namespace {

// Reads to the end instead of asking for the size, since files in /proc commonly report a size of
// 0. A read error ends the loop like end of file and returns what came so far, so callers must
// cope with empty or cut text.
std::optional<std::string> read_small_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// "pid (name) state parent group ... threads itrealvalue starttime ...";
// the name may hold spaces and parentheses.
std::optional<ProcessEntry> parse_stat(pid_t pid, std::string_view stat) {
  // The first opening and the last closing parenthesis bound the name: "7 (a) b) S 1 7" gives the
  // name "a) b" and leaves " S 1 7" to parse.
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.name = std::string(stat.substr(open + 1, close - open - 1));
  std::string_view rest = stat.substr(close + 1);
  char state = 0;
  long parent = 0, group = 0, threads = 0;
  unsigned long long started = 0;
  // the thread count is the 20th field, 15 past the group, and the start
  // the 22nd; those between are skipped as words, whatever their width
  constexpr const char* kFields =
      " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %ld %*s %llu";
  // Skipped words are not counted in the result: 3 means state, parent and group were read, 4 adds
  // the thread count and 5 the start time. The copy provides the terminating NUL that a
  // string_view lacks.
  int fields = std::sscanf(std::string(rest).c_str(), kFields, &state, &parent, &group, &threads, &started);
  if (fields < 3) return std::nullopt;
  entry.parent = static_cast<pid_t>(parent);
  entry.group = static_cast<pid_t>(group);
  if (fields >= 5) entry.start_time = started;
  // a first thread that ended while others run shows as a zombie, yet the
  // process runs on and holds all it held
  entry.ended = (state == 'Z' || state == 'X') && (fields < 4 || threads <= 1);
  return entry;
}

// Picks the process folders out of /proc: "4213" gives 4213, while "self" and "12a" give nothing.
std::optional<pid_t> pid_of(const char* name) {
  if (!name || !*name) return std::nullopt;
  long value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
    // Tested after each digit, so a long run of digits is refused before the value can overflow a
    // 64-bit long.
    if (value > 0x7fffffff) return std::nullopt;
  }
  return static_cast<pid_t>(value);
}

std::optional<ProcessEntry> read_entry(pid_t pid) {
  auto stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parse_stat(pid, *stat);
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  // An empty list therefore also stands for a /proc that could not be opened.
  if (!dir) return out;
  while (dirent* item = ::readdir(dir)) {
    auto pid = pid_of(item->d_name);
    if (!pid) continue;
    if (auto entry = read_entry(*pid)) out.push_back(std::move(*entry));
  }
  ::closedir(dir);
  return out;
}

std::optional<ProcessEntry> process_entry(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  return read_entry(pid);
}

// Needs just a readable cmdline; the folder and the memory size are filled in when available. A
// zombie or kernel thread has an empty cmdline and yields details with no arguments.
std::optional<ProcessDetails> process_details(pid_t pid) {
  std::string base = "/proc/" + std::to_string(pid);
  auto cmdline = read_small_file(base + "/cmdline");
  if (!cmdline) return std::nullopt;
  ProcessDetails details;
  size_t start = 0;
  // Each argument ends with a NUL: for "ls\0-l\0", 6 bytes, start goes 0, 3, 6 and gives "ls" and
  // "-l". Empty arguments are kept.
  while (start < cmdline->size()) {
    size_t end = cmdline->find('\0', start);
    if (end == std::string::npos) end = cmdline->size();
    details.argv.push_back(cmdline->substr(start, end - start));
    start = end + 1;
  }
  char buf[4096];
  ssize_t n = ::readlink((base + "/cwd").c_str(), buf, sizeof buf);
  // readlink adds no NUL and cuts long paths silently, so a result that fills the buffer is
  // treated as cut and cwd stays empty.
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) details.cwd = std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
  if (auto statm = read_small_file(base + "/statm")) {
    unsigned long long size = 0, resident = 0;
    // The second number counts resident pages, not bytes: 250 pages of 4096 bytes make 1024000.
    if (std::sscanf(statm->c_str(), "%llu %llu", &size, &resident) == 2) {
      long page = ::sysconf(_SC_PAGESIZE);
      details.resident_bytes = resident * static_cast<unsigned long long>(page > 0 ? page : 4096);
    }
  }
  return details;
}

}  // namespace ov::platform
