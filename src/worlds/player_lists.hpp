#pragma once
// The server's player list files (usercache.json, whitelist.json, ops.json,
// banned-players.json): reading them into PlayerEntry rows and editing one
// entry of a list without losing the others.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/world.hpp"

namespace ov {

inline constexpr std::string_view kNoUuid = "—";

// The entries of a list file's text under the file's label ("known",
// "whitelist", "ops", "banned"); none for text that is not a JSON array.
std::vector<PlayerEntry> read_json_list(std::string_view text, std::string_view label);

// Whether the text's array holds the uuid exactly ("uuid", else "UUID").
bool list_has_uuid(std::string_view text, std::string_view uuid);
// Whether it holds the name ("name" only), ASCII case aside; empty: false.
bool list_has_name(std::string_view text, std::string_view name);

// Removes the first element with the uuid, or appends the new entry of the
// action ("operator", "ban", anything else a whitelist entry). The text is
// written back with sorted keys and two-space indentation. A text that is
// not empty and not a JSON array is refused, so no entry is ever lost.
// Gives the new text and whether the entry was added.
Result<std::pair<std::string, bool>> toggle_json_list_entry(std::string_view text, std::string_view file_name,
                                                            std::string_view name, std::string_view uuid,
                                                            std::string_view action);

// A list file of a local server (`relative` to its folder, "ops.json" or
// "data/ops.json"), opened beneath the folder: a link may lead to a file
// inside it, never out ("서버 폴더 밖의 파일에는 접근할 수 없어요."); anything
// but a regular file of at most kLongestList bytes is refused. None when it
// is missing.
inline constexpr uint64_t kLongestList = uint64_t{16} << 20;
Result<std::optional<std::string>> read_local_list_file(const ServerInstance& server, std::string_view relative);

// toggle_json_list_entry on a local list file, read, changed and replaced
// beneath the folder under one lock so that two changes at once never lose
// each other. A missing file is an empty list.
Result<bool> toggle_local_list_file(const ServerInstance& server, std::string_view relative, std::string_view name,
                                    std::string_view uuid, std::string_view action);

}  // namespace ov
