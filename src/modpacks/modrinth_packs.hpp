#pragma once
// Modrinth modpacks: one page of the search, the newest pack file of a
// project fetched into uploads, and the download addresses of jars by their
// SHA-512 for the export.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/caller.hpp"
#include "core/result.hpp"
#include "records/catalog.hpp"

namespace ov {
class App;
}

namespace ov::files {
class UploadStore;
}

namespace ov::modpacks {

// The stored .mrpack's full path, an upload of the caller's. Blocking.
Result<std::string> fetch_newest_modpack(files::UploadStore& uploads, const Caller& caller,
                                         const std::string& project_id);

// SHA-512 -> the address of that file, asked in one request; empty on any
// failure. Blocking.
std::map<std::string, std::string> modrinth_urls_by_hash(const std::vector<std::string>& sha512s);

// Commands.
Result<CatalogPage> search_modpacks(std::string query, std::optional<uint32_t> page);
Result<std::string> download_modpack(App& app, const Caller& caller, std::string project_id);

}  // namespace ov::modpacks
