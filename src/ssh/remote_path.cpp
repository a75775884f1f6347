#include "ssh/remote_path.hpp"

#include "core/messages.hpp"
#include "core/text.hpp"

namespace ov {
namespace {

// The component rules a host path keeps: no part leaves the folder, none
// holds a NUL, and something is left once "." parts are skipped.
Result<> check_host_relative_path(std::string_view relative) {
  bool named = false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    if (part == "..") return fail(std::string(kPathOutsideServerFolder));
    if (part.find('\0') != std::string_view::npos) return fail(std::string(msg::kMalformedFilePath));
    if (!part.empty() && part != ".") named = true;
    start = end + 1;
  }
  if (!named) return fail(std::string(msg::kMalformedFilePath));
  return {};
}

}  // namespace

Result<std::string> join_remote_path(std::string_view folder, std::string_view relative) {
  std::string rel = trim(relative);
  for (char& c : rel)
    if (c == '\\') c = '/';
  size_t lead = rel.find_first_not_of('/');
  rel.erase(0, lead == std::string::npos ? rel.size() : lead);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (rel.empty()) return folder.empty() ? std::string("/") : std::string(folder);
  if (auto checked = check_host_relative_path(rel); !checked) return fail(checked.error());
  return std::string(folder) + "/" + rel;
}

Result<std::string> check_folder_name(std::string_view name) {
  std::string cleaned = trim(name);
  size_t first = cleaned.find_first_not_of('/');
  if (first == std::string::npos) return fail(std::string(kBadFolderName));
  size_t last = cleaned.find_last_not_of('/');
  cleaned = cleaned.substr(first, last - first + 1);
  if (cleaned.find('/') != std::string::npos || cleaned.find('\\') != std::string::npos || cleaned.front() == '.')
    return fail(std::string(kBadFolderName));
  return cleaned;
}

}  // namespace ov
