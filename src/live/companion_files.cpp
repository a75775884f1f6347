/*
 * Works out which add-on file suits a server and looks after the add-on's files there. A core name
 * gives a flavour, and flavour plus game version give an expected file name. Names found on disk
 * are parsed back into build numbers, and companion_addon_for_instance sets the two against each
 * other. The data folder part moves entries out of the older folder through open descriptors and
 * writes timezone.json. No state is kept between calls.
 */
#include "live/companion_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/messages.hpp"
#include "core/whole_moves.hpp"
#include "live/companion_data.hpp"
#include "platform/local_tree.hpp"
#include "records/addon_targets.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

// The prefix of every flavour starts with this text, so a match alone does not tell the flavour.
// remove_old_companion_addons relies on that to catch them all.
constexpr std::string_view kCompanionPrefix = "Ostrivelkane-";
// The add-on's data folder of the older layout, directly in the server folder.
constexpr const char* kOldDataFolder = "ostrivelkane";

// Digits, optionally after one "+", within 32 bits.
std::optional<uint32_t> build_number(std::string_view text) { return parse_whole_number<uint32_t>(text); }

// "<target>-<build><suffix>" after a flavour's prefix.
std::optional<uint32_t> targeted_build(std::string_view rest, std::string_view suffix) {
  // In "1.21.1-22.jar" the first dash splits off "1.21.1", the suffix is cut and "22" is parsed.
  // The target is not looked up in any table, so a file for another game version is still
  // recognised as an add-on.
  size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(dash + 1);
  if (!rest.ends_with(suffix)) return std::nullopt;
  rest.remove_suffix(suffix.size());
  return build_number(rest);
}

// Works for any row type with `games` and `id`. The version must match a listed game exactly, and
// the first row listing it wins.
template <class Rows>
std::optional<std::string> target_for_game(const Rows& rows, std::string_view version) {
  for (const auto& row : rows)
    for (const std::string& game : row.games)
      if (game == version) return row.id;
  return std::nullopt;
}

// `listed` tells only whether the folder could be opened. An error halfway ends the loop and the
// names read so far are returned.
std::vector<std::string> entry_names(const fs::path& folder, bool& listed) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  listed = !ec;
  for (; !ec && it != end; it.increment(ec)) names.push_back(to_utf8_lossy(it->path().filename().native()));
  return names;
}

}  // namespace

std::optional<CompanionKind> companion_kind_for_core(std::string_view core) {
  if (core == "Paper" || core == "Folia" || core == "Purpur") return CompanionKind::Plugin;
  if (core == "NeoForge") return CompanionKind::Mod;
  if (core == "Fabric") return CompanionKind::Fabric;
  if (core == "Pumpkin") return CompanionKind::Pumpkin;
  return std::nullopt;
}

fs::path companion_addon_dir(const fs::path& server_folder, CompanionKind kind) {
  return server_folder / (kind == CompanionKind::Mod || kind == CompanionKind::Fabric ? "mods" : "plugins");
}

// For build 22 a plugin is "Ostrivelkane-22.jar" whatever the version, so that flavour always has
// a name. Mod and Pumpkin find the row whose games include the version and put the row's id in the
// name, while a Fabric row's id is itself the game version.
std::optional<std::string> companion_addon_file_name(CompanionKind kind, std::string_view version, uint32_t build) {
  std::string b = std::to_string(build);
  switch (kind) {
    case CompanionKind::Plugin: return "Ostrivelkane-" + b + ".jar";
    case CompanionKind::Mod:
      if (auto id = target_for_game(neoforge_targets(), version)) return "Ostrivelkane-mod-" + *id + "-" + b + ".jar";
      return std::nullopt;
    case CompanionKind::Fabric:
      for (const FabricTarget& row : fabric_targets())
        if (row.id == version) return "Ostrivelkane-fabric-" + row.id + "-" + b + ".jar";
      return std::nullopt;
    case CompanionKind::Pumpkin:
      if (auto id = target_for_game(pumpkin_targets(), version))
        return "Ostrivelkane-pumpkin-" + *id + "-" + b + ".wasm";
      return std::nullopt;
  }
  return std::nullopt;
}

// A plugin gives an empty list, because its file name does not depend on the game version.
std::vector<std::string> companion_addon_versions(CompanionKind kind) {
  std::vector<std::string> versions;
  if (kind == CompanionKind::Mod)
    for (const ModTarget& row : neoforge_targets()) versions.insert(versions.end(), row.games.begin(), row.games.end());
  if (kind == CompanionKind::Fabric)
    for (const FabricTarget& row : fabric_targets()) versions.push_back(row.id);
  if (kind == CompanionKind::Pumpkin)
    for (const PumpkinTarget& row : pumpkin_targets()) versions.insert(versions.end(), row.games.begin(), row.games.end());
  return versions;
}

std::optional<uint32_t> is_companion_addon_file(CompanionKind kind, std::string_view name) {
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!name.starts_with(prefix)) return std::nullopt;
    return name.substr(prefix.size());
  };
  switch (kind) {
    case CompanionKind::Plugin:
      // "Ostrivelkane-mod-1.21-22.jar" passes the prefix and suffix tests too, but what remains is
      // "mod-1.21-22", which is no whole number, so it is not taken for a plugin. The 4 is the
      // length of ".jar".
      if (auto rest = after(kCompanionPrefix); rest && rest->ends_with(".jar"))
        return build_number(rest->substr(0, rest->size() - 4));
      return std::nullopt;
    case CompanionKind::Mod:
      if (auto rest = after("Ostrivelkane-mod-")) return targeted_build(*rest, ".jar");
      return std::nullopt;
    case CompanionKind::Fabric:
      if (auto rest = after("Ostrivelkane-fabric-")) return targeted_build(*rest, ".jar");
      return std::nullopt;
    case CompanionKind::Pumpkin:
      if (auto rest = after("Ostrivelkane-pumpkin-")) return targeted_build(*rest, ".wasm");
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<InstalledCompanion> find_companion_addon_file(const fs::path& server_folder, CompanionKind kind) {
  // The flag is not looked at afterwards: a folder that cannot be opened gives the same answer as
  // one without an add-on.
  bool listed = false;
  std::optional<InstalledCompanion> best;
  for (std::string& name : entry_names(companion_addon_dir(server_folder, kind), listed))
    if (auto build = is_companion_addon_file(kind, name); build && (!best || *build >= best->second))
      best = InstalledCompanion{std::move(name), *build};
  return best;
}

AddonStatus companion_addon_for_instance(const ServerInstance& server, const std::optional<InstalledCompanion>& installed,
                                         bool running) {
  auto kind = companion_kind_for_core(server.core);
  // Support needs both a known core and, except for plugins, a version in that flavour's table.
  // Either one missing leaves `expected` empty.
  std::optional<std::string> expected = kind ? companion_addon_file_name(*kind, server.version, kCompanionBuild)
                                             : std::nullopt;
  bool mod = kind == CompanionKind::Mod || kind == CompanionKind::Fabric;
  AddonStatus status;
  status.supported = expected.has_value();
  if (!expected) status.reason = server.core + " " + server.version + "용은 아직 제공하지 않아요.";
  status.kind = mod ? "모드" : "플러그인";
  status.installed = installed.has_value();
  if (installed) status.installedVersion = installed->second;
  status.latestVersion = kCompanionBuild;
  // Comparing names as well as builds catches a file of the current build made for another target,
  // as after a change of game version. With nothing installed this stays false.
  status.needsUpdate = installed && expected && (installed->first != *expected || installed->second < kCompanionBuild);
  status.running = running;
  status.folder = mod ? "mods" : "plugins";
  return status;
}

void remove_old_companion_addons(const fs::path& folder) {
  bool listed = false;
  for (const std::string& name : entry_names(folder, listed)) {
    if (name.size() < 13 || !name.starts_with(kCompanionPrefix)) continue;
    // Neither target nor build is parsed, so a file of the current build goes as well; a new file
    // has to be put in place after this call. The deactivated ending is matched here although
    // is_companion_addon_file does not recognise it.
    if (!name.ends_with(".jar") && !name.ends_with(".wasm") && !name.ends_with(".wasm.deactivated")) continue;
    std::error_code ec;
    fs::remove(folder / name, ec);
  }
}

namespace {

// The folder `relative` below the open folder `top`, made where missing;
// every component a plain folder, never a link.
platform::UniqueFd plain_folder_below(int top, const fs::path& relative) {
  // Starts from a duplicate, so that replacing `at` at each step never closes the caller's
  // descriptor.
  platform::UniqueFd at(::fcntl(top, F_DUPFD_CLOEXEC, 0));
  for (const fs::path& part : relative) {
    if (!at) break;
    // An existing entry is no failure yet; the openat below decides whether it is a plain folder.
    // Folders made before a later failure stay.
    if (::mkdirat(at.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return {};
    at = platform::UniqueFd(::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return at;
}

}  // namespace

void relocate_companion_data(const fs::path& server_folder) {
  fs::path current = companion_data_dir(server_folder);
  fs::path relative = current.lexically_relative(server_folder);
  // A server folder without pumpkin.toml, "plugins" or "mods" still uses the old place as its data
  // folder, so there is nothing to move. A path that climbs out with ".." is refused.
  if (relative == kOldDataFolder || relative.empty() || *relative.begin() == "..") return;
  platform::UniqueFd top(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return;
  // Both ends must be plain folders of the server folder: a link at either
  // would carry a folder from elsewhere in, or the server's data out.
  platform::UniqueFd from(::openat(top.get(), kOldDataFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Having no old folder is the ordinary case and stays silent. The message appears only when
  // something by that name exists, and a link is examined itself, not followed.
  if (!from) {
    struct stat st {};
    if (::fstatat(top.get(), kOldDataFolder, &st, AT_SYMLINK_NOFOLLOW) == 0)
      std::cerr << "[housekeeping] " << path_text(server_folder / kOldDataFolder) << ": 폴더가 아니라서 옮기지 않았어요\n";
    return;
  }
  platform::UniqueFd to = plain_folder_below(top.get(), relative);
  if (!to) {
    std::cerr << "[housekeeping] " << path_text(current) << ": 폴더가 아니라서 옮기지 않았어요\n";
    return;
  }
  // The names are collected before the first move, so moving entries cannot disturb the listing.
  auto names = platform::entry_names_at(from.get());
  if (!names) return;
  for (const std::string& name : *names) {
    struct stat st {};
    // Only ENOENT proves the name free. A taken name or any other error leaves the entry in the
    // old folder, which then is not empty and survives the final unlinkat.
    if (::fstatat(to.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) continue;
    (void)move_entry_whole(WholePlace{server_folder, std::string(kOldDataFolder), from.get(), name},
                           WholePlace{server_folder, relative.generic_string(), to.get(), name});
  }
  ::unlinkat(top.get(), kOldDataFolder, AT_REMOVEDIR);  // only once empty
}

std::string timezone_file_text(long minutes) {
  return "{\"utcOffsetMinutes\":" + std::to_string(minutes) + "}\n";
}

// tm_gmtoff counts seconds east of UTC with daylight saving included: 32400 gives 540, and -12600
// gives -210. The result holds for this moment only, so the file has to be written again after a
// clock change.
long local_utc_offset_minutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff / 60;
}

Result<> write_timezone_file(const fs::path& server_folder) {
  fs::path dir = companion_data_dir(server_folder);
  std::error_code ec;
  // Folders that already exist are not an error, so this also serves a server whose add-on has
  // never run.
  fs::create_directories(dir, ec);
  if (ec) return fail("기록 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  if (auto written = write_file_atomically(dir / "timezone.json", timezone_file_text(local_utc_offset_minutes()));
      !written)
    return fail("timezone.json을 저장할 수 없어요: ", written.error());
  return {};
}

}  // namespace ov::live
