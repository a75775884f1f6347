/*
 * Derives the clashes and suitability warnings shown beside installed add-ons, purely from the
 * records passed in. Conflicts come from grouping enabled files by mod id and by project, then
 * sorting and merging by message text. A card's note comes from a chain of checks in which the
 * first failing one supplies the text.
 */
#include "addons/addon_notes.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/text.hpp"
#include "core/addon_target.hpp"

namespace ov::addons {
namespace {

// Needs at least one version, which its caller checks. The list's own order is kept: 1.20, 1.20.1,
// 1.20.2, 1.20.3, 1.20.4 gives shown = 3 and reads "1.20 ~ 1.20.2 외 2개", the last two being only
// counted.
std::string version_range(const std::vector<std::string>& versions) {
  size_t shown = std::min<size_t>(versions.size(), 3);
  std::string range = versions[0];
  if (shown > 1) range += " ~ " + versions[shown - 1];
  if (versions.size() > 3) range += " 외 " + std::to_string(versions.size() - 3) + "개";
  return range;
}

// Quilt is answered before the core table is asked, so its add-ons are compared with "quilt". A
// core without an add-on target gives nothing, which skips the loader check.
std::optional<std::string> server_loader(const ServerInstance& server) {
  if (server.core == "Quilt") return "quilt";
  auto target = addon_target_for_core(server.core);
  if (!target) return std::nullopt;
  return std::string(target->loader);
}

}  // namespace

std::vector<AddonConflict> find_addon_conflicts(const std::vector<InstalledAddon>& addons) {
  std::vector<AddonConflict> conflicts;
  // Groups keep the order of their first member, members their list order.
  std::vector<std::pair<std::string, std::vector<const InstalledAddon*>>> by_mod, by_project;
  auto add = [](auto& groups, const std::string& key, const InstalledAddon* addon) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) groups.push_back({key, {addon}});
    else it->second.push_back(addon);
  };
  for (const InstalledAddon& addon : addons) {
    if (!addon.enabled) continue;
    // Jars with a blank mod id stay out of this grouping, or unrelated files would clash under one
    // empty key.
    if (!trim(addon.modId).empty()) add(by_mod, addon.modId, &addon);
    if (addon.projectId) add(by_project, *addon.projectId, &addon);
  }
  auto files_of = [](const std::vector<const InstalledAddon*>& group) {
    std::vector<std::string> files;
    for (const InstalledAddon* a : group) files.push_back(a->fileName);
    return files;
  };
  for (const auto& [mod_id, group] : by_mod)
    if (group.size() >= 2)
      conflicts.push_back({"중복", mod_id + "이(가) " + std::to_string(group.size()) + "개 켜져 있어요. 하나만 남겨주세요.",
                           files_of(group)});
  for (const auto& [project, group] : by_project) {
    if (group.size() < 2) continue;
    std::set<std::string> mod_ids;
    for (const InstalledAddon* a : group) mod_ids.insert(a->modId);
    if (mod_ids.size() == 1) continue;  // the mod id group says it already
    const InstalledAddon& first = *group.front();
    std::string name = first.projectTitle.value_or(first.displayName);
    conflicts.push_back({"중복", name + "의 파일이 " + std::to_string(group.size()) + "개 켜져 있어요.", files_of(group)});
  }
  // Sorting puts equal messages side by side, which `std::unique` needs to drop repeats. Being
  // stable, it keeps the mod id conflict ahead of a project conflict with the same text.
  std::stable_sort(conflicts.begin(), conflicts.end(),
                   [](const AddonConflict& a, const AddonConflict& b) { return a.message < b.message; });
  conflicts.erase(std::unique(conflicts.begin(), conflicts.end(),
                              [](const AddonConflict& a, const AddonConflict& b) { return a.message == b.message; }),
                  conflicts.end());
  return conflicts;
}

std::string_view loader_display_name(std::string_view loader) {
  static const std::map<std::string_view, std::string_view> kNames = {
      {"paper", "Paper"},   {"folia", "Folia"},   {"forge", "Forge"},       {"quilt", "Quilt"},
      {"purpur", "Purpur"}, {"fabric", "Fabric"}, {"spigot", "Spigot"},     {"bukkit", "Bukkit"},
      {"neoforge", "NeoForge"}, {"velocity", "Velocity"}, {"bungeecord", "BungeeCord"}};
  auto it = kNames.find(loader);
  // An unknown name is returned as the caller's own view, so the result must not outlive the
  // argument.
  return it == kNames.end() ? loader : it->second;
}

std::pair<std::string, bool> detect_client_only_mods(const InstalledAddon& addon, const ProjectRow& project,
                                                     const ServerInstance& server) {
  if (project.serverSide == "unsupported") return {"클라이언트 전용", true};
  // An empty loader list means nothing is known and raises no warning. For a "paper" server and an
  // add-on listing fabric and quilt, the note reads "Fabric·Quilt 전용 · Paper 미지원".
  if (auto loader = server_loader(server); loader && !addon.loaders.empty() &&
                                           std::find(addon.loaders.begin(), addon.loaders.end(), *loader) ==
                                               addon.loaders.end()) {
    std::string names;
    for (const std::string& l : addon.loaders) names += (names.empty() ? "" : "·") + std::string(loader_display_name(l));
    return {names + " 전용 · " + std::string(loader_display_name(*loader)) + " 미지원", true};
  }
  const auto& versions = addon.gameVersions;
  // Versions are compared as whole strings, so a list holding only 1.21 does not cover a server on
  // 1.21.1.
  if (!versions.empty() && std::find(versions.begin(), versions.end(), server.version) == versions.end())
    return {version_range(versions) + " 지원 · " + server.version + " 미지원", true};
  return {"", false};
}

}  // namespace ov::addons
