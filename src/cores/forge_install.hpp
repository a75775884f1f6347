#pragma once
// Forge and NeoForge publish an installer, not a server file: it is fetched
// with the digest their Maven repository states, run with Java in the server
// folder (where it writes run.sh and the libraries), then deleted.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace ov {
class EventHub;
}

namespace ov::cores {

struct InstallerJob {
  EventHub& events;
  const http::Client& client;
  std::string version;                // the Minecraft version
  std::optional<std::string> build;   // trimmed; none when empty
  std::filesystem::path folder;
  std::string_view operation_id;      // empty: cannot be cancelled
};

Result<> install_forge(const InstallerJob& job);
Result<> install_neoforge(const InstallerJob& job);

// The 40-character SHA-1 from "<installer address>.sha1".
Result<std::string> fetch_maven_sha1(const http::Client& client, const std::string& installer_url);

// Runs `java -jar installer --installServer` in the folder until it ends or
// the operation is cancelled. A failure leaves installer-log.txt and quotes
// the Java used and the last lines of the installer's output.
Result<> run_server_installer(const std::string& java, const std::filesystem::path& installer,
                              const std::filesystem::path& folder, std::string_view core,
                              std::string_view operation_id);

}  // namespace ov::cores
