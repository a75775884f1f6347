/*
 * Finds per-user folders, the program's own folder and the mounted disks from the environment, the
 * password database, user-dirs.dirs and /proc, afresh at each call. An environment path counts
 * only when it starts with a slash. The data and documents lookups build on the home folder, and
 * the drive list falls back on it.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace ov::platform {

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
  // The entry lies in storage a later getpwuid call may overwrite, so the path is copied out at
  // once.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
    return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg);
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

namespace {

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<fs::path> documents_from_user_dirs(const fs::path& home) {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    config = xdg;
  else
    config = home / ".config";
  // A file that cannot be opened yields no lines, so the caller falls back on ~/Documents.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Documents" leaves "/Documents"; relative_path drops that slash, since joining an
    // absolute path would replace the home folder.
    if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return fs::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> documents_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto docs = documents_from_user_dirs(*home)) return docs;
  return *home / "Documents";
}

std::optional<fs::path> program_dir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

namespace {

// The mount table writes blanks and backslashes in names as octal escapes.
std::string unescape_mount_field(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash: "\040" is 4 * 8 = 32, a blank.
    // Anything else is kept as written.
    if (field[i] == '\\' && i + 3 < field.size()) {
      std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> mounted_roots() {
  std::vector<std::string> roots;
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    if (!(fields >> source >> target)) continue;
    if (!source.starts_with("/dev/")) continue;
    // Decoded only after the split, or a blank in the name would have cut it in two.
    target = unescape_mount_field(target);
    if (std::find(roots.begin(), roots.end(), target) == roots.end()) roots.push_back(target);
  }
  // Also reached when the table is readable but names no /dev/ source, as with an overlay root.
  if (roots.empty()) {
    roots.push_back("/");
    if (auto home = home_dir()) roots.push_back(home->string());
  }
  return roots;
}

std::optional<fs::path> runtime_dir() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return fs::path(dir);
  return std::nullopt;
}

}  // namespace ov::platform
