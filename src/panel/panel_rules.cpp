/*
 * Turns typed panel addresses and server paths into one settled form or a failure message, and
 * judges raw API paths with a yes or no. Item paths are built on the folder-path rules, so both
 * refuse the same input. Nothing is kept between calls, so their order is free.
 */
#include "panel/panel_rules.hpp"

#include "base/text.hpp"
#include "core/url_rules.hpp"
#include "files/instance_files.hpp"
#include "files/relative_path.hpp"

namespace ov::panel {
namespace {

constexpr std::string_view kUrlBlank = "패널 주소를 입력해주세요.";
constexpr std::string_view kUrlMalformed = "패널 주소가 형식이 맞지 않아요: ";
constexpr std::string_view kPlainHttpOutside =
    "밖에 있는 패널은 https로만 붙어요. API 키가 머리글로 매번 지나가서, 평문이면 인터넷에 그대로 샙니다. "
    "(192.168.… 같은 집 안 주소는 http도 돼요.)";

std::string_view trim_slashes(std::string_view text) {
  while (!text.empty() && (text.front() == '/' || text.front() == '\\')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_home_host(std::string_view host) { return is_local_network_host(host); }

Result<std::string> normalize_panel_url(std::string_view typed) {
  std::string text = trim(typed);
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return fail(std::string(kUrlBlank));
  std::string candidate;
  if (text.starts_with("https://") || text.starts_with("http://")) {
    candidate = text;
  } else {
    auto guess = url_parts("http://" + text);
    if (!guess) return fail(std::string(kUrlMalformed) + std::string(typed));
    bool home = !guess->host.empty() && is_home_host(guess->host);
    candidate = (home ? "http://" : "https://") + text;
  }
  auto parts = url_parts(candidate);
  if (!parts) return fail(std::string(kUrlMalformed) + std::string(typed));
  // This also covers a scheme the user typed.
  if (parts->scheme == "http" && (parts->host.empty() || !is_home_host(parts->host)))
    return fail(std::string(kPlainHttpOutside));
  return candidate;
}

Result<std::string> normalize_panel_path(std::string_view path) {
  std::string trimmed = trim(path);
  std::string text(trim_slashes(trimmed));
  if (text.empty()) return std::string("/");
  // Separators are unified before the check, so `mods\a.jar` and `mods/a.jar` are judged and
  // returned alike.
  for (char& c : text)
    if (c == '\\') c = '/';
  auto checked = files::check_relative_path(text);
  if (!checked)
    return fail(std::string(checked.error() == files::PathError::Outside ? files::kOutsideFile : files::kBadPath));
  return "/" + text;
}

Result<std::pair<std::string, std::string>> normalize_panel_item_path(std::string_view path) {
  auto normal = normalize_panel_path(path);
  if (!normal) return fail(normal.error());
  // "/mods/a.jar" gives "/mods" and "a.jar"; "/a.jar" has an empty parent, returned as "/".
  auto [parent, name] = split_last_slash(*normal);
  if (name.empty()) return fail(std::string(kServerFolderItself));
  return std::pair{parent.empty() ? std::string("/") : std::string(parent), std::string(name)};
}

bool check_panel_call_path(std::string_view path) {
  if (!path.starts_with("/api/client") && !path.starts_with("/api/application")) return false;
  // These are refused anywhere in the text, the query included, so a name like "a..b" fails too.
  if (path.find("://") != std::string_view::npos || path.find("..") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return false;
  for (size_t i = 0; i < path.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(path, i, length);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_space(c)) return false;
    // A decoded length of zero still moves on one byte, so the loop ends.
    i += length ? length : 1;
  }
  return true;
}

}  // namespace ov::panel
