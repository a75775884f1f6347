#include "backups/left_out_links.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "platform/open_beneath.hpp"
#include "worlds/world_folder.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Past these a walk's leavings are not looked at or named any further.
constexpr size_t kMostLeftOutLooked = 1000;
constexpr size_t kMostLinksNamed = 10;
constexpr size_t kMostTargetCharacters = 200;

// The worlds of a server folder: the top folders that are worlds (holding
// a level.dat, or a nether or an end), and the level server.properties names
// with its nether and end, where the server opens them: the links on their
// way that lead out of the folder, and those that lie outside it.
struct Worlds {
  std::set<std::string> links;
  std::vector<std::string> outside;
};

Worlds worlds_of(const fs::path& server_folder) {
  std::vector<std::string> names = world_folder_names(server_folder);
  for (std::string& folder : level_dimension_folders(folder_level_name(server_folder))) names.push_back(std::move(folder));
  Worlds worlds;
  for (const std::string& name : names) {
    WorldPlace place = where_world_lies(server_folder, name);
    if (place.lies == WorldLies::BehindLink) worlds.links.insert(place.path);
    bool seen = std::find(worlds.outside.begin(), worlds.outside.end(), place.path) != worlds.outside.end();
    if (place.lies == WorldLies::Outside && !seen) worlds.outside.push_back(place.path);
  }
  return worlds;
}

std::string cut_text(std::string text) {
  text = to_utf8_lossy(text);
  if (utf8_length(text) > kMostTargetCharacters) text = cut_to_characters(text, kMostTargetCharacters) + "…";
  return text;
}

// The first ten of `links` from `from` to `to`, each as `name` gives it.
template <class Name>
std::string named(const std::vector<LeftOutLink>& links, size_t from, size_t to, Name&& name) {
  std::string text;
  for (size_t i = from; i < to && i < from + kMostLinksNamed; ++i) {
    if (i > from) text += ", ";
    text += name(links[i]);
  }
  if (to - from > kMostLinksNamed) text += ", …";
  return text;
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
  return cut_text(std::string(buffer, static_cast<size_t>(n)));
}

}  // namespace

std::vector<LeftOutLink> left_out_links(const fs::path& server_folder, const std::vector<std::string>& left_out) {
  std::vector<LeftOutLink> links;
  platform::UniqueFd root(::open(server_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return links;
  Worlds worlds = worlds_of(server_folder);
  for (const std::string& world : worlds.outside) links.push_back({cut_text(world), "", true, true});
  for (size_t i = 0; i < left_out.size() && i < kMostLeftOutLooked; ++i) {
    auto target = link_target(root.get(), left_out[i]);
    if (!target) continue;
    // a link beneath a world, or one back into the folder, leaves out that link, not the world
    links.push_back({left_out[i], std::move(*target), worlds.links.contains(left_out[i]), false});
  }
  std::stable_partition(links.begin(), links.end(), [](const LeftOutLink& link) { return link.world; });
  return links;
}

std::optional<std::string> left_out_links_notice(const std::vector<LeftOutLink>& links) {
  if (links.empty()) return std::nullopt;
  size_t outside = static_cast<size_t>(
      std::find_if(links.begin(), links.end(), [](const LeftOutLink& link) { return !link.outside; }) - links.begin());
  std::string worlds = named(links, 0, outside, [](const LeftOutLink& link) { return link.path; });
  std::string linked = named(links, outside, links.size(), [](const LeftOutLink& link) {
    return to_utf8_lossy(link.path) + " → " + link.target;
  });
  std::string world_count = std::to_string(outside);
  std::string count = std::to_string(links.size() - outside);
  if (outside == links.size())
    return "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 " + world_count + "개를 담지 않았어요: " + worlds;
  if (outside > 0)
    return "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 " + world_count + "개를 담지 않았어요: " +
           worlds + ". 링크는 따라가지 않아서 이 링크 " + count + "개도 담지 않았어요: " + linked;
  if (links.front().world)
    return "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 " + count + "개를 담지 않았어요: " + linked;
  return "링크는 따라가지 않아서 이 링크 " + count + "개를 백업에 담지 않았어요: " + linked;
}

}  // namespace ov
