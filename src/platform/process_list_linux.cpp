#include "platform/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace ov::platform {
namespace {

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

// "pid (name) state parent group ... threads ..."; the name may hold spaces
// and parentheses.
std::optional<ProcessEntry> parse_stat(pid_t pid, std::string_view stat) {
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.name = std::string(stat.substr(open + 1, close - open - 1));
  std::string_view rest = stat.substr(close + 1);
  char state = 0;
  long parent = 0, group = 0, threads = 0;
  // the thread count is the 20th field, 15 past the group; the 14 between
  // are skipped as words, whatever their width
  constexpr const char* kFields = " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %ld";
  int fields = std::sscanf(std::string(rest).c_str(), kFields, &state, &parent, &group, &threads);
  if (fields < 3) return std::nullopt;
  entry.parent = static_cast<pid_t>(parent);
  entry.group = static_cast<pid_t>(group);
  // a first thread that ended while others run shows as a zombie, yet the
  // process runs on and holds all it held
  entry.ended = (state == 'Z' || state == 'X') && (fields < 4 || threads <= 1);
  return entry;
}

std::optional<pid_t> pid_of(const char* name) {
  if (!name || !*name) return std::nullopt;
  long value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
    if (value > 0x7fffffff) return std::nullopt;
  }
  return static_cast<pid_t>(value);
}

std::optional<ProcessEntry> read_entry(pid_t pid) {
  auto stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parse_stat(pid, *stat);
}

bool alive(pid_t pid) {
  auto entry = read_entry(pid);
  return entry && !entry->ended;
}

// The process, everything below it and, for a group leader, its group.
std::set<pid_t> tree_of(pid_t root) {
  std::vector<ProcessEntry> all = list_processes();
  std::multimap<pid_t, pid_t> children;
  bool leader = false, present = false;
  for (const ProcessEntry& e : all) {
    children.emplace(e.parent, e.pid);
    if (e.pid == root) {
      present = true;
      leader = e.group == root;
    }
  }
  std::set<pid_t> members;
  if (!present) return members;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    pid_t next = todo.back();
    todo.pop_back();
    if (!members.insert(next).second) continue;
    auto [from, to] = children.equal_range(next);
    for (auto it = from; it != to; ++it) todo.push_back(it->second);
  }
  if (leader && root != ::getpgrp())
    for (const ProcessEntry& e : all)
      if (e.group == root) members.insert(e.pid);
  members.erase(::getpid());
  return members;
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* item = ::readdir(dir)) {
    auto pid = pid_of(item->d_name);
    if (!pid) continue;
    if (auto entry = read_entry(*pid)) out.push_back(std::move(*entry));
  }
  ::closedir(dir);
  return out;
}

std::optional<ProcessDetails> process_details(pid_t pid) {
  std::string base = "/proc/" + std::to_string(pid);
  auto cmdline = read_small_file(base + "/cmdline");
  if (!cmdline) return std::nullopt;
  ProcessDetails details;
  size_t start = 0;
  while (start < cmdline->size()) {
    size_t end = cmdline->find('\0', start);
    if (end == std::string::npos) end = cmdline->size();
    details.argv.push_back(cmdline->substr(start, end - start));
    start = end + 1;
  }
  char buf[4096];
  ssize_t n = ::readlink((base + "/cwd").c_str(), buf, sizeof buf);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) details.cwd = std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
  if (auto statm = read_small_file(base + "/statm")) {
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(statm->c_str(), "%llu %llu", &size, &resident) == 2) {
      long page = ::sysconf(_SC_PAGESIZE);
      details.resident_bytes = resident * static_cast<unsigned long long>(page > 0 ? page : 4096);
    }
  }
  return details;
}

void kill_process_tree(pid_t pid) {
  if (pid <= 1 || pid == ::getpid()) return;
  // Frozen processes cannot start new ones, so the second look catches
  // whatever was started while the first was taken.
  std::set<pid_t> members = tree_of(pid);
  for (pid_t m : members) ::kill(m, SIGSTOP);
  for (pid_t m : tree_of(pid)) {
    ::kill(m, SIGSTOP);
    members.insert(m);
  }
  std::vector<pid_t> signalled;
  for (pid_t m : members)
    if (::kill(m, SIGKILL) == 0) signalled.push_back(m);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::erase_if(signalled, [](pid_t m) { return !alive(m); });
    if (signalled.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace ov::platform
