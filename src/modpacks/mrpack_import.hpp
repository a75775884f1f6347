#pragma once
// Putting a Modrinth modpack into a server folder: the index checked whole
// before any download, every file fetched into a private staging folder and
// checked against its SHA-512, then copied into place, then the overrides.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/registry.hpp"
#include "core/result.hpp"
#include "json/record.hpp"
#include "records/inputs.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
namespace http {
class Client;
}
}  // namespace ov

namespace ov::modpacks {

// One file of a pack to fetch: its cleaned path below the target folder.
struct MrpackDownload {
  std::string path;
  std::string url;
  std::string sha512;
};

// Fetches each file below the folder and checks its digest, sending
// "server-download" (stage "mods") before each; the first failure stops it.
Result<> download_pack_files(App& app, const ServerInstance& server, const std::filesystem::path& staging,
                             const http::Client& client, const std::vector<MrpackDownload>& files);

// (mod files installed, override files written).
using ImportCounts = std::pair<size_t, size_t>;

// The whole pack put together in an empty folder: its files fetched and
// checked, then its overrides over them. Blocking.
Result<ImportCounts> import_mrpack_into(App& app, const ServerInstance& server, const MrpackImportInput& input,
                                        const std::filesystem::path& target);

// The local import: stop check, the server's folder, the work on a worker
// and the audit entry; the number of mod files installed.
Result<size_t> import_mrpack_local(App& app, const MrpackImportInput& input);

// Command.
Result<usize> import_mrpack(App& app, const Caller& caller, MrpackImportInput input);

}  // namespace ov::modpacks
