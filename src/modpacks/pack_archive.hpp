#pragma once
// Reading modpack archives: entry names taken apart safely, the Modrinth
// index read out of a .mrpack, and a pack's folders unpacked below a server
// folder that is held open, so that neither a crafted name nor a link in the
// server folder carries a write outside it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "json/value.hpp"
#include "records/catalog.hpp"

namespace ov::modpacks {

// The limits an archive must pass before any of it is unpacked.
inline constexpr uint64_t kPackByteLimit = 2'147'483'648ull;
inline constexpr uint64_t kPackEntryLimit = 50'000;

// An entry's name as components ("/" and "\" separate; empty and "."
// parts dropped, ".." kept); nothing when it holds a NUL, is absolute or
// carries a drive, or when its ".." parts climb above the archive's root.
std::optional<std::vector<std::string>> entry_components(std::string_view name);

// `parts` less the leading components of `prefix` (compared whole, case
// counting), with every ".." taking away the part before it; nothing when
// the prefix does not lead. `climbs` is set when the rest leaves its top.
std::optional<std::vector<std::string>> below_prefix(const std::vector<std::string>& parts,
                                                     const std::vector<std::string>& prefix, bool& climbs);

// One entry at the archive's root read whole, with how it went; `text` is
// the entry's bytes, or the reader's error text.
struct RootEntry {
  enum Kind { Read, NotZip, Missing, Unreadable, TooLarge } kind = Read;
  std::string text;
};
RootEntry read_root_entry(const std::filesystem::path& pack, std::string_view name);

// The pack's modrinth.index.json as JSON, or the reader's Korean text.
Result<json::Value> read_mrpack_index(const std::filesystem::path& pack);

// Whether any entry starts with "overrides/" or "server-overrides/".
Result<bool> mrpack_has_overrides(const std::filesystem::path& pack);

// Copies the override entries into the folder, in archive order; the number
// of files written.
Result<size_t> extract_mrpack_overrides(const std::filesystem::path& pack, const std::filesystem::path& folder);

// Unpacks the entries below `prefix` into `folder`, after the archive passed
// the limits. `outside` is the refusal of a rest that climbs out.
Result<size_t> extract_pack_folder(const std::filesystem::path& pack, const std::vector<std::vector<std::string>>& prefixes,
                                   const std::filesystem::path& folder, std::string_view outside);

// The pack file a path names: the window's own, trimmed; a browser's or an
// agent's only among its own uploads, by the full path or by the upload's
// reference.
Result<std::string> pack_path_for(App& app, const Caller& caller, std::string_view path);

// Work that reads or writes a server folder on this computer: a server of an
// SSH host or a panel is refused by the feature's name before anything is
// touched, with the feature's name and the place's sentence.
Result<> require_server_here(std::string_view id, std::string_view feature);

// Command.
Result<std::vector<MrpackFileEntry>> preview_mrpack(App& app, const Caller& caller, std::string path);

}  // namespace ov::modpacks
