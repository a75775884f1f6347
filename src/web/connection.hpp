#pragma once
// One accepted connection with deadlines on every read and write, and the
// reading of a request head. No socket or HTTP library type shows here.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::web {

using Deadline = std::chrono::steady_clock::time_point;

class Connection {
 public:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  Connection(Connection&&) noexcept;
  ~Connection();

  // Bytes that arrived with the head come first. Returns 0 at the end of the
  // stream, on a time-out or an error; `error` then holds the system's text.
  size_t read_some(char* out, size_t size, std::chrono::milliseconds per_read, std::string& error);
  // The whole of `bytes` for as long as they keep moving, or false once
  // nothing went out for `stall`: a slow link is never cut part-way.
  bool write_all(std::string_view bytes, std::chrono::milliseconds stall);
  // Says that nothing more will be sent, reads what the peer still sends for
  // a moment (so that closing does not reset a reply it has not read yet),
  // then closes.
  void finish();
  // Closes without a word.
  void close();
  // Puts bytes back in front of what is still to be read.
  void unread(std::string_view bytes);
  // The peer's IPv4 address in dotted form ("127.0.0.1"); empty when unknown.
  const std::string& address() const;
  // Accepted on the tunnel's own listener: its peer is cloudflared, and the
  // visitor is the one cloudflared names.
  bool through_tunnel() const;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct RequestHead {
  // 0: a request to answer; 400 or 431: a malformed head, or one too long
  // or of too many lines, answered with that status and nothing else.
  int refusal = 0;
  std::string method;
  std::string path;
  std::string query;
  std::string session;  // the last x-qd-session header, any letter case
  // the browser's known-device tokens from its cookies (known_devices.hpp)
  std::vector<std::string> devices;
  uint64_t content_length = 0;
  std::string accept_encoding;  // every Accept-Encoding line, joined by ","
  // Headers the guard reads (request_guard.hpp); each may come once at most,
  // a second one makes the head malformed (400).
  std::string host;
  std::optional<std::string> origin;
  std::string content_type;
  std::string connecting_ip;  // Cf-Connecting-Ip: believed on the tunnel's listener only
};

// A request head read as its bytes come, through strict HTTP/1.1 framing,
// at most `bytes` long and of at most `lines` header lines.
class HeadReader {
 public:
  enum class State {
    More,     // the head is not whole yet
    Done,     // `head()` is the request; `rest()` the bytes past it
    Refused,  // `head().refusal` says 400 or 431
    Broken,   // bytes that are not UTF-8: closed without a reply
  };
  HeadReader(uint32_t bytes, uint32_t lines);
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  State feed(std::string_view bytes);
  RequestHead& head();
  // Body bytes that came with the head.
  std::string& rest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ov::web
