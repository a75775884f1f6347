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

// The records as read for a change; `unparsed` when the file is there but
// is not a valid array of them (kept aside before the change is written).
template <class T>
struct ReadList {
  std::vector<T> items;
  bool unparsed = false;
};

// The records; none when the file is missing or is not a valid array of
// them. A file that is there but cannot be read is the error `cannot_read`
// followed by the system's reason, and so is a path without an answer.
template <class T>
Result<ReadList<T>> read_list_store(const Result<std::filesystem::path>& path, std::string_view cannot_read) {
  if (!path) return fail(path.error());
  auto text = read_store_file(*path, cannot_read);
  if (!text) return fail(text.error());
  ReadList<T> read;
  if (!*text) return read;
  if (auto items = json::parse_json<std::vector<T>>(**text)) read.items = std::move(*items);
  else read.unparsed = true;
  return read;
}

template <class T>
Result<std::vector<T>> load_list_store(const Result<std::filesystem::path>& path, std::string_view cannot_read) {
  auto read = read_list_store<T>(path, cannot_read);
  if (!read) return fail(read.error());
  return std::move(read->items);
}

// Writes the records pretty-printed; the error is the system's text. A file
// that is there but cannot be read is never written over.
template <class T>
Result<> save_list_store(const std::filesystem::path& path, const std::vector<T>& items) {
  auto parses = [](std::string_view text) { return bool(json::parse_json<std::vector<T>>(text)); };
  if (auto kept = keep_if_unparseable(path, parses); !kept) return kept;
  return write_file_atomically(path, json::to_pretty(items));
}

// Reads the records once, lets `change` change them and say whether to
// write, and writes them (a file that did not parse kept aside first), all
// under the caller's lock of the store. A read that fails is the error, and
// nothing is written; a write that fails is `cannot_save` and the system's
// text. The records as they now stand.
template <class T, class Change>
Result<std::vector<T>> change_list_store(const Result<std::filesystem::path>& path, std::string_view cannot_read,
                                         std::string_view cannot_save, Change&& change) {
  auto read = read_list_store<T>(path, cannot_read);
  if (!read) return fail(read.error());
  Result<bool> changed = change(read->items);
  if (!changed) return fail(changed.error());
  if (*changed)
    if (auto written = replace_read_store(*path, json::to_pretty(read->items), read->unparsed); !written)
      return fail(cannot_save, written.error());
  return std::move(read->items);
}

}  // namespace ov
