/*
 * Keeps the figures and console output of panel servers current in two ways that feed one stats
 * table. A loop polls the resources of the listed panel servers, pauses five seconds and starts
 * over; for each server whose state is not "offline" it makes sure a websocket session is running.
 * A session fetches credentials, opens the socket, authenticates and then turns incoming frames
 * into figures, states and console lines until the socket ends, the token runs out or the server
 * leaves the list. Because poll and session write the same rows, each row carries the time it was
 * read, and a set of server ids keeps a server to one session at a time.
 */
#include <nlohmann/json.hpp>

#include "panel/panel_console.hpp"

#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <map>

#include "base/text.hpp"
#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "core/url_rules.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "platform/process.hpp"
#include "servers/instance_store.hpp"

namespace ov::panel {
// The console's coroutines are templates over the socket kind, and GCC gives
// their frames linkage: what they hold is named in a namespace of this file's
// own rather than the anonymous one.
namespace panel_socket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Counted from the end of one poll to the start of the next, so a full cycle takes five seconds
// plus the time of its requests.
constexpr auto kPollPause = 5s;
constexpr auto kStaleFigures = 30s;
constexpr auto kSessionTick = 30s;
constexpr auto kOpeningLimit = 15s;
// A message above 4 MiB makes the read fail and so ends the session. The 1 MiB cap below only
// shortens a single console line, and the session goes on.
constexpr size_t kFrameCap = 4 * 1024 * 1024;
constexpr size_t kLineCap = 1024 * 1024;

// Gives 0 when the value is not an object or the member is absent or not a number, so callers
// cannot tell a missing figure from a real zero.
double number_member(const json::Value& object, std::string_view name) {
  if (!object.is_object()) return 0;
  auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return 0;
  // The unsigned test has to come first: is_number_integer() is true for unsigned values too, and
  // one above the int64_t range would come out negative.
  if (found->is_number_unsigned()) return static_cast<double>(found->get<uint64_t>());
  if (found->is_number_integer()) return static_cast<double>(found->get<int64_t>());
  return found->get<double>();
}

// True for private, loopback and link-local addresses. For IPv4 the mask 0xF0 keeps the upper half
// of the second byte, so 172.16 to 172.31 match, while 172.32 gives 32 and does not.
bool home_address(const asio::ip::address& address) {
  if (address.is_v4()) {
    auto b = address.to_v4().to_bytes();
    return b[0] == 10 || b[0] == 127 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
           (b[0] == 169 && b[1] == 254);
  }
  auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return home_address(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
  auto b = v6.to_bytes();
  return v6.is_loopback() || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

// A line longer than the cap is cut at a character boundary.
std::string capped_line(std::string_view line) {
  if (line.size() <= kLineCap) return std::string(line);
  // line[end] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut moves
  // back: if a three-byte character starts at kLineCap - 1, end stops there and the whole
  // character is left out.
  size_t end = kLineCap;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return std::string(line.substr(0, end));
}

// Splits one frame's text into lines and drops empty ones: "a\r\n\nb" gives "a" and "b". Nothing
// is carried over to the next frame, so a last piece without a newline counts as a full line.
void console_lines(App& app, const std::string& id, std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!piece.empty()) {
      std::string line = capped_line(piece);
      // The event carries the line twice, first without its ANSI codes and last with them.
      console::handle_console_line(app, ServerLogEvent{id, strip_ansi(line), "stdout", false, line});
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The argument is JSON text inside the JSON message, hence the second parse. Only an existing row
// is updated. A figure missing from the event becomes 0, a missing state keeps the old one, and
// the network counters keep the values of the last poll because they are not read here.
void apply_stats(App& app, const std::string& id, std::string_view argument) {
  json::Value figures = json::Value::parse(argument, nullptr, false);
  if (figures.is_discarded()) return;
  panel_state(app).stats.with([&](auto& table) {
    auto it = table.find(id);
    if (it == table.end()) return;
    PanelResources& r = it->second.figures;
    r.cpu_absolute = number_member(figures, "cpu_absolute");
    r.memory_bytes = number_member(figures, "memory_bytes");
    r.memory_limit_bytes = number_member(figures, "memory_limit_bytes");
    r.disk_bytes = number_member(figures, "disk_bytes");
    r.uptime = number_member(figures, "uptime");
    if (figures.is_object())
      if (auto state = figures.find("state"); state != figures.end() && state->is_string())
        r.state = state->get<std::string>();
    it->second.read_at = PanelClock::now();
  });
}

// Unlike apply_stats this creates a missing row, with its figures at 0 until a stats event or a
// poll fills them. An existing row keeps its figures and changes only its state and read time.
void apply_status(App& app, const std::string& id, std::string state) {
  panel_state(app).stats.with([&](auto& table) {
    auto [it, made] = table.try_emplace(id);
    if (made) it->second.figures = PanelResources{.state = ""};
    it->second.figures.state = std::move(state);
    it->second.read_at = PanelClock::now();
  });
}

// A list that cannot be loaded counts as "not listed", so it ends the session too. A later poll
// that can load the list attaches the server again.
bool still_listed(const std::string& id) {
  auto list = load_instances();
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [&](const ServerInstance& s) { return s.id == id; });
}

// The array holds a single null, so the message reads {"args":[null],"event":"send logs"}.
std::string logs_request() { return panel_socket_message("send logs", json::Value::array({nullptr})); }
std::string auth_message(const std::string& token) { return panel_socket_message("auth", json::Value::array({token})); }
std::string token_ended(const std::string& event) { return "쪽지가 끝났어요(" + event + ")"; }

// One session; the socket kind (plain or TLS) is the stream's.
struct Session {
  App& app;
  ServerInstance server;
  Api api;
  ServerRef ref;
  bool gone = false;  // set by the tick: the server left the list
};

// Reads frames until the session ends and returns the reason. A closed socket, an aborted read or
// a server that left the list gives an empty text, which the caller takes as a quiet end; other
// read errors give their message.
template <class Stream>
asio::awaitable<std::string> run_frames(Session& session, websocket::stream<Stream>& socket) {
  beast::flat_buffer buffer;
  const std::string& id = session.server.id;
  while (true) {
    beast::error_code ec;
    buffer.clear();
    co_await socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    // Tested before the error code, because after tick has closed the socket the read may fail
    // with some other code that would be reported as a fault.
    if (session.gone) co_return std::string();
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::operation_aborted)
      co_return std::string();
    if (ec) co_return ec.message();
    if (!socket.got_text()) continue;
    json::Value message = json::Value::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (message.is_discarded() || !message.is_object()) continue;
    std::string event, argument;
    if (auto name = message.find("event"); name != message.end() && name->is_string()) event = name->get<std::string>();
    // contains() is asked first because at() throws on a missing element. An argument that is
    // absent or not a string stays empty.
    json::Value::json_pointer first("/args/0");
    if (message.contains(first) && message.at(first).is_string()) argument = message.at(first).get<std::string>();

    if (event == "stats") {
      apply_stats(session.app, id, argument);
    } else if (event == "status") {
      apply_status(session.app, id, argument);
    } else if (event == "auth success") {
      // The set outlives the session and nothing here takes an id out again, so the logs are asked
      // for once per server and not again after a reconnect.
      bool first_time = panel_state(session.app).logs_requested.with([&](auto& set) { return set.insert(id).second; });
      if (first_time) {
        beast::error_code ignored;
        std::string ask = logs_request();
        co_await socket.async_write(asio::buffer(ask), asio::redirect_error(asio::use_awaitable, ignored));
      }
    } else if (event == "token expiring") {
      // Only the new token is used; the open socket stays. The request is synchronous, so frames,
      // the tick and the stop check all wait until it returns.
      auto renewed = session.api.websocket(session.ref);
      if (!renewed) co_return renewed.error();
      std::string auth = auth_message(renewed->token);
      co_await socket.async_write(asio::buffer(auth), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return ec.message();
    } else if (event == "token expired" || event == "jwt error") {
      co_return token_ended(event);
    } else if (event == "console output" || event == "install output" || event == "daemon message") {
      console_lines(session.app, id, argument);
    }
  }
}

// Every 30 s (the first at once): a server no longer listed ends the session.
template <class Stream>
asio::awaitable<void> tick(Session& session, websocket::stream<Stream>& socket, asio::steady_timer& timer) {
  while (true) {
    if (!still_listed(session.server.id)) {
      // Must be set before the close, since closing wakes the pending read and run_frames then
      // looks at this flag.
      session.gone = true;
      beast::get_lowest_layer(socket).close();
      co_return;
    }
    timer.expires_after(kSessionTick);
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // A cancelled wait means open_and_run is finishing. The timer belongs to its frame, so the
    // loop leaves without using it again.
    if (ec) co_return;
  }
}

// parse_socket_address fills host, port, target and shown_host; run_panel_console adds origin, tls
// and check_resolved before the connection is opened.
struct Opening {
  std::string host, port, target, origin;
  std::string shown_host;  // as the address writes it, IPv6 in brackets
  bool tls = false;
  bool check_resolved = false;  // a ws:// name: every address must be home
};

// When the deadline has struck, ec only says that the operation was cancelled, so the flag decides
// the message.
std::string opening_failure(bool timed_out, const beast::error_code& ec) {
  if (timed_out) return "콘솔에 붙다가 시간이 지났어요.";
  return "콘솔에 붙지 못했어요: " + ec.message();
}

const std::string& cleartext_refusal() {
  static const std::string text = "노드가 암호화 없는 주소(ws://)를 줬어요. 밖에 있는 노드는 wss만 붙어요.";
  return text;
}

// Ends the opening when it takes too long.
template <class Stream>
struct OpeningDeadline {
  websocket::stream<Stream>* socket;
  tcp::resolver* resolver;
  bool* opened;
  bool* timed_out;
  void operator()(beast::error_code ec) const {
    // The order of the two tests matters. When open_and_run returns early, its timer is destroyed
    // and this handler still runs, with ec set, after the variable behind `opened` is gone.
    // `*opened` is for a deadline that had already run out when it was cancelled.
    if (ec || *opened) return;
    *timed_out = true;
    // Between them these two calls reach whichever step is pending: the name lookup, or the
    // connect and handshakes on the socket.
    resolver->cancel();
    beast::get_lowest_layer(*socket).close();
  }
};

struct OriginHeader {
  std::string origin;
  void operator()(websocket::request_type& request) const { request.set(beast::http::field::origin, origin); }
};

// Resolves, connects, does the TLS handshake if there is one, then the websocket handshake, and
// sends the token as the first message before reading frames. The 15-second deadline covers the
// steps up to the websocket handshake. The text returned is the reason for the end.
template <class Stream>
asio::awaitable<std::string> open_and_run(Session& session, websocket::stream<Stream>& socket, const Opening& at,
                                          std::string token) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  asio::steady_timer deadline(executor, kOpeningLimit);
  bool opened = false, timed_out = false;
  deadline.async_wait(OpeningDeadline<Stream>{&socket, &resolver, &opened, &timed_out});
  beast::error_code ec;
  auto found = co_await resolver.async_resolve(at.host, at.port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return opening_failure(timed_out, ec);
  // One outside address among the results refuses the whole connection. The connect below uses
  // this same list, so no second lookup can bring in an unchecked address.
  if (at.check_resolved)
    for (const auto& entry : found)
      if (!home_address(entry.endpoint().address())) co_return cleartext_refusal();
  co_await beast::get_lowest_layer(socket).async_connect(found, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return opening_failure(timed_out, ec);
  // Before the connect opens the socket there is no handle to pass on.
  platform::keep_from_children(beast::get_lowest_layer(socket).socket().native_handle());
  // Decided at compile time, since the layer below a plain websocket is a tcp_stream, which has no
  // handshake to call.
  if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
    co_await socket.next_layer().async_handshake(asio::ssl::stream_base::client,
                                                 asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return opening_failure(timed_out, ec);
  }
  // Both options have to be in place before the handshake: the decorator adds the Origin header to
  // that very request.
  socket.set_option(websocket::stream_base::decorator(OriginHeader{at.origin}));
  socket.read_message_max(kFrameCap);
  co_await socket.async_handshake(at.host, at.target, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return opening_failure(timed_out, ec);
  opened = true;
  deadline.cancel();
  std::string auth = auth_message(token);
  co_await socket.async_write(asio::buffer(auth), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return ec.message();
  asio::steady_timer ticker(executor);
  asio::co_spawn(executor, tick(session, socket, ticker), asio::detached);
  std::string ended = co_await run_frames(session, socket);
  // Wakes tick so that it ends as well; io can run out of work only then, which is how
  // run_panel_console notices the end.
  ticker.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(socket).socket().close(ignored);
  co_return ended;
}

// "ws://host:port/path?query": scheme, host (IPv6 in brackets), port, target.
Result<Opening> parse_socket_address(std::string_view address) {
  // Splits the address by hand. "[::1]:8080/a" after the scheme gives host "::1", shown_host
  // "[::1]", port "8080" and target "/a". The error texts are short English reasons that the
  // caller puts behind its own sentence.
  size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return fail("no scheme");
  std::string scheme = ascii_lower(address.substr(0, scheme_end));
  if (scheme != "ws" && scheme != "wss") return fail("not a ws or wss address");
  std::string_view rest = address.substr(scheme_end + 3);
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  Opening out;
  std::string_view port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address");
    out.host = std::string(authority.substr(1, close - 1));
    out.shown_host = std::string(authority.substr(0, close + 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("bad port");
      port = after.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    out.shown_host = out.host;
  }
  // Host and target are written into the handshake request, where a space or line break would
  // change its structure.
  for (char c : out.host)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return fail("bad host");
  // An empty port, with or without the colon, passes and takes the scheme's default below; 65536
  // is refused.
  if (auto number = parse_whole_number<uint32_t>(port); !port.empty() && (!number || *number > 65535))
    return fail("bad port");
  out.port = port.empty() ? (scheme == "wss" ? "443" : "80") : std::string(port);
  tail = tail.substr(0, tail.find('#'));
  for (char c : tail)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return fail("bad path");
  // A request target has to start with a slash, so an empty tail becomes "/" and "?x=1" becomes
  // "/?x=1".
  out.target = tail.empty() || tail.front() == '?' ? "/" + std::string(tail) : std::string(tail);
  return out;
}

bool header_safe(std::string_view text) {
  for (char c : text) {
    // With a signed char, the bytes of non-ASCII text would be negative and fail the test for
    // control characters.
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
  }
  return true;
}

// The session's whole life; the text it ended with, empty for a quiet end.
std::string run_panel_console(App& app, const ServerInstance& server, std::stop_token stop) {
  auto host = find_panel_host(server.panelHost);
  if (!host) return host.error();
  auto api = panel_api_for_host(server.panelHost);
  if (!api) return api.error();
  ServerRef ref{server.panelServer, server.panelDaemon};
  auto credentials = api->websocket(ref);
  if (!credentials) return credentials.error();

  auto parsed = parse_socket_address(credentials->socket);
  if (!parsed) return "콘솔 주소가 형식이 맞지 않아요: " + parsed.error();
  Opening at = std::move(*parsed);
  at.origin = host->url;
  if (!header_safe(at.origin)) return "패널 주소를 머리글에 넣을 수 없어요.";
  at.tls = credentials->socket.starts_with("wss://");
  std::string host_name = at.host;
  if (!at.tls) {
    if (host_name.empty() || !is_home_network_host(at.shown_host))
      return "노드가 암호화 없는 주소(ws://)를 줬어요. 밖에 있는 노드는 wss만 붙어요.";
    // A host that parses as an address was already judged by the test above. One that does not is
    // a name, and what it resolves to is checked before connecting.
    beast::error_code not_address;
    asio::ip::make_address(at.host, not_address);
    at.check_resolved = bool(not_address);
  }

  Session session{app, server, *api, ref};
  asio::io_context io;
  std::string ended;
  // Runs inside io.run_for on this thread, so `ended` needs no lock.
  auto finish = [&](std::exception_ptr error, std::string text) {
    ended = error ? "콘솔에 붙지 못했어요: " + std::string("internal fault") : std::move(text);
  };
  // The stream type is fixed at compile time, so only one of the two sockets is created. They live
  // here because the coroutines hold references to them, and the context is declared before the
  // stream that uses it.
  std::optional<asio::ssl::context> tls;
  std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
  std::optional<websocket::stream<beast::tcp_stream>> plain;
  if (at.tls) {
    tls.emplace(asio::ssl::context::tls_client);
    beast::error_code ec;
    tls->set_default_verify_paths(ec);
    if (ec) return ec.message();
    tls->set_verify_mode(asio::ssl::verify_peer);
    secure.emplace(io, *tls);
    if (!SSL_set_tlsext_host_name(secure->next_layer().native_handle(), host_name.c_str()))
      return "콘솔에 붙지 못했어요: " + std::string("SNI");
    // verify_peer alone accepts a valid certificate issued for any name; this callback also
    // requires it to match the host.
    secure->next_layer().set_verify_callback(asio::ssl::host_name_verification(host_name));
    asio::co_spawn(io, open_and_run(session, *secure, at, credentials->token), finish);
  } else {
    plain.emplace(io);
    asio::co_spawn(io, open_and_run(session, *plain, at, credentials->token), finish);
  }
  // io stops by itself once the coroutines and timers are done. Running it in slices of 200 ms
  // lets a stop request be noticed in between; the sockets are then closed and the coroutines get
  // up to a second to finish.
  while (!io.stopped()) {
    if (stop.stop_requested()) {
      beast::error_code ignored;
      if (secure) beast::get_lowest_layer(*secure).socket().close(ignored);
      if (plain) beast::get_lowest_layer(*plain).socket().close(ignored);
      io.run_for(1s);
      return {};
    }
    io.run_for(200ms);
  }
  return ended;
}

}  // namespace panel_socket
using namespace panel_socket;

std::string panel_socket_message(std::string_view event, const json::Value& args) {
  json::Value message = json::Value::object();
  message["args"] = args;
  message["event"] = std::string(event);
  return message.dump();
}

bool is_home_network_host(std::string_view host) { return is_local_network_host(host); }

// Takes a literal address only: a host name is not looked up and gives false.
bool is_home_address(std::string_view address) {
  boost::system::error_code ec;
  auto parsed = asio::ip::make_address(address, ec);
  return !ec && home_address(parsed);
}

// The poll calls this again and again for a running server; the insert fails while a session
// exists, so the call does nothing. The task keeps its own copy of the server, because the poll's
// list is gone by the time it runs, and holds `app` by reference.
void attach_panel_console(App& app, const ServerInstance& server) {
  PanelState& state = panel_state(app);
  bool fresh = state.sessions.with([&](auto& set) { return set.insert(server.id).second; });
  if (!fresh) return;
  state.run([&app, server](std::stop_token stop) {
    std::string ended = run_panel_console(app, server, stop);
    // Frees the id once the session has ended, so the next poll that finds the server running can
    // attach it again.
    panel_state(app).sessions.with([&](auto& set) { set.erase(server.id); });
    if (!ended.empty()) std::fprintf(stderr, "[panel] %s 콘솔이 끊겼어요: %s\n", server.name.c_str(), ended.c_str());
  });
}

void poll_panel_servers_once(App& app) {
  auto list = load_instances();
  std::vector<ServerInstance> servers;
  if (list)
    for (ServerInstance& server : *list)
      if (!server.panelHost.empty()) servers.push_back(std::move(server));
  if (servers.empty()) return;
  std::map<std::string, std::shared_ptr<const Api>> clients;
  std::vector<ResourceQuery> queries;
  for (const ServerInstance& server : servers) {
    // One handle per panel and poll. If making it fails, the null pointer stays in the map, so the
    // other servers of that panel do not try again.
    auto [it, fresh] = clients.try_emplace(server.panelHost);
    if (fresh)
      if (auto api = panel_api_for_host(server.panelHost)) it->second = std::make_shared<const Api>(std::move(*api));
    queries.push_back({server.id, ServerRef{server.panelServer, server.panelDaemon}, it->second});
  }
  // Taken before the requests so that socket news can be compared with it. If the poll asks at
  // second 10.0 and a stats event arrives at 10.3, the answer that comes at 10.8 is dropped; a row
  // read at 9.9 is replaced.
  auto asked = PanelClock::now();
  auto results = query_resources_together(queries);
  std::vector<const ServerInstance*> to_attach;
  PanelState& state = panel_state(app);
  auto now = PanelClock::now();
  state.stats.with([&](auto& stats) {
    state.polled.with([&](auto& polled) {
      for (size_t i = 0; i < servers.size(); ++i) {
        const std::string& id = servers[i].id;
        // Marked whether or not the answer was a success.
        polled.insert(id);
        auto& figures = results[i].second;
        if (figures) {
          if (figures->state != "offline") to_attach.push_back(&servers[i]);
          // news the console socket brought while the answer was on its way is newer
          auto known = stats.find(id);
          if (known == stats.end() || known->second.read_at <= asked) stats[id] = PanelFigures{std::move(*figures), now};
        } else if (auto it = stats.find(id); it != stats.end() && now - it->second.read_at > kStaleFigures) {
          stats.erase(it);
        }
      }
      // Drops rows of servers that are not in this poll's list, including a row that a session
      // wrote just before it ended.
      std::erase_if(stats, [&](const auto& entry) {
        return std::none_of(servers.begin(), servers.end(), [&](const auto& s) { return s.id == entry.first; });
      });
    });
  });
  // Done after both tables are released. The pointers still hold, because `servers` has not
  // changed since they were taken.
  for (const ServerInstance* server : to_attach) attach_panel_console(app, *server);
}

// Polls at once and then after each pause. The stop request is checked between polls, so a poll
// that is under way finishes first.
void watch_panel_consoles(App& app, std::stop_token stop) {
  while (!stop.stop_requested()) {
    poll_panel_servers_once(app);
    panel_state(app).wake.wait_for(stop, std::chrono::duration_cast<std::chrono::milliseconds>(kPollPause));
  }
}

}  // namespace ov::panel
