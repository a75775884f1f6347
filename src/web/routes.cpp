// The routes of the web server: what each request gets, in the order the
// checks meet it. The session and the command are checked before a body is
// read, and bodies that no route of the caller needs are kept small.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/text.hpp"
#include "commands/gate.hpp"
#include "core/messages.hpp"
#include "core/request_text.hpp"
#include "core/settings_store.hpp"
#include "files/uploads.hpp"
#include "json/writer.hpp"
#include "state/app.hpp"
#include "tunnels/quick_tunnel.hpp"
#include "web/connection.hpp"
#include "web/events.hpp"
#include "web/reply.hpp"
#include "web/request_guard.hpp"
#include "web/running.hpp"
#include "web/static_files.hpp"

namespace ov::web {
namespace {

constexpr std::string_view kTooLarge = "보낸 파일이 너무 커요.";
constexpr std::string_view kJsonOnly = "로그인과 명령은 JSON으로만 받아요.";
constexpr std::string_view kUnknownHost =
    "이 이름으로는 웹 화면을 열 수 없어요. 이 컴퓨터의 IP 주소나 localhost로 열어주세요.";
constexpr std::string_view kForeignOrigin = "다른 사이트의 페이지가 보낸 요청은 받지 않아요.";
constexpr size_t kJsonDepth = 512;

std::string held_too_large(uint64_t most) {
  return "보낸 내용이 너무 커요. 명령 하나에는 " + std::to_string(most / (1024 * 1024)) + "MB까지 보낼 수 있어요.";
}

// How long the next read may wait: its own limit, cut to the pace's.
std::optional<std::chrono::milliseconds> read_wait(std::chrono::milliseconds per_read,
                                                   std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  return std::min(per_read, left);
}

class Exchange {
 public:
  // `from`: who the lock-out counts a sign-in under (the peer's address, or
  // the tunnel visitor, and whether it is a device of the name's own).
  Exchange(Running& running, Connection& connection, RequestHead head, SignInFrom from)
      : running_(running),
        connection_(connection),
        head_(std::move(head)),
        client_(from.client),
        own_device_(from.own),
        device_(from.device) {}
  ~Exchange() { let_go(); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void answer();
  // Whether body bytes may still be on their way: the reply was given
  // without reading them.
  bool body_left() const { return head_.content_length > 0 && !body_read_; }

 private:
  void reply(int status, std::string_view type, std::string_view body, std::string_view extra_headers = {}) {
    write_reply(connection_, running_.options, reply_head(status, type, body.size(), extra_headers), body);
  }
  void reply_json(int status, std::string_view key, std::string_view text) {
    reply(status, kJsonType, json_text_member(key, text));
  }

  std::optional<Account> account() { return running_.sessions.find(head_.session); }

  // Counts bytes against the budget of all large bodies held at one time
  // and the caller's share of it; false when they do not fit.
  bool hold(uint64_t bytes) {
    const Options& o = running_.options;
    if (!running_.bodies.take(body_caller_, bytes, o.body_share, o.body_budget)) return false;
    held_ += bytes;
    return true;
  }
  void let_go() {
    running_.bodies.give(body_caller_, held_);
    held_ = 0;
  }

  // The whole body, or none when the stream ended, a read failed, the body
  // came slower than its pace allows or not whole in its time (all closed
  // without a reply), or the budget of held bodies or the caller's share of
  // it ran out (answered busy). A small body was read before the request
  // took its place and waits in the connection already; it counts against
  // nothing. The declared length only bounds the body: memory grows with
  // the bytes that arrive.
  std::optional<std::string> read_body(const std::optional<Account>& signed_in) {
    body_read_ = true;
    const uint64_t length = head_.content_length;
    const bool large = length > running_.options.small_body_bytes;
    body_caller_ = signed_in ? "account " + signed_in->name : client_;
    BodyPace pace(running_.options);
    auto whole = std::chrono::steady_clock::now() + running_.options.body_whole_time;
    std::string body;
    char chunk[65536];
    while (body.size() < length) {
      auto wait = read_wait(running_.options.read_timeout, std::min(whole, pace.next_by(body.size())));
      if (!wait) return std::nullopt;
      std::string error;
      size_t got = connection_.read_some(chunk, std::min<uint64_t>(sizeof chunk, length - body.size()), *wait, error);
      if (got == 0) return std::nullopt;
      if (large && !hold(got)) {
        body_read_ = false;  // the rest may still be on its way
        let_go();
        std::string().swap(body);  // given back before a slow peer reads the reply
        connection_.write_all(busy_reply(), running_.options.write_stall);
        return std::nullopt;
      }
      body.append(chunk, got);
    }
    return body;
  }

  void get();
  void post();
  void command(std::string_view name);
  void upload();
  // Streams the body into the new upload; its reference, or the failure.
  Result<std::string> receive(files::NewUpload upload);
  void small_route(const json::Value& body);

  Running& running_;
  Connection& connection_;
  RequestHead head_;
  std::string client_;
  bool own_device_ = false;
  std::string device_;
  bool body_read_ = false;
  std::string body_caller_;  // whose share the body takes
  uint64_t held_ = 0;        // this body's part of the budget
};

json::Value parse_body(std::string_view body) {
  if (json_nests_deeper_than(body, kJsonDepth)) return nullptr;
  json::Value value = json::Value::parse(body, nullptr, false);
  return value.is_discarded() ? json::Value() : value;
}

std::string text_member(const json::Value& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

void Exchange::answer() {
  if (head_.method == "GET") return get();
  if (head_.method == "POST") return post();
  reply(405, kTextType, "no");
}

void Exchange::get() {
  // GET /api-events never comes here: the waiting thread parks the poll.
  StaticFile file = page_file(head_.path, head_.accept_encoding);
  write_reply(connection_, running_.options, file_reply_head(file), file.bytes);
}

void Exchange::post() {
  if (head_.path == "/upload") return upload();
  // a form another site posts comes as text: sign-ins and commands take JSON only
  bool json_only = head_.path == "/login" || head_.path.starts_with("/api/");
  if (json_only && !is_json_type(head_.content_type)) return reply_json(415, "error", kJsonOnly);
  if (head_.content_length > running_.options.large_body_bytes) return reply_json(413, "error", kTooLarge);
  if (head_.path.starts_with("/api/")) return command(std::string_view(head_.path).substr(5));
  if (head_.content_length > running_.options.small_body_bytes) return reply_json(413, "error", kTooLarge);
  auto body = read_body(std::nullopt);
  if (!body) return;
  small_route(parse_body(*body));
}

void Exchange::command(std::string_view name) {
  auto signed_in = account();
  // Refusals that need no arguments come before the body is read.
  auto allowed = check_web_access(running_.registry, name, signed_in);
  if (!allowed) return reply_json(200, "error", allowed.error());
  // Only a command whose arguments carry file contents takes a body past a
  // few MiB.
  const Options& o = running_.options;
  if (head_.content_length > ((*allowed)->body == BodySize::Large ? o.large_body_bytes : o.command_body_bytes))
    return reply_json(413, "error", kTooLarge);
  // a body past what one caller may hold at once could never be taken: too large, not busy
  // (a small one is never held against it)
  if (const uint64_t most = std::min(o.body_share, o.body_budget);
      head_.content_length > std::max(most, o.small_body_bytes))
    return reply_json(413, "error", held_too_large(most));
  auto body = read_body(signed_in);
  if (!body) return;
  auto result = authorize_web_command_text(**allowed, running_.app, parse_body(*body), signed_in,
                                           Caller::account(signed_in->name));
  if (!result) return reply_json(200, "error", result.error());
  // {"value": …} around the result's text, as a writer would put it
  result->insert(0, R"({"value":)");
  *result += '}';
  reply(200, kJsonType, *result);
}

void Exchange::small_route(const json::Value& body) {
  if (head_.path == "/login") {
    // unread settings say nothing of the accounts: "none yet" would be a lie
    auto settings = load_app_settings();
    if (!settings) {
      static std::atomic<int64_t> last{0};
      if (now_and_then(last)) std::cerr << "[web] " << settings.error() << '\n';
      return reply_json(503, "error", kBusy);
    }
    if (settings->webAccounts.empty()) return reply_json(403, "error", "앱에서 계정을 먼저 만들어주세요.");
    auto token = running_.sessions.login(settings->webAccounts, text_member(body, "name"), text_member(body, "password"),
                                         {client_, own_device_, device_});
    if (!token) return reply_json(401, "error", token.error());
    // the browser is known from now on: its next sign-ins as the name skip
    // the pace, and a lock of the name by others holds it not
    std::string device = running_.devices.issue(trim(text_member(body, "name")), head_.devices);
    return reply(200, kJsonType, json_text_member("session", *token),
                 device_cookie_line(device, connection_.through_tunnel()));
  }
  if (head_.path == "/whoami") {
    auto signed_in = account();
    if (!signed_in) return reply_json(401, "error", kSignIn);
    json::TextWriter out;
    out.begin_object();
    out.key("name");
    out.string(signed_in->name);
    out.key("role");
    out.string(signed_in->role);
    out.end_object();
    return reply(200, kJsonType, out.text());
  }
  if (head_.path == "/logout") {
    running_.sessions.logout(head_.session);
    return reply_json(200, "ok", "로그아웃했어요.");
  }
  reply(404, kTextType, "not found");
}

int status_of(files::UploadRefusal why) {
  switch (why) {
    case files::UploadRefusal::NameTooLong: return 400;
    case files::UploadRefusal::OverShare: return 413;
    case files::UploadRefusal::Failed: break;
  }
  return 500;
}

void Exchange::upload() {
  auto signed_in = account();
  if (!signed_in) return reply_json(401, "error", kSignInAgain);
  if (head_.content_length > running_.options.upload_bytes)
    return reply_json(413, "error", "4GB보다 큰 파일은 올릴 수 없어요.");
  // the account's own: no other account (nor a guess) can use it
  auto upload = running_.app.uploads().begin(Caller::account(signed_in->name), query_param(head_.query, "name"),
                                             head_.content_length);
  if (!upload) return reply_json(status_of(upload.error().why), "error", upload.error().text);
  auto reference = receive(std::move(*upload));
  if (!reference) return reply_json(500, "error", reference.error());
  reply_json(200, "value", *reference);
}

Result<std::string> Exchange::receive(files::NewUpload upload) {
  std::FILE* file = std::fopen(upload.path().c_str(), "wb");
  if (!file) return fail(msg::failure_reason(errno));
  std::string failure;
  uint64_t left = head_.content_length;
  std::vector<char> chunk(64 * 1024);
  BodyPace pace(running_.options);
  while (left > 0 && failure.empty()) {
    auto wait = read_wait(running_.options.upload_read_timeout, pace.next_by(head_.content_length - left));
    if (!wait) {
      failure = msg::failure_reason(ETIMEDOUT);
      break;
    }
    size_t got = connection_.read_some(chunk.data(), std::min<uint64_t>(chunk.size(), left), *wait, failure);
    if (got == 0) {
      // An upload that ends before its declared length is not kept.
      if (failure.empty()) failure = msg::failure_reason(EPIPE);
      break;
    }
    if (std::fwrite(chunk.data(), 1, got, file) != got) failure = msg::failure_reason(errno ? errno : EIO);
    left -= got;
  }
  body_read_ = left == 0;
  if (std::fclose(file) != 0 && failure.empty()) failure = msg::failure_reason(errno ? errno : EIO);
  // the partial file and its folder are gone before the reply tells of it
  if (!failure.empty()) return fail(failure);
  return upload.keep(head_.content_length);
}

}  // namespace

void write_reply(Connection& connection, const Options& options, std::string head, std::string_view body) {
  constexpr size_t kWithHead = 64 * 1024;
  if (body.size() <= kWithHead) {
    head += body;
    body = {};
  }
  if (connection.write_all(head, options.write_stall) && !body.empty()) connection.write_all(body, options.write_stall);
}

bool is_sign_in(const RequestHead& head, const Options& options) {
  // a sign-in the route would refuse unread (not JSON, too long) is no sign-in
  return head.method == "POST" && head.path == "/login" && is_json_type(head.content_type) &&
         head.content_length <= options.small_body_bytes;
}

std::string sign_in_name(std::string_view body) { return text_member(parse_body(body), "name"); }

std::optional<std::pair<int, std::string_view>> guard_refusal(Running& running, const RequestHead& head,
                                                              bool through_tunnel) {
  auto tunnel_host = [&]() -> std::optional<std::string> {
    auto tunnel = tunnel::running_address(running.app);
    if (!tunnel) return std::nullopt;
    return host_of_address(*tunnel);
  };
  if (!host_allowed(head.host, running.machine_name, tunnel_host)) return std::pair{421, kUnknownHost};
  if (head.origin && !origin_allowed(*head.origin, head.host, through_tunnel)) return std::pair{403, kForeignOrigin};
  return std::nullopt;
}

void serve_request(Running& running, Connection& connection, RequestHead head, SignInFrom from) {
  Exchange exchange(running, connection, std::move(head), from);
  exchange.answer();
  if (exchange.body_left()) return connection.finish();
  connection.close();
}

}  // namespace ov::web
