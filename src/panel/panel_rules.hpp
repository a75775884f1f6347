#pragma once
// Addresses and paths of a game-server panel, checked before anything is
// stored or sent. No I/O.
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace ov::panel {

inline constexpr std::string_view kServerFolderItself = "서버 폴더 자체는 다룰 수 없어요.";

// Trimmed, without trailing "/", with "http://" (a home address) or
// "https://" put in front when the scheme is missing. Plain http is allowed
// only to home addresses: the API key travels in a header on every call.
Result<std::string> normalize_panel_url(std::string_view typed);

// Loopback, private and link-local addresses and local-network names.
bool is_home_host(std::string_view host);

// "/" for the server folder, else "/" + the path with "/" separators and no
// trailing "/"; the server-path checks refuse what would leave the folder.
Result<std::string> normalize_panel_path(std::string_view path);

// The parent folder ("/" at the top) and the name of an item.
Result<std::pair<std::string, std::string>> normalize_panel_item_path(std::string_view path);

// Whether the pass-through call may send this path.
bool check_panel_call_path(std::string_view path);

}  // namespace ov::panel
