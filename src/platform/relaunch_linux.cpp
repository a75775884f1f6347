#include "platform/relaunch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace ov::platform {

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // once replaced, the link names the old file with this mark
  std::string text = path.string();
  constexpr std::string_view kGone = " (deleted)";
  if (text.ends_with(kGone)) text.resize(text.size() - kGone.size());
  return std::filesystem::path(text);
}

std::optional<std::string> cannot_run(const std::filesystem::path& executable) {
  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0 || ::access(executable.c_str(), X_OK) != 0)
    return std::error_code(errno, std::generic_category()).message();
  // execv refuses a folder the same way
  if (!S_ISREG(st.st_mode)) return std::error_code(EACCES, std::generic_category()).message();
  return std::nullopt;
}

namespace {

// Descriptors opened without O_CLOEXEC (listening sockets, pipes to helper
// programs) would outlive the exec: the new program could not bind its ports.
void close_on_exec_beyond_stdio() {
  if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // kernels before 5.11: one by one
  std::error_code ec;
  std::vector<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    if (fd > 2) open.push_back(fd);
  }
  for (int fd : open) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

std::string relaunch_self(const std::filesystem::path& executable) {
  // the arguments this run had, NUL-separated
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    args.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (args.empty()) args.emplace_back("ostrivelkane");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  close_on_exec_beyond_stdio();
  ::execv(executable.c_str(), argv.data());
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace ov::platform
