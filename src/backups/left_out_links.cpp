#include "backups/left_out_links.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "core/whole_file.hpp"
#include "platform/open_beneath.hpp"
#include "worlds/player_save.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Past these a walk's leavings are not looked at or named any further.
constexpr size_t kMostLeftOutLooked = 1000;
constexpr size_t kMostLinksNamed = 10;
constexpr size_t kMostTargetCharacters = 200;
constexpr uint64_t kMostPropertiesLooked = 1 << 20;

// The world folders: the one server.properties names with its other
// dimensions, and those that hold a level.dat.
std::set<std::string> world_names(const fs::path& server_folder) {
  std::set<std::string> names;
  auto properties = read_file_beneath(server_folder, "server.properties", kMostPropertiesLooked);
  std::string level = properties ? level_name_in(*properties) : "world";
  for (const char* dimension : {"", "_nether", "_the_end"}) names.insert(level + dimension);
  for (std::string& name : world_folder_names(server_folder)) names.insert(std::move(name));
  return names;
}

// Where the link at `path` leads, when it is one.
std::optional<std::string> link_target(int root, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto folder = platform::open_beneath(root, parent, O_PATH | O_DIRECTORY);
  struct stat st {};
  if (!folder || ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
    return std::nullopt;
  char buffer[4096];
  ssize_t n = ::readlinkat(folder->get(), name.c_str(), buffer, sizeof buffer);
  if (n < 0) return std::string();
  std::string target = to_utf8_lossy(std::string_view(buffer, static_cast<size_t>(n)));
  if (utf8_length(target) > kMostTargetCharacters) target = cut_to_characters(target, kMostTargetCharacters) + "…";
  return target;
}

}  // namespace

std::vector<LeftOutLink> left_out_links(const fs::path& server_folder, const std::vector<std::string>& left_out) {
  std::vector<LeftOutLink> links;
  platform::UniqueFd root(::open(server_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return links;
  std::set<std::string> worlds = world_names(server_folder);
  for (size_t i = 0; i < left_out.size() && i < kMostLeftOutLooked; ++i) {
    auto target = link_target(root.get(), left_out[i]);
    if (!target) continue;
    std::string top = left_out[i].substr(0, left_out[i].find('/'));
    links.push_back({left_out[i], std::move(*target), worlds.contains(top)});
  }
  std::stable_partition(links.begin(), links.end(), [](const LeftOutLink& link) { return link.world; });
  return links;
}

std::optional<std::string> left_out_links_notice(const std::vector<LeftOutLink>& links) {
  if (links.empty()) return std::nullopt;
  std::string named;
  for (size_t i = 0; i < links.size() && i < kMostLinksNamed; ++i) {
    if (i) named += ", ";
    named += to_utf8_lossy(links[i].path) + " → " + links[i].target;
  }
  if (links.size() > kMostLinksNamed) named += ", …";
  std::string count = std::to_string(links.size());
  if (links.front().world)
    return "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 " + count + "개를 담지 않았어요: " + named;
  return "링크는 따라가지 않아서 이 링크 " + count + "개를 백업에 담지 않았어요: " + named;
}

}  // namespace ov
