#pragma once
// The stores that are one JSON array of records in the app data folder
// (tasks, bookmarks, the automation history): read whole, and written whole
// and atomically after a file that does not parse was kept aside. Include it
// only in the .cpp of such a store.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/result.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"

namespace ov {

// The records; none when the file is missing or is not a valid array of
// them (kept aside at the next save). A file that is there but cannot be
// read is the error `cannot_read` followed by the system's reason, and so is
// a path without an answer.
template <class T>
Result<std::vector<T>> load_list_store(const Result<std::filesystem::path>& path, std::string_view cannot_read) {
  if (!path) return fail(path.error());
  auto text = read_store_file(*path, cannot_read);
  if (!text) return fail(text.error());
  if (!*text) return std::vector<T>{};
  auto items = json::parse_json<std::vector<T>>(**text);
  return items ? std::move(*items) : std::vector<T>{};
}

// Writes the records pretty-printed; the error is the system's text. A file
// that is there but cannot be read is never written over.
template <class T>
Result<> save_list_store(const std::filesystem::path& path, const std::vector<T>& items) {
  auto parses = [](std::string_view text) { return bool(json::parse_json<std::vector<T>>(text)); };
  if (auto kept = keep_if_unparseable(path, parses); !kept) return kept;
  return write_file_atomically(path, json::to_pretty(items));
}

}  // namespace ov
