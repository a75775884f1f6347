#pragma once
// The companion add-on's files in a server: which flavour a core takes, the
// file name of the build that fits a game version, how an installed file is
// recognised, the status shown for a server, the clean-up of earlier files,
// the move of the older data folder, and timezone.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "records/addon.hpp"
#include "records/instance.hpp"

namespace ov::live {

enum class CompanionKind { Plugin, Mod, Fabric, Pumpkin };

// The build this version installs.
inline constexpr uint32_t kCompanionBuild = 22;

// By the core name, case included; none for cores without an add-on.
std::optional<CompanionKind> companion_kind_for_core(std::string_view core);
std::filesystem::path companion_addon_dir(const std::filesystem::path& server_folder, CompanionKind kind);
std::optional<std::string> companion_addon_file_name(CompanionKind kind, std::string_view game_version,
                                                     uint32_t build);
std::vector<std::string> companion_addon_versions(CompanionKind kind);
// The build number the name carries when it is an add-on file of that flavour.
std::optional<uint32_t> is_companion_addon_file(CompanionKind kind, std::string_view file_name);

using InstalledCompanion = std::pair<std::string, uint32_t>;  // file name, build
// The highest build installed; the later listed wins a tie.
std::optional<InstalledCompanion> find_companion_addon_file(const std::filesystem::path& server_folder,
                                                           CompanionKind kind);
AddonStatus companion_addon_for_instance(const ServerInstance& server,
                                         const std::optional<InstalledCompanion>& installed, bool running);

// Deletes every add-on file of any flavour; failures are ignored.
void remove_old_companion_addons(const std::filesystem::path& addon_folder);
// Moves the older layout's "ostrivelkane" folder into the data folder when
// both are plain folders of the server folder (a link at either end moves
// nothing, and says so on standard error); entries whose names are taken
// there stay.
void relocate_companion_data(const std::filesystem::path& server_folder);

// {"utcOffsetMinutes":N} and a line feed, N the local offset now.
std::string timezone_file_text(long utc_offset_minutes);
long local_utc_offset_minutes();
Result<> write_timezone_file(const std::filesystem::path& server_folder);

}  // namespace ov::live
