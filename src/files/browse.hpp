#pragma once
// browse_server_files: one level of one folder of a server, page by page on
// this computer, whole on SSH hosts and panels.
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "files/folder_order.hpp"
#include "files/local_folder.hpp"
#include "records/files.hpp"

namespace ov {
class App;
}

namespace ov::files {

// The default and the largest page of a local folder.
inline constexpr uint32_t kBrowsePage = 500;
// The item count of remote rows: not counted.
inline constexpr uint64_t kNotCounted = 4294967295;
// Names of the app's own working folders, hidden from local listings.
inline constexpr std::string_view kHiddenPrefix = ".ostrivelkane";

// The folder orders kept for local pages.
FolderOrders& browse_folder_orders();

// One page of a local folder already resolved inside the server folder.
Result<BrowsePage> list_local_folder_page(const LocalFolder& folder, const LocalItem& target,
                                          std::optional<uint32_t> offset, std::optional<uint32_t> limit);

Result<BrowsePage> browse_server_files(App& app, std::string id, std::string path, std::optional<uint32_t> offset,
                                       std::optional<uint32_t> limit);

}  // namespace ov::files
