#include "mcp/mcp_endpoint.hpp"

#include <sodium.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdio>
#include <list>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "core/fault.hpp"
#include "core/random_token.hpp"
#include "core/request_text.hpp"
#include "core/socket_room.hpp"
#include "mcp/mcp_rpc.hpp"
#include "platform/process.hpp"
#include "platform/tcp.hpp"
#include "state/app.hpp"

namespace ov::mcp {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// McpEndpoint::Listening has linkage, and so must what it holds: this file's
// own names, in a namespace of their own rather than the anonymous one.
namespace mcp_room {

constexpr std::string_view kPath = "/mcp";
// A JSON body nested deeper than this is refused as unreadable: the reply
// writer would recurse that deep.
constexpr size_t kMaxJsonDepth = 512;
// How often the room looks at its deadlines while anyone waits in it.
constexpr auto kTick = std::chrono::milliseconds(100);
// A refusal's reply, and what the peer still sends after it.
constexpr auto kClosingTime = std::chrono::seconds(1);
constexpr size_t kMostDrained = 1024 * 1024;
// A reply goes on for as long as its bytes move.
constexpr auto kWriteStall = std::chrono::seconds(15);

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Method Not Allowed";
  }
}

std::string mcp_reply(int status, std::string_view type, std::string_view body) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) +
                      "\r\nContent-Type: " + std::string(type) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

struct RequestHead {
  std::string method, path, query, origin, authorization;
  uint64_t content_length = 0;
};

// How far a head has come: what its lines read whole so far said, and how
// many there were; once it is done (at its empty line, or the end of the
// stream), the bytes left are the body's.
struct HeadScan {
  enum class State { More, Done, Broken } state = State::More;
  RequestHead head;
  size_t lines = 0;  // the request line first
};

void read_line(HeadScan& scan, std::string_view line) {
  if (scan.lines++ == 0) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
      size_t start = line.find_first_not_of(" \t\r\n\f\v");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      size_t end = line.find_first_of(" \t\r\n\f\v");
      words.push_back(line.substr(0, end));
      line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    if (!words.empty()) scan.head.method = std::string(words[0]);
    if (words.size() > 1) {
      size_t mark = words[1].find('?');
      scan.head.path = std::string(words[1].substr(0, mark));
      if (mark != std::string_view::npos) scan.head.query = std::string(words[1].substr(mark + 1));
    }
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = ascii_lower(line.substr(0, colon));
  std::string value = trim(line.substr(colon + 1));
  if (name == "origin") scan.head.origin = std::move(value);
  else if (name == "authorization") scan.head.authorization = std::move(value);
  else if (name == "content-length") scan.head.content_length = parse_whole_number<uint64_t>(value).value_or(0);
}

// Goes on over `bytes`, what came after the lines read so far; the lines it
// reads whole are taken out, so a head on its way holds a line at most. A
// line too long, too many lines, or bytes that are not UTF-8 break it.
void scan_head(HeadScan& scan, std::string& bytes, bool at_end, const McpOptions& options) {
  size_t pos = 0;
  while (scan.state == HeadScan::State::More) {
    size_t feed = bytes.find('\n', pos);
    size_t stop = feed == std::string::npos ? bytes.size() : feed + 1;
    if (stop - pos > options.line_bytes) scan.state = HeadScan::State::Broken;
    if (scan.state != HeadScan::State::More || (feed == std::string::npos && !at_end)) break;
    std::string_view line(bytes.data() + pos, stop - pos);
    // the head ends at a line empty but for white space, or with the stream
    const bool empty = scan.lines > 0 && trim(line).empty();
    if (!is_valid_utf8(line) || (!empty && scan.lines > options.header_lines)) {
      scan.state = HeadScan::State::Broken;
      break;
    }
    pos = stop;
    if (!empty) read_line(scan, line);
    if (empty || feed == std::string::npos) scan.state = HeadScan::State::Done;
  }
  bytes.erase(0, pos);
}

// The checks of a head before any body is read (path, origin, token, in
// that order): the reply that refuses it, or the token's server.
struct HeadCheck {
  std::string refusal;
  std::string server;
};
HeadCheck check_head(const McpEndpoint& endpoint, const RequestHead& head) {
  if (head.path != kPath) return {mcp_reply(404, "text/plain", "not found")};
  if (!head.origin.empty() && !is_local_origin(head.origin)) return {mcp_reply(403, "text/plain", "origin")};
  std::optional<std::string> server;
  if (head.authorization.starts_with("Bearer "))
    server = endpoint.server_of(trim(std::string_view(head.authorization).substr(7)));
  // A connection works for its token's server alone.
  std::string named = query_param(head.query, "server");
  if (!server || (!named.empty() && named != *server))
    return {mcp_reply(401, "application/json", R"({"error":"unauthorized"})")};
  return {"", std::move(*server)};
}

std::string busy_reply() { return mcp_reply(503, "application/json", R"({"error":"busy"})"); }

// A whole request whose head passed every check, in its place: its
// messages and the reply to them.
std::string answer_mcp_request(App& app, const Registry& table, const std::string& server, const std::string& body) {
  json::Value message = json_nests_deeper_than(body, kMaxJsonDepth) ? json::Value(json::Value::value_t::discarded)
                                                                     : json::Value::parse(body, nullptr, false);
  if (message.is_discarded())
    return mcp_reply(400, "application/json",
                     R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");

  McpCall call{app, table, server};
  json::Value replies = json::Value::array();
  bool batch = message.is_array();
  if (batch) {
    for (const json::Value& element : message)
      if (auto answer = handle_mcp_request(call, element)) replies.push_back(std::move(*answer));
  } else if (auto answer = handle_mcp_request(call, message)) {
    replies.push_back(std::move(*answer));
  }
  if (replies.empty()) return mcp_reply(202, "application/json", "");
  const json::Value& out = batch ? replies : replies[0];
  return mcp_reply(200, "application/json", out.dump(-1, ' ', false, json::Value::error_handler_t::replace));
}

// Where a connection in the room stands: its head coming, its body coming
// (the head passed every check), whole and waiting for a place, or its
// refusal on its way out.
enum class Stage { Head, Body, Whole, Closing };

// One connection in the room.
struct Arrival {
  explicit Arrival(tcp::socket socket) : socket(std::move(socket)) {}
  tcp::socket socket;
  Stage stage = Stage::Head;
  std::string bytes;  // of the head, its line on the way; then its body
  HeadScan scan;
  RequestHead head;    // once it is in
  std::string server;  // its token's
  uint64_t counted = 0;  // body bytes held against the room's bound
  Clock::time_point last;  // its last byte, or its arrival
  Clock::time_point until;
  std::list<std::shared_ptr<Arrival>>::iterator at;
  bool gone = false;  // closed, or handed to its place
  std::string reply;
  size_t drained = 0;  // what its peer sent after its body or its refusal
};
using ArrivalPtr = std::shared_ptr<Arrival>;

}  // namespace mcp_room
using namespace mcp_room;

// The room: one thread, its own event loop, every connection until its
// request is whole and has a place; a connection costs it a descriptor and
// the bytes it sent.
struct McpEndpoint::Listening : std::enable_shared_from_this<McpEndpoint::Listening> {
  Listening(App& app, const McpEndpoint& endpoint, McpOptions options, const Registry& table, std::shared_ptr<Live> live)
      : app(app), endpoint(endpoint), options(options), table(table), live(std::move(live)) {}

  App& app;
  const McpEndpoint& endpoint;
  const McpOptions options;
  const Registry& table;
  std::shared_ptr<Live> live;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  RoomClock clock{io, kTick};
  asio::steady_timer retry{io};
  std::list<ArrivalPtr> room;  // oldest first
  uint64_t room_bytes = 0;     // the bodies in it
  bool ended = false;
  char scratch[16 * 1024];

  Result<uint16_t> listen(uint16_t port) {
    error_code ec;
    tcp::endpoint at(asio::ip::address_v4::loopback(), port);
    acceptor.open(at.protocol(), ec);
    // Asio makes its sockets without close-on-exec
    if (!ec) platform::keep_from_children(acceptor.native_handle());
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(64, ec);
    if (ec) return fail(ec.message());
    return acceptor.local_endpoint(ec).port();
  }

  void run() {
    accept();
    // a fault that got past a connection's own guard ends that handler only
    while (true) {
      try {
        io.run();
        return;
      } catch (...) {
      }
    }
  }

  // Any thread: closes the listener and everyone in the room.
  void end() {
    asio::post(io, [this] {
      ended = true;
      error_code ignored;
      acceptor.close(ignored);
      clock.end();
      retry.cancel();
      while (!room.empty()) drop(room.front());
    });
  }

  void accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
      if (ended) return;
      if (ec) {
        // out of descriptors and the like: breathe instead of spinning
        retry.expires_after(std::chrono::milliseconds(20));
        retry.async_wait([this](error_code) {
          if (!ended) accept();
        });
        return;
      }
      accept();
      guarded_arrive(std::move(socket));
    });
  }

  void guarded_arrive(tcp::socket socket) {
    try {
      platform::keep_from_children(socket.native_handle());
      error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      socket.non_blocking(true, ignored);
      auto e = std::make_shared<Arrival>(std::move(socket));
      e->last = Clock::now();
      e->until = e->last + options.head_deadline;
      e->at = room.insert(room.end(), e);
      live->waiting.fetch_add(1);
      while (room.size() > std::max<uint32_t>(options.waiting, 1) && !e->gone) make_room(e, false);
      if (!e->gone) read_more(e);
      arm_tick();
    } catch (...) {
    }
  }

  // Past a bound, one in the room gives way to the newcomer: a refusal on
  // its way out first, then whichever has sent nothing for longest (an idle
  // connection, a head or a body that stopped coming), and only when none is
  // left a whole request waiting for a place, which is answered busy. Past
  // the bound of bytes, only those that hold some are looked at, the
  // newcomer too when nothing else is left.
  void make_room(const ArrivalPtr& newcomer, bool holding_bytes) {
    auto rank = [](const Arrival& a) { return a.stage == Stage::Closing ? 0 : a.stage == Stage::Whole ? 2 : 1; };
    ArrivalPtr chosen;
    for (const ArrivalPtr& a : room) {
      if (a == newcomer || (holding_bytes && a->counted == 0)) continue;
      if (!chosen || rank(*a) < rank(*chosen) || (rank(*a) == 1 && rank(*chosen) == 1 && a->last < chosen->last))
        chosen = a;
      if (rank(*chosen) == 0) break;
    }
    if (!chosen) return drop(newcomer);
    if (chosen->stage == Stage::Whole) return turn_away(chosen);
    drop(chosen);
  }

  void leave_room(const ArrivalPtr& e) {
    if (e->gone) return;
    e->gone = true;
    room.erase(e->at);
    room_bytes -= e->counted;
    live->bytes.store(room_bytes);
    e->counted = 0;
    live->waiting.fetch_sub(1);
  }

  void drop(const ArrivalPtr& e) {
    if (e->gone) return;
    leave_room(e);
    error_code ignored;
    e->socket.close(ignored);
  }

  // Answers busy at once and closes: the reply is small enough for the
  // socket's buffer, so one write that does not wait sends it.
  void turn_away(const ArrivalPtr& e) {
    const std::string busy = busy_reply();
    error_code ignored;
    e->socket.write_some(asio::buffer(busy), ignored);
    e->socket.shutdown(tcp::socket::shutdown_send, ignored);
    drop(e);
  }

  void read_more(ArrivalPtr e) {
    e->socket.async_wait(tcp::socket::wait_read, [this, e](error_code ec) {
      if (e->gone) return;
      if (ec) return drop(e);
      try {
        readable(e);
      } catch (...) {
        drop(e);
      }
    });
  }

  void readable(const ArrivalPtr& e) {
    while (!e->gone) {
      error_code ec;
      size_t got = e->socket.read_some(asio::buffer(scratch), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return read_more(e);
      const bool at_end = ec == asio::error::eof || (!ec && got == 0);
      if (ec && !at_end) return drop(e);
      if (got > 0) e->last = Clock::now();
      if (e->stage == Stage::Body) {
        if (at_end) return drop(e);  // a body short of its length
        take_body(e, std::string_view(scratch, got));
        continue;
      }
      e->bytes.append(scratch, got);
      scan_head(e->scan, e->bytes, at_end, options);
      if (e->scan.state == HeadScan::State::Broken) return drop(e);
      if (e->scan.state == HeadScan::State::Done) {
        head_in(e);
        if (e->gone || e->stage != Stage::Body) return;
      } else if (at_end) {
        return drop(e);
      }
    }
  }

  // Every check of a head is made here, so a refusal never takes a place.
  void head_in(const ArrivalPtr& e) {
    e->head = std::move(e->scan.head);
    HeadCheck checked = check_head(endpoint, e->head);
    if (!checked.refusal.empty()) return refuse(e, std::move(checked.refusal));
    if (e->head.method != "POST") return refuse(e, mcp_reply(405, "text/plain", "method"));
    if (e->head.content_length > kMcpBodyLimit) return refuse(e, mcp_reply(400, "text/plain", "too large"));
    e->server = std::move(checked.server);
    e->stage = Stage::Body;
    std::string early = std::move(e->bytes);  // what came after the head
    e->bytes.clear();
    take_body(e, early);
  }

  // A body comes in here, whatever its size, each of its bytes due within
  // the read time of the last: one that stops coming holds no place.
  void take_body(const ArrivalPtr& e, std::string_view bytes) {
    const uint64_t length = e->head.content_length;
    bytes = bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(bytes.size(), length - e->bytes.size())));
    e->bytes.append(bytes);
    e->counted += bytes.size();
    room_bytes += bytes.size();
    live->bytes.store(room_bytes);
    while (room_bytes > options.waiting_bytes && !e->gone) make_room(e, true);
    if (e->gone) return;
    e->until = e->last + options.read_timeout;
    if (e->bytes.size() == length) whole(e);
  }

  // Whole: it waits for a place, in the order the requests came.
  void whole(const ArrivalPtr& e) {
    e->stage = Stage::Whole;
    e->until = Clock::now() + options.place_wait;
    watch_gone(e);
    serve_whole();
  }

  // A whole request's client that gives up leaves the room; what it sends
  // meanwhile is read and dropped.
  void watch_gone(const ArrivalPtr& e) {
    e->socket.async_wait(tcp::socket::wait_read, [this, e](error_code ec) {
      if (e->gone || e->stage != Stage::Whole) return;
      if (ec) return drop(e);
      error_code read_ec;
      size_t got = e->socket.read_some(asio::buffer(scratch), read_ec);
      if (read_ec == asio::error::would_block || read_ec == asio::error::try_again || (!read_ec && got > 0)) {
        e->drained += got;
        return e->drained > kMostDrained ? drop(e) : watch_gone(e);
      }
      drop(e);
    });
  }

  // Hands whole requests to the places that are free, oldest first; one
  // whose server holds its share waits while others go.
  void serve_whole() {
    for (auto it = room.begin(); it != room.end() && live->connections.load() < options.max_connections;) {
      ArrivalPtr e = *it++;
      if (e->stage != Stage::Whole || !take_place(e->server)) continue;
      try {
        hand_on(e);
      } catch (...) {
        drop(e);
      }
    }
  }

  bool take_place(const std::string& server) {
    std::lock_guard held(live->lock);
    auto it = live->by_server.find(server);
    if (live->connections.load() >= options.max_connections ||
        (it != live->by_server.end() && it->second >= options.per_server))
      return false;
    ++live->by_server[server];
    live->connections.fetch_add(1);
    return true;
  }

  // Its place taken: its messages are handled on a thread of its own, and
  // the place is given back once the reply is out, for the next in line.
  void hand_on(const ArrivalPtr& e) {
    std::string body = std::move(e->bytes);
    std::string server = e->server;
    leave_room(e);
    error_code ec;
    auto stream = std::make_shared<platform::TcpStream>(platform::TcpStream::adopt(e->socket.release(ec)));
    std::shared_ptr<Listening> self = shared_from_this();
    auto done = [self, stream, server] {
      {
        std::lock_guard held(self->live->lock);
        self->live->streams.erase(stream.get());
        if (auto it = self->live->by_server.find(server); it != self->live->by_server.end() && --it->second == 0)
          self->live->by_server.erase(it);
        self->live->connections.fetch_sub(1);
        self->live->ended.notify_all();
      }
      asio::post(self->io, [weak = std::weak_ptr<Listening>(self)] {
        if (auto room = weak.lock()) room->serve_whole();
      });
    };
    {
      std::lock_guard held(live->lock);
      live->streams.insert(stream.get());
    }
    try {
      start_detached([self, stream, server, body = std::move(body), done] {
        {
          struct Leave {
            std::function<void()> done;
            ~Leave() { done(); }
          } leave{done};
          std::string reply = answer_mcp_request(self->app, self->table, server, body);
          if (!stream->write_while_moving(reply, kWriteStall)) return;
        }
        stream->finish(kClosingTime);
      });
    } catch (...) {
      done();
    }
  }

  // Answers and closes here: a refused head never takes a place.
  void refuse(const ArrivalPtr& e, std::string reply) {
    e->stage = Stage::Closing;
    e->until = Clock::now() + kClosingTime;
    e->reply = std::move(reply);
    asio::async_write(e->socket, asio::buffer(e->reply), [this, e](error_code ec, size_t) {
      if (e->gone) return;
      if (ec) return drop(e);
      error_code ignored;
      e->socket.shutdown(tcp::socket::shutdown_send, ignored);
      drain_then_drop(
          e, scratch, kMostDrained, [](const ArrivalPtr& e) { return e->gone; }, [this](const ArrivalPtr& e) { drop(e); });
    });
  }

  void arm_tick() {
    clock.arm([this]() -> std::optional<Clock::time_point> {
      // a head or a body not in time is closed without a reply, as is a
      // refusal's peer that does not go; a whole request that found no
      // place in time is answered busy
      auto now = Clock::now();
      for (auto it = room.begin(); it != room.end();) {
        ArrivalPtr e = *it++;
        if (e->until > now) continue;
        if (e->stage == Stage::Whole) refuse(e, busy_reply());
        else drop(e);
      }
      if (room.empty()) return std::nullopt;
      return now;
    });
  }
};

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
  if (listening) listening->end();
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
  const Registry& table = options.registry ? *options.registry : command_registry();
  // Not under the lock: two first calls may both try; the first to bind wins.
  auto listening = std::make_shared<Listening>(app, *this, options, table, live_);
  auto bound = listening->listen(options.port);
  std::lock_guard lock(lock_);
  if (port_) return url(*port_);
  if (!bound) {
    last_error_ = std::to_string(options.port) + " 포트를 열 수 없어요 — 딴 프로그램이 쓰고 있는지 봐주세요. (" +
                  bound.error() + ")";
    return fail(*last_error_);
  }
  last_error_.reset();
  port_ = *bound;
  listening_ = listening;
  accept_thread_ = start_thread([listening](std::stop_token) { listening->run(); });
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
