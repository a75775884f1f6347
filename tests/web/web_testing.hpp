#pragma once
// Real HTTP over loopback against an in-process web server with its own
// data folder: raw sockets, so that tests can also send what no HTTP client
// library would (broken heads, bytes one at a time, half a body).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "core/settings_store.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"
#include "web/secrets.hpp"
#include "web/server.hpp"

namespace ov::test {

struct HttpReply {
  int status = 0;  // 0: the server closed without a reply
  std::string head;
  std::string body;

  std::string header(std::string_view name) const {
    std::string needle = "\r\n" + std::string(name) + ": ";
    size_t at = head.find(needle);
    if (at == std::string::npos) return "";
    size_t from = at + needle.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class Client {
 public:
  // `from`: the loopback address to connect from (every 127.x.y.z is this
  // machine's), so that tests can play several clients; `receive_buffer`:
  // a small one plays a client that reads slowly (0: the system's).
  explicit Client(uint16_t port, const char* from = nullptr, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ended_by_ = errno;
        return;
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected_) ended_by_ = errno;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // What ended the last send that failed or the last read: 0 for the
  // server's close, ETIMEDOUT for the wait running out, else the errno (a
  // reset); and how many bytes that read got.
  int ended_by() const { return ended_by_; }
  size_t got() const { return got_; }
  uint16_t local_port() const {
    sockaddr_in own{};
    socklen_t size = sizeof own;
    return ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) == 0 ? ntohs(own.sin_port) : 0;
  }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        ended_by_ = n < 0 ? errno : EPIPE;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void end_sending() { ::shutdown(fd_, SHUT_WR); }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Whether the server has closed its side (or reset) within `wait`.
  bool closed_by_server(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
  // Whether the server has sent something or closed within `wait`.
  bool answered(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  // Everything until the server closes, or what came within `wait`.
  HttpReply read_reply(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::string raw;
    auto until = std::chrono::steady_clock::now() + wait;
    char buf[65536];
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        ended_by_ = ETIMEDOUT;
        break;
      }
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        ended_by_ = n < 0 ? errno : 0;
        break;
      }
      raw.append(buf, static_cast<size_t>(n));
    }
    got_ = raw.size();
    HttpReply reply;
    size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    return reply;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  int ended_by_ = 0;
  size_t got_ = 0;
};

// The known-device token a sign-in's reply sets in its cookie, or empty.
inline std::string device_of(const HttpReply& reply) {
  std::string line = reply.header("Set-Cookie");
  return line.starts_with("qd-device=") ? line.substr(10, line.find(';') - 10) : "";
}

// A POST says its body is JSON, as the front end's do, unless `headers`
// (whole lines, each ending in CR LF) name a Content-Type of their own.
inline std::string request_text(std::string_view method, std::string_view target, std::string_view body,
                                std::string_view session = {}, bool with_length = true,
                                std::string_view headers = {}) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  if (headers.find("Host:") == std::string_view::npos) text += "Host: 127.0.0.1\r\n";
  if (method == "POST" && headers.find("Content-Type:") == std::string_view::npos)
    text += "Content-Type: application/json\r\n";
  text += headers;
  if (!session.empty()) text += "x-qd-session: " + std::string(session) + "\r\n";
  if (with_length) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + std::string(body);
}

// The head of a signed-in POST to a command whose arguments carry file
// contents, declaring a body larger than the small ones: its connection
// holds a place while the body is awaited. `headers`: whole lines, each
// ending in CR LF.
inline std::string large_body_head(std::string_view session, uint64_t length, std::string_view headers = {},
                                   std::string_view target = "/api/stash_upload") {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         std::string(headers) + "x-qd-session: " + std::string(session) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Descriptors this process holds now.
inline size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the walk's own
}

// A server with its own data folder on a free loopback port.
class WebServerTest : public TempHomeTest {
 protected:
  void start_server(web::Options options = {}) {
    auto started = web::start(app, 0, options);
    ASSERT_TRUE(started) << started.error();
    port = web::panel_status(app)->port;
  }
  void SetUp() override { TempHomeTest::SetUp(); }
  void TearDown() override {
    web::stop(app);
    TempHomeTest::TearDown();
  }

  HttpReply call(std::string_view method, std::string_view target, std::string_view body = {},
                 std::string_view session = {}, const char* from = nullptr, std::string_view headers = {},
                 uint16_t to_port = 0) {
    Client client(to_port ? to_port : port, from);
    client.send(request_text(method, target, body, session, true, headers));
    return client.read_reply();
  }
  HttpReply post(std::string_view target, const nlohmann::json& body, std::string_view session = {},
                 const char* from = nullptr) {
    return call("POST", target, body.dump(), session, from);
  }

  // Stores the accounts with hashes of their passwords.
  void add_accounts(const std::vector<std::tuple<std::string, std::string, std::string,
                                                 std::vector<std::string>>>& accounts) {
    ASSERT_TRUE(update_app_settings([&](AppSettings& s) -> Result<> {
      for (const auto& [name, password, role, servers] : accounts)
        s.webAccounts.push_back({name, *web::hash_password(password), role, servers});
      return {};
    }));
  }
  std::string sign_in(std::string_view name, std::string_view password, const char* from = nullptr) {
    HttpReply reply = with_place_back([&] { return post("/login", {{"name", name}, {"password", password}}, {}, from); });
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("session", "");
  }

  // A place is given back just after its reply is written, so a client that
  // sends on at once may find it still taken (its address one place short).
  // This waits for the place of `request`'s reply.
  template <class Request>
  HttpReply with_place_back(Request&& request) {
    int64_t before = working_now();
    HttpReply reply = request();
    wait_until([&] { return working_now() <= before; });
    return reply;
  }

  // Requests in places now, and waiting for one; signed, so that counts can
  // be told apart either way.
  int64_t working_now() { return static_cast<int64_t>(web::panel_status(app).value_or(web::PanelStatus{}).working); }
  int64_t queued_now() { return static_cast<int64_t>(web::panel_status(app).value_or(web::PanelStatus{}).queued); }

  // Requests at work: `count` connections from `from` (to `to_port`), each
  // with a large body that never comes, once the server holds them all (or
  // has them waiting for a place, or answered).
  std::vector<std::unique_ptr<Client>> hold_working(std::string_view session, const char* from, int count,
                                                    std::string_view headers = {}, uint16_t to_port = 0) {
    std::vector<std::unique_ptr<Client>> held;
    // the count read now may still hold the place of a reply just written
    // (one not waited for), and may drop below it before these take theirs
    int64_t before = working_now(), queued_before = queued_now();
    for (int i = 0; i < count; ++i) {
      held.push_back(std::make_unique<Client>(to_port ? to_port : port, from));
      EXPECT_TRUE(held.back()->send(large_body_head(session, 1 << 20, headers))) << from;
    }
    // settled: every one is at work or answered
    for (int i = 0; i < 500; ++i) {
      int64_t answered = 0;
      for (auto& client : held) answered += client->answered(std::chrono::milliseconds(0));
      if (working_now() - before + answered + queued_now() - queued_before >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return held;
  }

  // A place is given back just after its reply is written, so a count read
  // right after a reply may be one behind.
  static bool wait_until(const std::function<bool()>& ready,
                         std::chrono::steady_clock::duration within = std::chrono::seconds(5)) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
      if (ready()) return true;
    return ready();
  }

  App app;
  uint16_t port = 0;
};

}  // namespace ov::test
