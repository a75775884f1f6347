#pragma once
// The order of folder listings on every place: folders first, then by the
// name in full Unicode lower case compared byte by byte; stable, so names
// equal in lower case keep the order they came in.
#include <string>
#include <string_view>
#include <vector>

#include "records/files.hpp"
#include "records/transfer.hpp"

namespace ov::files {

// The key names are compared by (an ASCII name is lowered without a table).
std::string name_order_key(std::string_view name);

void sort_browse_entries(std::vector<BrowseEntry>& entries);
void sort_file_rows(std::vector<FileRow>& rows);

}  // namespace ov::files
