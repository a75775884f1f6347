#pragma once
// Add-on files fetched from Modrinth for one server. Each lands in a private
// folder (0700) of the server's working folder and is checked against its
// SHA-512 before anything else sees it; the folder goes with the object, so
// a failed or abandoned fetch leaves nothing behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/downloads.hpp"
#include "core/result.hpp"

namespace ov {
class App;
namespace http {
class Client;
}
}  // namespace ov

namespace ov::addons {

class FetchedFiles {
 public:
  static Result<FetchedFiles> open(std::string_view server_id);
  FetchedFiles(FetchedFiles&& other) noexcept;
  FetchedFiles& operator=(FetchedFiles&&) = delete;
  ~FetchedFiles();

  // The file, downloaded under `file_name` and checked; a mismatch deletes
  // it and fails with the SHA-512 text.
  Result<std::filesystem::path> fetch(const http::Client& client, std::string_view url, std::string_view sha512,
                                      std::string_view file_name, const DownloadProgress& progress);

 private:
  explicit FetchedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

// Sends "addon-download" {serverId, projectId, file, received, total}.
void emit_addon_download(App& app, std::string_view server_id, std::string_view project_id, std::string_view file,
                         uint64_t received, std::optional<uint64_t> total);

// The progress of one download: every block to the window; the browsers'
// copy at most once per whole percent (and for the last block), so one
// large jar cannot push every other event out of their queue.
DownloadProgress addon_download_progress(App& app, std::string server_id, std::string project_id,
                                         std::string file);

}  // namespace ov::addons
