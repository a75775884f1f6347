#pragma once
// Blocking TCP client connections with time limits on connect, read and write.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::platform {

// An IPv4 or IPv6 address with its port, kept opaque so that socket headers
// stay in the platform layer.
class SocketAddress {
 public:
  // "1.2.3.4:25575" or "[::1]:25575"; numbers only, no name look-up.
  static std::optional<SocketAddress> parse(std::string_view text);
  // Looks a host name or literal up; an empty list when nothing was found.
  static Result<std::vector<SocketAddress>> resolve(std::string_view host, std::uint16_t port);

  std::string text() const;

 private:
  friend class TcpStream;
  std::array<unsigned char, 128> storage_{};
  unsigned length_ = 0;
};

class TcpStream {
 public:
  TcpStream() = default;
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream();

  // Takes over a connected socket that another part opened (it may be in
  // non-blocking mode: reads and timed writes wait by themselves).
  static TcpStream adopt(int fd) { return TcpStream(fd); }

  // The error is the system's text; a connect that outlasts `limit` fails.
  static Result<TcpStream> connect(const SocketAddress& address, std::chrono::milliseconds limit);

  // Each later read or write gives up after its limit without data.
  Result<> set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);
  Result<> write_all(std::string_view bytes);
  // The whole of `bytes` before the deadline, whatever the socket's mode.
  Result<> write_all(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
  // The whole of `bytes` for as long as they keep moving: fails once
  // nothing went out for `stall`, however long the whole takes.
  Result<> write_while_moving(std::string_view bytes, std::chrono::milliseconds stall);
  // Fails when the peer closes before `size` bytes arrived.
  Result<> read_exact(char* out, std::size_t size);
  // What arrives within `limit`, at most `size` bytes; 0 at the end of the
  // stream. Waiting longer than `limit` fails.
  Result<std::size_t> read_some(char* out, std::size_t size, std::chrono::milliseconds limit);
  void close();
  // Says nothing more will be sent and reads what the peer still sends for a
  // moment, so that closing does not reset a reply it has not read yet.
  void finish(std::chrono::milliseconds linger);
  // Ends a read or write that waits on another thread; the stream stays
  // open until its owner closes it.
  void interrupt();
  bool is_open() const { return fd_ >= 0; }

 private:
  friend class TcpListener;
  explicit TcpStream(int fd) : fd_(fd) {}
  // Sends until done or the deadline; each send that moves bytes puts the
  // deadline `renewed_by` ahead (zero: never).
  Result<> send_until(std::string_view bytes, std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::duration renewed_by);
  int fd_ = -1;
};

// A listening socket on the loopback address 127.0.0.1.
class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  ~TcpListener();

  // Port 0: any free port. The error is the system's text.
  static Result<TcpListener> bind_loopback(std::uint16_t port);
  std::uint16_t port() const { return port_; }

  // The next connection; fails once `shut` was called (or on a failed accept).
  Result<TcpStream> accept();
  // Ends a waiting accept and every later one; safe from another thread.
  void shut();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// How long a connected TCP socket has received no data: the keep-alive of a
// long-lived connection asks this. Nothing when the system cannot tell.
std::optional<std::chrono::milliseconds> tcp_quiet_for(int fd);

}  // namespace ov::platform
