#pragma once
// A loopback web server for the HTTP client's tests: HTTPS with a throwaway
// certificate authority made at start, and plain HTTP on a second port.
// Handlers write the answer themselves, so a test can redirect, trickle,
// stall or cut a connection.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::test {

// The certificate authority and the server's certificate and key, as PEM.
// The certificate names the distributor domains (and one level below each),
// "elsewhere.example", playit.gg, "localhost" and 127.0.0.1.
struct TestPki {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;
};
const TestPki& test_pki();

struct FakeRequest {
  std::string method;
  std::string target;  // path and query
  std::string path;    // without the query
  std::string query;
  bool tls = false;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

// One answer being written.
class Exchange {
 public:
  Exchange(const FakeRequest& request, std::function<bool(std::string_view)> write,
           std::function<bool(std::chrono::milliseconds)> sleep);

  const FakeRequest& request() const { return request_; }

  // Raw bytes; false once the client has gone or the fake stops.
  bool send(std::string_view bytes);
  void respond(int status, std::string_view body, const FakeHeaders& headers = {});
  void redirect(int status, std::string_view location);
  bool begin_chunked(int status, const FakeHeaders& headers = {});
  bool chunk(std::string_view data);
  bool end_chunked();
  // Waits; false when the fake stops meanwhile.
  bool sleep(std::chrono::milliseconds pause);
  // Ends the connection after this answer (close-delimited or cut bodies).
  void close_after() { close_ = true; }
  bool closes() const { return close_; }

 private:
  const FakeRequest& request_;
  std::function<bool(std::string_view)> write_;
  std::function<bool(std::chrono::milliseconds)> sleep_;
  bool close_ = false;
};

using Handler = std::function<void(Exchange&)>;

class HttpsFake {
 public:
  HttpsFake();
  ~HttpsFake();
  HttpsFake(const HttpsFake&) = delete;
  HttpsFake& operator=(const HttpsFake&) = delete;

  // Exact path, without the query; unknown paths answer 404.
  void route(std::string path, Handler handler);

  uint16_t tls_port() const;
  uint16_t plain_port() const;
  // "http://127.0.0.1:<plain port><path>".
  std::string plain_url(std::string_view path) const;

  // Sends the HTTP client's connections for any host on port 443 (and 80)
  // here and makes it trust the test authority, until this fake ends.
  void route_client();

  std::vector<FakeRequest> requests() const;

  // Stops accepting and ends every open connection.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ov::test
