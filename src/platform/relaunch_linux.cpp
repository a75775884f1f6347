#include "platform/relaunch.hpp"

#include <unistd.h>

#include <cerrno>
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
  ::execv(executable.c_str(), argv.data());
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace ov::platform
