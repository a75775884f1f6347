/*
 * Sorts folder listings by computing each row's key once, ordering indexes over those keys and
 * then moving the rows into that order. Both public sorts share this path and differ only in the
 * row type and its folder flag.
 */
#include "files/file_order.hpp"

#include <algorithm>
#include <numeric>

#include "records/text_case.hpp"

namespace ov::files {
namespace {

template <class Row, class IsDir, class Name>
void sort_rows_by_name(std::vector<Row>& rows, IsDir is_dir, Name name) {
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const Row& row : rows) keys.push_back(name_order_key(name(row)));
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    bool da = is_dir(rows[a]), db = is_dir(rows[b]);
    // The kinds differ here, so da alone puts the folder first.
    if (da != db) return da;
    return keys[a] < keys[b];
  });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  // Files b, A, c have keys b, a, c and give order 1, 0, 2; each index occurs once, so no row is
  // moved twice.
  for (size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

}  // namespace

std::string name_order_key(std::string_view name) {
  // Without the cast, a signed char would make bytes from 0x80 up negative and pass them as ASCII.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return lowercase(name);
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

void sort_browse_entries(std::vector<BrowseEntry>& entries) {
  sort_rows_by_name(entries, [](const BrowseEntry& e) { return e.isDir; },
                    [](const BrowseEntry& e) -> std::string_view { return e.name; });
}

void sort_file_rows(std::vector<FileRow>& rows) {
  sort_rows_by_name(rows, [](const FileRow& r) { return r.directory; },
                    [](const FileRow& r) -> std::string_view { return r.name; });
}

}  // namespace ov::files
