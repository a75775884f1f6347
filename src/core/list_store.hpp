#pragma once
// The stores that are one JSON array of records in the app data folder
// (tasks, bookmarks, the automation history): read whole, and written whole
// and atomically after an unreadable file was kept aside. Include it only in
// the .cpp of such a store.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/result.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace ov {

// The records; none when the path has no answer, or the file is missing, no
// regular file, unreadable, or not a valid array of them.
template <class T>
std::vector<T> load_list_store(const Result<std::filesystem::path>& path) {
  if (!path) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  auto items = json::parse_json<std::vector<T>>(*text);
  return items ? std::move(*items) : std::vector<T>{};
}

// Writes the records pretty-printed; the error is the system's text.
template <class T>
Result<> save_list_store(const std::filesystem::path& path, const std::vector<T>& items) {
  keep_if_unparseable(path, [](std::string_view text) { return bool(json::parse_json<std::vector<T>>(text)); });
  return write_file_atomically(path, json::to_pretty(items));
}

}  // namespace ov
