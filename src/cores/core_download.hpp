#pragma once
// Puts a core into a server folder: asks its publisher where the file for
// exactly this version and build lies and which digest it states, then
// downloads it with progress and cancel. Forge and NeoForge run their
// installer instead (cores/forge_install.hpp).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/downloads.hpp"
#include "core/http_client.hpp"
#include "core/result.hpp"

namespace ov {
class EventHub;
}

namespace ov::cores {

// The Linux x64 build of Pumpkin in a release.
inline constexpr std::string_view kPumpkinAsset = "pumpkin-X64-Linux";

// "server-download" with a stage and no byte counts.
void send_download_stage(EventHub& events, std::string_view stage, std::string_view core, std::string_view version);

Result<DownloadSpec> resolve_vanilla_download(const http::Client& client, const std::string& version);
Result<DownloadSpec> resolve_papermc_download(const http::Client& client, const std::string& project,
                                              const std::string& version, const std::optional<std::string>& build);
Result<DownloadSpec> resolve_velocity_download(const http::Client& client, const std::string& project);
Result<DownloadSpec> resolve_purpur_download(const http::Client& client, const std::string& version,
                                             const std::optional<std::string>& build);
Result<DownloadSpec> resolve_fabric_download(const http::Client& client, const std::string& version,
                                             const std::optional<std::string>& build);
Result<DownloadSpec> resolve_pumpkin_download(const http::Client& client, const std::string& tag);

// The file to run (folder/server.jar or folder/pumpkin), or none when an
// installer laid the server out to start from its own start file. Blocking:
// run it through run_on_network_worker. An empty operation id cannot be
// cancelled; a build is passed trimmed, none when empty.
Result<std::optional<std::filesystem::path>> install_server_core(EventHub& events, std::string_view core,
                                                                  std::string_view version,
                                                                  const std::optional<std::string>& build,
                                                                  const std::filesystem::path& folder,
                                                                  std::string_view operation_id);

}  // namespace ov::cores
