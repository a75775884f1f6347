#include "mcp/mcp_endpoint.hpp"

#include <sodium.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "core/fault.hpp"
#include "core/random_token.hpp"
#include "core/request_text.hpp"
#include "mcp/mcp_rpc.hpp"
#include "platform/tcp.hpp"
#include "state/app.hpp"

namespace ov::mcp {

using Clock = std::chrono::steady_clock;

struct McpEndpoint::Listening {
  platform::TcpListener listener;
  std::atomic<bool> stop{false};
};

namespace {

constexpr std::string_view kPath = "/mcp";
// A JSON body nested deeper than this is refused as unreadable: the reply
// writer would recurse that deep.
constexpr size_t kMaxJsonDepth = 512;

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Method Not Allowed";
  }
}

bool write_mcp_reply(platform::TcpStream& stream, int status, std::string_view type, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) +
                     "\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  head += body;
  return bool(stream.write_all(head));
}

// Lines of the request head and then its body, through one buffer, with a
// limit per read and a deadline for the whole head.
class RequestReader {
 public:
  RequestReader(platform::TcpStream& stream, const McpOptions& options)
      : stream_(stream), options_(options), head_until_(Clock::now() + options.head_deadline) {}

  // One line up to and including its line feed (the rest at the end of the
  // stream); none on a failed read, a line too long, or bytes not UTF-8.
  std::optional<std::string> line() {
    while (true) {
      size_t end = buffer_.find('\n', pos_);
      if (end != std::string::npos) return take(end + 1 - pos_);
      if (buffer_.size() - pos_ > options_.line_bytes) return std::nullopt;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(head_until_ - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      size_t got = 0;
      if (!fill(std::min(left, options_.read_timeout), got)) return std::nullopt;
      if (got == 0) return take(buffer_.size() - pos_);
    }
  }

  // Exactly `size` bytes of body; none when the stream ends or stalls first.
  std::optional<std::string> body(uint64_t size) {
    std::string out = buffer_.substr(pos_, std::min<uint64_t>(size, buffer_.size() - pos_));
    buffer_.clear();
    pos_ = 0;
    char chunk[8192];
    while (out.size() < size) {
      auto got = stream_.read_some(chunk, std::min<uint64_t>(sizeof chunk, size - out.size()), options_.read_timeout);
      if (!got || *got == 0) return std::nullopt;
      out.append(chunk, *got);
    }
    return out;
  }

 private:
  std::optional<std::string> take(size_t n) {
    std::string out = buffer_.substr(pos_, n);
    pos_ += n;
    if (!is_valid_utf8(out)) return std::nullopt;
    return out;
  }

  bool fill(std::chrono::milliseconds limit, size_t& got) {
    char chunk[8192];
    auto read = stream_.read_some(chunk, sizeof chunk, limit);
    if (!read) return false;
    got = *read;
    buffer_.append(chunk, got);
    return true;
  }

  platform::TcpStream& stream_;
  const McpOptions& options_;
  Clock::time_point head_until_;
  std::string buffer_;
  size_t pos_ = 0;
};

struct RequestHead {
  std::string method, path, query, origin, authorization;
  uint64_t content_length = 0;
};

std::optional<RequestHead> read_head(RequestReader& reader, const McpOptions& options) {
  auto request_line = reader.line();
  if (!request_line) return std::nullopt;
  RequestHead head;
  for (uint32_t lines = 0;; ++lines) {
    auto line = reader.line();
    if (!line) return std::nullopt;
    if (trim(*line).empty()) break;
    if (lines >= options.header_lines) return std::nullopt;
    size_t colon = line->find(':');
    if (colon == std::string::npos) continue;
    std::string name = ascii_lower(std::string_view(*line).substr(0, colon));
    std::string value = trim(std::string_view(*line).substr(colon + 1));
    if (name == "origin") head.origin = std::move(value);
    else if (name == "authorization") head.authorization = std::move(value);
    else if (name == "content-length") head.content_length = parse_whole_number<uint64_t>(value).value_or(0);
  }
  std::vector<std::string> words;
  std::string_view rest = *request_line;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t\r\n\f\v");
    words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  if (!words.empty()) head.method = words[0];
  if (words.size() > 1) {
    size_t mark = words[1].find('?');
    head.path = words[1].substr(0, mark);
    if (mark != std::string::npos) head.query = words[1].substr(mark + 1);
  }
  return head;
}

void serve_mcp_connection(App& app, const McpEndpoint& endpoint, const McpOptions& options, const Registry& table,
                          platform::TcpStream& stream) {
  RequestReader reader(stream, options);
  auto head = read_head(reader, options);
  if (!head) return;
  auto reply = [&](int status, std::string_view type, std::string_view body) {
    if (write_mcp_reply(stream, status, type, body)) stream.finish(std::chrono::seconds(1));
  };
  if (head->path != kPath) return reply(404, "text/plain", "not found");
  if (!head->origin.empty() && !is_local_origin(head->origin)) return reply(403, "text/plain", "origin");
  std::optional<std::string> server;
  if (head->authorization.starts_with("Bearer "))
    server = endpoint.server_of(trim(std::string_view(head->authorization).substr(7)));
  // A connection works for its token's server alone.
  std::string named = query_param(head->query, "server");
  if (!server || (!named.empty() && named != *server))
    return reply(401, "application/json", R"({"error":"unauthorized"})");
  if (head->method != "POST") return reply(405, "text/plain", "method");
  if (head->content_length > kMcpBodyLimit) return reply(400, "text/plain", "too large");
  auto body = reader.body(head->content_length);
  if (!body) return;
  json::Value message = json_nests_deeper_than(*body, kMaxJsonDepth)
                            ? json::Value(json::Value::value_t::discarded)
                            : json::Value::parse(*body, nullptr, false);
  if (message.is_discarded())
    return reply(400, "application/json",
                 R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");

  McpCall call{app, table, *server};
  json::Value replies = json::Value::array();
  bool batch = message.is_array();
  if (batch) {
    for (const json::Value& element : message)
      if (auto answer = handle_mcp_request(call, element)) replies.push_back(std::move(*answer));
  } else if (auto answer = handle_mcp_request(call, message)) {
    replies.push_back(std::move(*answer));
  }
  if (replies.empty()) return reply(202, "application/json", "");
  const json::Value& out = batch ? replies : replies[0];
  reply(200, "application/json", out.dump(-1, ' ', false, json::Value::error_handler_t::replace));
}

}  // namespace

bool is_local_origin(std::string_view origin) {
  for (std::string_view base : {"http://127.0.0.1", "http://localhost", "https://127.0.0.1", "https://localhost"}) {
    if (origin == base) return true;
    if (origin.size() > base.size() && origin.starts_with(base) && origin[base.size()] == ':') return true;
  }
  return false;
}

McpEndpoint::McpEndpoint() = default;

McpEndpoint::~McpEndpoint() { stop(); }

void McpEndpoint::configure(McpOptions options) {
  std::lock_guard lock(lock_);
  options_ = options;
}

void McpEndpoint::stop() {
  std::shared_ptr<Listening> listening;
  {
    std::lock_guard lock(lock_);
    listening = listening_;
  }
  if (listening) {
    listening->stop.store(true);
    listening->listener.shut();
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  std::unique_lock lock(live_->lock);
  // A client that stalls mid-request must not hold the application open.
  for (platform::TcpStream* stream : live_->streams) stream->interrupt();
  live_->ended.wait(lock, [&] { return live_->connections.load() == 0; });
}

Result<std::string> McpEndpoint::start(App& app) {
  auto url = [](uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + std::string(kPath); };
  McpOptions options;
  {
    std::lock_guard lock(lock_);
    if (port_) return url(*port_);
    options = options_;
  }
  // Not under the lock: two first calls may both try; the first to bind wins.
  auto bound = platform::TcpListener::bind_loopback(options.port);
  std::lock_guard lock(lock_);
  if (port_) return url(*port_);
  if (!bound) {
    last_error_ = std::to_string(options.port) + " 포트를 열 수 없어요 — 딴 프로그램이 쓰고 있는지 봐주세요. (" +
                  bound.error() + ")";
    return fail(*last_error_);
  }
  last_error_.reset();
  port_ = bound->port();
  auto listening = std::make_shared<Listening>();
  listening->listener = std::move(*bound);
  listening_ = listening;
  const Registry& table = options.registry ? *options.registry : command_registry();
  std::shared_ptr<Live> live = live_;
  accept_thread_ = start_thread([this, &app, listening, live, options, &table](std::stop_token) {
    while (!listening->stop.load()) {
      auto accepted = listening->listener.accept();
      if (listening->stop.load()) break;
      if (!accepted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // out of descriptors: breathe
        continue;
      }
      // Only this thread adds, so reading then adding needs no lock.
      if (live->connections.load() >= options.max_connections) continue;  // closed unanswered
      live->connections.fetch_add(1);
      auto stream = std::make_shared<platform::TcpStream>(std::move(*accepted));
      {
        std::lock_guard held(live->lock);
        live->streams.insert(stream.get());
      }
      auto done = [live, stream] {
        std::lock_guard held(live->lock);
        live->streams.erase(stream.get());
        live->connections.fetch_sub(1);
        live->ended.notify_all();
      };
      try {
        start_detached([this, &app, stream, options, &table, done] {
          struct Leave {
            std::function<void()> done;
            ~Leave() { done(); }
          } leave{done};
          serve_mcp_connection(app, *this, options, table, *stream);
        });
      } catch (...) {
        done();
      }
    }
  });
  std::printf("[mcp] %s\n", url(*port_).c_str());
  std::fflush(stdout);
  return url(*port_);
}

std::string McpEndpoint::token_for(std::string_view server_id) {
  std::lock_guard lock(tokens_lock_);
  for (const auto& [token, server] : tokens_)
    if (server == server_id) return token;
  std::string token = random_token();
  tokens_.emplace(token, std::string(server_id));
  return token;
}

std::optional<std::string> McpEndpoint::server_of(std::string_view presented) const {
  std::lock_guard lock(tokens_lock_);
  std::optional<std::string> found;
  // Every token is compared whole: the time taken says nothing of where a
  // guess went wrong, only a wrong length is decided at once.
  for (const auto& [token, server] : tokens_)
    if (presented.size() == token.size() && sodium_memcmp(presented.data(), token.data(), token.size()) == 0)
      found = server;
  return found;
}

std::optional<uint16_t> McpEndpoint::port() const {
  std::lock_guard lock(lock_);
  return port_;
}

Result<std::string> start_mcp_listener(App& app) { return app.mcp().start(app); }

}  // namespace ov::mcp
