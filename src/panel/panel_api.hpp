#pragma once
// The handle of one registered panel and its request core: every request to
// a panel goes through Api::call, which picks the key by path and turns each
// failure into one Korean sentence ending with the path in brackets. A
// missing item is recognised by "(404" in that sentence.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "json/value.hpp"
#include "records/panel.hpp"
#include "records/transfer.hpp"

namespace ov::panel {

inline constexpr std::string_view kPanelUserAgent = "Ostrivelkane/0.1.0 (Linux desktop app)";
inline constexpr std::string_view kNotAdmin =
    "사용자로 등록한 패널이에요. 서버를 만들려면 관리자로 다시 등록해주세요.";

// One panel server as the per-server routes address it.
struct ServerRef {
  std::string server;  // the panel's short identifier
  std::string daemon;  // "wings", "elytra" or empty (then "elytra")
};

struct RequestBody {
  enum class Kind { None, Json, Text } kind = Kind::None;
  std::string bytes;  // compact JSON or the text

  static RequestBody none() { return {}; }
  static RequestBody json(const json::Value& value);
  static RequestBody text(std::string text) { return {Kind::Text, std::move(text)}; }
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

enum class ItemKind { Absent, Folder, File };

struct SocketCredentials {
  std::string socket;
  std::string token;
};

struct AccountOwner {
  uint32_t id = 0;
  std::string username;
  bool admin = false;
};

struct PanelResources {
  std::string state = "offline";
  double cpu_absolute = 0;
  double memory_bytes = 0;
  double memory_limit_bytes = 0;
  double disk_bytes = 0;
  double network_rx_bytes = 0;
  double network_tx_bytes = 0;
  double uptime = 0;
};

struct PanelBackup {
  std::string uuid;
  std::string name;
  double bytes = 0;
  uint64_t created_at = 0;  // seconds since 1970
  bool completed = false;
  bool is_successful = false;
  bool is_locked = false;
};

// Called after every received chunk with the bytes so far and the length the
// daemon stated (0 when none).
using DownloadProgress = std::function<void(uint64_t received, uint64_t stated)>;
// Fills `into` with the next bytes of an upload; 0 at the end, nothing when
// the source cannot be read (its text is the failure).
using UploadSource = std::function<Result<size_t>(char* into, size_t capacity)>;

struct Api {
  std::string base_url;
  std::optional<std::string> account_key;
  std::optional<std::string> app_key;
  bool admin = false;

  // --- request core
  Result<std::string> call(std::string_view method, std::string_view path, const QueryPairs& query,
                           const RequestBody& body) const;
  Result<json::Value> parse_json(std::string_view method, std::string_view path,
                                 const RequestBody& body = RequestBody::none()) const;
  // The answer as compact JSON text, its members in the panel's order ("null"
  // for an empty answer): screens pick "the first the panel lists".
  Result<std::string> json_text(std::string_view method, std::string_view path, const RequestBody& body) const;
  Result<json::Value> client(std::string_view path) const;
  Result<json::Value> application(std::string_view path) const;
  Result<std::vector<json::Value>> all_pages(std::string_view path) const;

  // --- account, start-up, console socket, resources
  Result<AccountOwner> account() const;
  Result<std::string> server_daemon_type(std::string_view identifier) const;
  Result<SocketCredentials> websocket(const ServerRef& ref) const;
  Result<PanelStartup> startup(const ServerRef& ref) const;
  Result<PanelResources> resources(const ServerRef& ref) const;

  // --- files
  Result<std::vector<FileRow>> list_files(const ServerRef& ref, std::string_view folder) const;
  Result<std::string> read_file(const ServerRef& ref, std::string_view path) const;
  Result<> write_file(const ServerRef& ref, std::string_view path, std::string content) const;
  Result<std::string> download_url(const ServerRef& ref, std::string_view path) const;
  Result<std::string> download_file(const ServerRef& ref, std::string_view path, uint64_t cap) const;
  // Streams into `target` through a hidden temporary file beside it.
  Result<> download_to_path(const ServerRef& ref, std::string_view path, const std::string& target,
                            const DownloadProgress& progress) const;
  Result<> upload_file(const ServerRef& ref, std::string_view folder, std::string_view name,
                       std::string_view bytes) const;
  // The same, with the bytes read from `source` as they are sent.
  Result<> upload_stream(const ServerRef& ref, std::string_view folder, std::string_view name, uint64_t size,
                         const UploadSource& source) const;
  Result<> rename_file(const ServerRef& ref, std::string_view from, std::string_view to) const;
  Result<> delete_files(const ServerRef& ref, const std::vector<std::string>& paths) const;
  Result<> create_folder(const ServerRef& ref, std::string_view folder, std::string_view name) const;

  // --- archives, backups, console
  Result<std::string> compress_files(const ServerRef& ref, std::string_view folder,
                                     const std::vector<std::string>& names) const;
  Result<> decompress_file(const ServerRef& ref, std::string_view archive) const;
  Result<> create_backup(const ServerRef& ref, std::string_view name) const;
  Result<std::vector<PanelBackup>> list_backups(const ServerRef& ref) const;
  Result<> send_command(const ServerRef& ref, std::string_view command) const;

  // --- detection
  // The first `limit` bytes of a file, from the daemon's signed address; the
  // rest of the body is never read.
  Result<std::string> read_file_head(const ServerRef& ref, std::string_view path, size_t limit) const;
  // The name of the server's egg; none when either lookup fails.
  std::optional<std::string> egg_name(std::string_view identifier) const;
};

// "/api/client/servers/<daemon or elytra>/<identifier><suffix>".
std::string client_server_path(const ServerRef& ref, std::string_view suffix);

// Present with its folder flag, or absent (also when the parent answers 404).
Result<ItemKind> list_panel_dir_if_present(const Api& api, const ServerRef& ref, std::string_view path);

Result<> require_panel_admin(const Api& api);

// application/x-www-form-urlencoded form of one name or value.
std::string form_encode(std::string_view text);

// 20 seconds for a request; the transfer client 20 to connect and 1,800 for
// the whole transfer.
Result<http::Client> panel_http_client();
Result<http::Client> panel_transfer_client();

// A request's failure in our words, never its address (a daemon's carries
// its signed token).
std::string describe_request_error(const http::Error& error);
// "404 Not Found"; "<unknown status code>" after a code without a phrase.
std::string status_words(uint16_t status);
std::string panel_error_message(uint16_t status, std::string_view body, bool application_path);
std::string json_value_text(const json::Value* value);
// "/meta/pagination/total_pages" when a non-negative integer; 1 otherwise.
uint64_t total_pages(const json::Value& answer);

// (instance id, figures or the reason there are none).
std::pair<std::string, Result<PanelResources>> query_server_resources(std::string instance_id,
                                                                      const ServerRef& ref, const Api* api);

// One server of a live-resources cycle; servers of one panel share a handle.
struct ResourceQuery {
  std::string instance_id;
  ServerRef ref;
  std::shared_ptr<const Api> api;  // none when the panel has no handle
};
inline constexpr size_t kResourceRequestsInFlight = 16;

// Every query of a cycle, at most 16 requests in flight; results in query order.
std::vector<std::pair<std::string, Result<PanelResources>>> query_resources_together(
    const std::vector<ResourceQuery>& queries);

// Whole seconds since 1970 of an RFC 3339 text; 0 when it is not one or lies
// at or before the epoch.
uint64_t rfc3339_seconds(const json::Value* value);

namespace testing {
// Test-only: shorter limits for the two clients.
struct Limits {
  std::chrono::milliseconds request{std::chrono::seconds(20)};
  std::chrono::milliseconds connect{std::chrono::seconds(20)};
  std::chrono::milliseconds transfer{std::chrono::seconds(1800)};
};
void set_limits(std::optional<Limits> limits);
}  // namespace testing

}  // namespace ov::panel
