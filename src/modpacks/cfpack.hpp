#pragma once
// CurseForge modpacks. Mod authors on CurseForge can block downloads by
// other programs, so the app never fetches a pack's mods: it unpacks the
// pack's overrides into the server and leaves a list of the mods to fetch
// by hand.
#include <filesystem>
#include <string>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "records/modpack.hpp"

namespace ov {
class App;
}

namespace ov::modpacks {

inline constexpr std::string_view kModListName = "모드팩-직접-받을-목록.txt";

Result<Pack> read_cfpack(const std::filesystem::path& pack);
Result<size_t> extract_cfpack_overrides(const std::filesystem::path& pack, const std::filesystem::path& folder);
// The list file's path.
Result<std::filesystem::path> write_cfpack_mod_list(const Pack& pack, const std::filesystem::path& folder);

// Commands.
Result<Pack> preview_cfpack(App& app, const Caller& caller, std::string path);
Result<CfImportResult> import_cfpack(App& app, const Caller& caller, std::string id, std::string path);

}  // namespace ov::modpacks
