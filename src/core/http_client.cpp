#include "core/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/text.hpp"
#include "core/url_rules.hpp"
#include "core/whole_file.hpp"

namespace ov::http {
namespace {

using Clock = std::chrono::steady_clock;

// One read hands over at most this much; more waits in the spill buffer, and
// past this much there the transfer is paused so memory stays bounded.
constexpr size_t kPiece = 64 * 1024;

const std::string& global_init_error() {
  static const std::string error = [] {
    CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code == CURLE_OK ? std::string() : std::string(curl_easy_strerror(code));
  }();
  return error;
}

std::mutex routing_lock;
std::shared_ptr<const testing::Routing> routing;

std::shared_ptr<const testing::Routing> current_routing() {
  std::lock_guard lock(routing_lock);
  return routing;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::string_view standard_reason_phrase(uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port, as a redirect compares them.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<Origin> out;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    auto part = [&](CURLUPart which, unsigned flags) {
      char* text = nullptr;
      std::string value;
      if (curl_url_get(parsed, which, &text, flags) == CURLUE_OK && text) value = text;
      curl_free(text);
      return value;
    };
    out = Origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    out->host = ascii_lower(out->host);
  }
  curl_url_cleanup(parsed);
  return out;
}

// Credentials go only to the origin they were meant for.
void drop_credentials(std::vector<Header>& headers) {
  std::erase_if(headers, [](const Header& h) {
    return equal_ignoring_ascii_case(h.name, "authorization") || equal_ignoring_ascii_case(h.name, "cookie") ||
           equal_ignoring_ascii_case(h.name, "proxy-authorization");
  });
}

void drop_body(Request& request) {
  request.body.clear();
  request.body_source = nullptr;
  std::erase_if(request.headers, [](const Header& h) {
    return equal_ignoring_ascii_case(h.name, "content-type") || equal_ignoring_ascii_case(h.name, "content-length");
  });
}

}  // namespace

RedirectDecision redirect_guard(std::string_view next, std::span<const std::string> visited) {
  auto parts = url_parts(next);
  if (!parts || parts->scheme != "https")
    return {Redirect::Refuse, "HTTPS가 아닌 곳으로 넘어가려 해서 멈췄어요."};
  if (visited.size() >= kMaxVisited) return {Redirect::Stop, {}};
  return {Redirect::Follow, {}};
}

RedirectDecision panel_redirect_guard(std::string_view next, std::span<const std::string> visited) {
  auto parts = url_parts(next);
  bool allowed = parts && (parts->scheme == "https" ||
                           (parts->scheme == "http" && !parts->host.empty() &&
                            is_local_network_host(parts->host)));
  if (!allowed) return {Redirect::Refuse, "HTTPS가 아닌 바깥 주소로 넘어가려 해서 멈췄어요."};
  if (visited.size() >= kMaxVisited) return {Redirect::Stop, {}};
  return {Redirect::Follow, {}};
}

std::string status_text(uint16_t status, std::string_view url) {
  std::string_view kind = status >= 500   ? "server error"
                          : status >= 400 ? "client error"
                          : status >= 300 ? "redirection"
                          : status >= 200 ? "success"
                                          : "informational";
  std::string text = "HTTP status " + std::string(kind) + " (" + std::to_string(status);
  if (auto phrase = standard_reason_phrase(status); !phrase.empty()) text += " " + std::string(phrase);
  text += ") for url (" + std::string(url) + ")";
  return text;
}

// One request on its way: the curl handles, the answer's headers, and the
// hand-off of body bytes from curl's callback to read().
struct Response::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* connect_to = nullptr;
  char errors[CURL_ERROR_SIZE] = {};
  std::chrono::milliseconds wait{};
  BodySource source;

  std::string url;
  uint16_t status = 0;
  bool headers_done = false;
  std::vector<Header> headers;
  bool done = false;
  CURLcode result = CURLE_OK;

  char* target = nullptr;  // the caller's buffer during read()
  size_t capacity = 0, filled = 0;
  std::string spill;  // bytes that arrived beyond the caller's buffer
  size_t spill_at = 0;
  bool paused = false;

  Transfer() : multi(curl_multi_init()) {}
  ~Transfer() {
    end_request();
    if (multi) curl_multi_cleanup(multi);
  }

  void end_request() {
    if (easy) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    curl_slist_free_all(header_list);
    header_list = nullptr;
    curl_slist_free_all(connect_to);
    connect_to = nullptr;
    status = 0;
    headers_done = done = paused = false;
    result = CURLE_OK;
    headers.clear();
    spill.clear();
    spill_at = 0;
    errors[0] = '\0';
  }

  size_t spilled() const { return spill.size() - spill_at; }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t length = size * count;
    if (t->target && t->filled < t->capacity && t->spilled() == 0) {
      size_t take = std::min(length, t->capacity - t->filled);
      std::memcpy(t->target + t->filled, data, take);
      t->filled += take;
      if (take < length) t->spill.append(data + take, length - take);
      return length;
    }
    if (t->spilled() >= kPiece) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->spill.append(data, length);
    return length;
  }

  // The socket is close-on-exec from its first moment (curl's own is not),
  // so no program started meanwhile inherits a connection.
  static curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  static size_t on_send(char* into, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    long got = t->source(into, size * count);
    if (got < 0) return CURL_READFUNC_ABORT;
    return static_cast<size_t>(got);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t length = size * count;
    if (t->headers_done) return length;  // trailers
    std::string_view line = trim_blanks(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
      t->headers.clear();
    } else if (line.empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      // 1xx answers are followed by the real one
      if (code >= 200) {
        t->headers_done = true;
        t->status = static_cast<uint16_t>(code);
      }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->headers.push_back({std::string(trim_blanks(line.substr(0, colon))),
                            std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return length;
  }

  std::optional<std::string> start(const Request& request, const std::string& agent,
                                   std::chrono::milliseconds connect, const std::string* authorities) {
    end_request();
    url = request.url;
    if (!multi) return "out of memory";
    easy = curl_easy_init();
    if (!easy) return "out of memory";
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::open_socket);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kPiece));
    // HTTP/1.1 only: pausing a stream (how reads are held back) is what the
    // tests exercise there, and big downloads gain nothing from HTTP/2.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body_source) {
      source = request.body_source;
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::on_send);
      curl_easy_setopt(easy, CURLOPT_READDATA, this);
    } else if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
        request.method == "PATCH") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
    // No "Expect: 100-continue" pause before bodies.
    header_list = curl_slist_append(header_list, "Expect:");
    for (const Header& h : request.headers)
      header_list = curl_slist_append(header_list, (h.name + ": " + h.value).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);

    if (auto routed = current_routing()) {
      for (const std::string& entry : routed->connect_to)
        connect_to = curl_slist_append(connect_to, entry.c_str());
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to);
      curl_blob ca{const_cast<char*>(routed->ca_pem.data()), routed->ca_pem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    } else if (authorities) {
      curl_blob ca{const_cast<char*>(authorities->data()), authorities->size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return "cannot start the transfer";
    return std::nullopt;
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        done = true;
        result = msg->data.result;
      }
    }
  }

  // One round of curl's work; false when the multi handle itself failed.
  bool perform() {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    collect_finished();
    if (code != CURLM_OK && !done) {
      done = true;
      result = CURLE_FAILED_INIT;
      std::snprintf(errors, sizeof errors, "%s", curl_multi_strerror(code));
      return false;
    }
    return true;
  }

  // Waits for socket activity, at most until the deadline; false once it passed.
  bool await(Clock::time_point deadline) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left, 1000)), nullptr);
    return true;
  }

  std::string detail() const {
    if (errors[0]) return errors;
    return curl_easy_strerror(result);
  }

  void resume() {
    if (paused) {
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);  // may hand over the held bytes at once
    }
  }

  HttpResult<size_t> read(std::span<char> into) {
    if (into.empty()) return 0;
    if (size_t held = spilled()) {
      size_t take = std::min(held, into.size());
      std::memcpy(into.data(), spill.data() + spill_at, take);
      spill_at += take;
      if (spilled() == 0) {
        spill.clear();
        spill_at = 0;
      }
      return take;
    }
    if (done) return finish();
    target = into.data();
    capacity = into.size();
    filled = 0;
    resume();
    auto deadline = Clock::now() + wait;
    bool timed_out = false;
    while (filled < capacity && !done) {
      size_t before = filled;
      perform();
      if (filled > 0 && (filled == before || filled == capacity)) break;
      if (filled > 0 || done) continue;
      if (!await(deadline)) {
        timed_out = true;
        break;
      }
    }
    target = nullptr;
    size_t got = std::exchange(filled, 0);
    if (got > 0) return got;  // a failure at the end shows at the next read
    if (timed_out)
      return std::unexpected(Error{"error reading response body: operation timed out", {}, {}, Failure::TimedOut});
    return finish();
  }

  Failure failure_kind() const {
    if (result == CURLE_OPERATION_TIMEDOUT) return Failure::TimedOut;
    if (result == CURLE_COULDNT_CONNECT) return Failure::Connect;
    return Failure::Other;
  }

  HttpResult<size_t> finish() const {
    if (result == CURLE_OK) return 0;
    return std::unexpected(Error{"error reading response body: " + detail(), {}, {}, failure_kind()});
  }
};

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

uint16_t Response::status() const { return transfer_->status; }
const std::string& Response::url() const { return transfer_->url; }

std::optional<uint64_t> Response::content_length() const {
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0)
    return std::nullopt;
  return static_cast<uint64_t>(length);
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const Header& h : transfer_->headers)
    if (equal_ignoring_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

std::string_view reason_phrase(uint16_t status) { return standard_reason_phrase(status); }

HttpResult<size_t> Response::read(std::span<char> into) { return transfer_->read(into); }

HttpResult<std::string> Response::text() {
  std::string body;
  std::string piece(kPiece, '\0');
  for (;;) {
    auto got = read(piece);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return body;
    body.append(piece.data(), *got);
  }
}

HttpResult<> Response::error_for_status() const {
  uint16_t code = status();
  if (code >= 400 && code <= 599) return std::unexpected(Error{status_text(code, url()), {}, code});
  return {};
}

HttpResult<Response> Client::get(std::string url) const {
  Request request;
  request.url = std::move(url);
  return send(std::move(request));
}

HttpResult<Response> Client::send(Request request) const {
  auto failed = [&](std::string detail, Failure kind = Failure::Other) {
    return std::unexpected(Error{"error sending request for url (" + request.url + "): " + detail, {}, {}, kind});
  };
  if (const std::string& init = global_init_error(); !init.empty()) return failed(init);
  auto transfer = std::make_unique<Response::Transfer>();
  transfer->wait = wait_;
  std::vector<std::string> visited{request.url};
  for (;;) {
    if (auto refused = transfer->start(request, user_agent_, connect_.value_or(wait_), authorities_.get()))
      return failed(*refused);
    auto deadline = Clock::now() + wait_;
    while (!transfer->headers_done && !transfer->done) {
      transfer->perform();
      if (transfer->headers_done || transfer->done) break;
      if (!transfer->await(deadline)) return failed("operation timed out", Failure::TimedOut);
    }
    if (!transfer->headers_done) return failed(transfer->detail(), transfer->failure_kind());

    char* location = nullptr;
    curl_easy_getinfo(transfer->easy, CURLINFO_REDIRECT_URL, &location);
    if (!is_redirect_status(transfer->status) || !location || !policy_)
      return Response(std::move(transfer));
    std::string next = location;
    RedirectDecision decision = policy_(next, visited);
    if (decision.action == Redirect::Stop) return Response(std::move(transfer));
    if (decision.action == Redirect::Refuse)
      return std::unexpected(
          Error{"error following redirect for url (" + request.url + "): " + decision.reason, decision.reason});

    uint16_t status = transfer->status;
    bool keeps_method = status == 307 || status == 308;
    if (!keeps_method && request.method != "GET" && request.method != "HEAD" &&
        (status == 303 || request.method == "POST")) {
      request.method = "GET";
      drop_body(request);
    }
    if (origin_of(request.url) != origin_of(next)) drop_credentials(request.headers);
    request.url = next;
    visited.push_back(std::move(next));
  }
}

Client& Client::user_agent(std::string agent) {
  user_agent_ = std::move(agent);
  return *this;
}

Client& Client::redirect_policy(RedirectPolicy policy) {
  policy_ = std::move(policy);
  return *this;
}

Client& Client::wait_limit(std::chrono::milliseconds limit) {
  wait_ = limit;
  return *this;
}

Client& Client::connect_limit(std::chrono::milliseconds limit) {
  connect_ = limit;
  return *this;
}

Client& Client::extra_authority(std::string_view ca_pem) {
  // a blob takes the place of the bundle file, so it carries the bundle too
  std::string bundle;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info && info->cainfo) {
    if (auto system = read_whole_file(info->cainfo)) bundle = std::move(*system);
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += ca_pem;
  authorities_ = std::make_shared<const std::string>(std::move(bundle));
  return *this;
}

Result<Client> http_client_with_timeout(uint64_t seconds) {
  if (const std::string& init = global_init_error(); !init.empty()) return fail(init);
  // Far beyond any caller's limit, and still safe to add to a clock reading.
  constexpr uint64_t kLongest = 10ull * 365 * 24 * 3600;
  Client client;
  client.user_agent(std::string(kUserAgent))
      .redirect_policy(redirect_guard)
      .wait_limit(std::chrono::seconds(std::min(seconds, kLongest)));
  return client;
}

Result<Client> http_client() {
  auto client = http_client_with_timeout(30);
  if (client) client->connect_limit(std::chrono::seconds(5));
  return client;
}

namespace testing {
void set_routing(std::optional<Routing> next) {
  std::lock_guard lock(routing_lock);
  routing = next ? std::make_shared<const Routing>(std::move(*next)) : nullptr;
}
}  // namespace testing

}  // namespace ov::http
