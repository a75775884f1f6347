#pragma once
// The HTTP client for outside services. Redirects are never followed by the
// transport itself: a redirect policy is asked before every hop, with the
// next address and the addresses visited so far. Time limits apply to each
// wait (the answer to a request, each read of the body), never to the whole
// transfer, so a large download on a slow line is not cut off.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::http {

inline constexpr std::string_view kUserAgent = "Ostrivelkane/0.1.0 (local Windows desktop app)";
// The user agent of the playit and cloudflared downloads and of log sharing.
inline constexpr std::string_view kPlainUserAgent = "Ostrivelkane (local Windows desktop app)";
// Addresses a redirect chain may visit, the first request's included.
inline constexpr size_t kMaxVisited = 10;

enum class Redirect : uint8_t {
  Follow,
  Stop,    // the redirect answer itself becomes the response
  Refuse,  // the request fails with the reason
};

struct RedirectDecision {
  Redirect action = Redirect::Follow;
  std::string reason;
};

using RedirectPolicy =
    std::function<RedirectDecision(std::string_view next, std::span<const std::string> visited)>;

// Outside services: HTTPS only.
RedirectDecision redirect_guard(std::string_view next, std::span<const std::string> visited);
// The game-server panel: HTTPS, or plain HTTP to a host of the local network.
RedirectDecision panel_redirect_guard(std::string_view next, std::span<const std::string> visited);

enum class Failure : uint8_t { Other, TimedOut, Connect };

struct Error {
  std::string message;             // the client's own text
  std::string reason;              // a refusing redirect policy's text, else empty
  std::optional<uint16_t> status;  // set for an answer with an error status
  Failure kind = Failure::Other;   // what callers that word failures themselves tell apart

  // What callers that show a failure's reason show.
  const std::string& why() const { return reason.empty() ? message : reason; }
};

template <class T = void>
using HttpResult = std::expected<T, Error>;

struct Header {
  std::string name;
  std::string value;
};

// Hands the next bytes of a streamed body; 0 at its end, -1 to abort.
using BodySource = std::function<long(char* into, size_t capacity)>;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // When set, the body is read from here instead (`body_size` bytes), so a
  // large upload is never held whole in memory.
  BodySource body_source;
  uint64_t body_size = 0;
};

// The standard phrase of a status ("Not Found"); empty when there is none.
std::string_view reason_phrase(uint16_t status);

// "HTTP status client error (404 Not Found) for url (URL)".
std::string status_text(uint16_t status, std::string_view url);

// An answer whose body has not been read yet. Reads come as the connection
// delivers them, at most as many bytes as asked for.
class Response {
 public:
  struct Transfer;
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  uint16_t status() const;
  // The address that gave this answer (after the followed redirects).
  const std::string& url() const;
  // The announced body length; nothing when the server announced none.
  std::optional<uint64_t> content_length() const;
  // The first header of that name (any letter case).
  std::optional<std::string> header(std::string_view name) const;

  // The next bytes of the body; 0 at its end.
  HttpResult<size_t> read(std::span<char> into);
  // The rest of the body.
  HttpResult<std::string> text();
  // Fails for an answer with status 4xx or 5xx.
  HttpResult<> error_for_status() const;

 private:
  std::unique_ptr<Transfer> transfer_;
};

class Client {
 public:
  HttpResult<Response> send(Request request) const;
  HttpResult<Response> get(std::string url) const;

  Client& user_agent(std::string agent);
  Client& redirect_policy(RedirectPolicy policy);
  Client& wait_limit(std::chrono::milliseconds limit);
  Client& connect_limit(std::chrono::milliseconds limit);
  // Trusts the authority in `ca_pem` besides the system's.
  Client& extra_authority(std::string_view ca_pem);

 private:
  std::string user_agent_{kUserAgent};
  RedirectPolicy policy_ = redirect_guard;
  std::chrono::milliseconds wait_{std::chrono::seconds(30)};
  std::optional<std::chrono::milliseconds> connect_;
  // the system's bundle with the extra authority; null: the system's own
  std::shared_ptr<const std::string> authorities_;
};

// The user agent, redirect_guard, and `seconds` as the limit of each wait.
Result<Client> http_client_with_timeout(uint64_t seconds);
// 30 seconds a wait, 5 seconds to establish each connection.
Result<Client> http_client();

namespace testing {
// Test-only seam: sends connections to a local fake and trusts its
// certificate authority instead of the system's. Entries are curl's
// CONNECT_TO form, "HOST:PORT:CONNECT-HOST:CONNECT-PORT". The product never
// calls this, and nothing outside code can switch it on.
struct Routing {
  std::vector<std::string> connect_to;
  std::string ca_pem;
};
void set_routing(std::optional<Routing> routing);
}  // namespace testing

}  // namespace ov::http
