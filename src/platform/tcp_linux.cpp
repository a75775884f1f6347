/*
 * Implements TCP streams and a loopback listener on Linux sockets, with addresses parsed from text
 * or looked up by name. A SocketAddress carries raw sockaddr bytes and their length, which
 * TcpStream::connect hands to the kernel, and TcpListener::accept yields the same stream type for
 * the other side. A stream or listener owns one descriptor, with -1 for none. Time limits work in
 * two ways: the socket options of set_timeouts govern the plain blocking calls, while calls given
 * a deadline or limit poll through wait_ready and then transfer without blocking. Failures return
 * as text, errno values by way of os_error.
 */
#include "platform/tcp.hpp"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <utility>

namespace ov::platform {
namespace {

std::string os_error(int code) {
  // A receive or send time limit shows up as EAGAIN; say what it means.
  if (code == EAGAIN || code == EWOULDBLOCK) code = ETIMEDOUT;
  return std::error_code(code, std::generic_category()).message();
}

using Clock = std::chrono::steady_clock;

// Splits whole milliseconds into seconds and microseconds: 1500 gives tv_sec 1 and tv_usec 500000.
timeval to_timeval(std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  return tv;
}

// Waits until the socket is ready for `events`; past the deadline it fails
// as a time-out.
Result<> wait_ready(int fd, short events, Clock::time_point deadline) {
  while (true) {
    // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as expired. An
    // interrupted poll comes back here and waits only for what remains.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail(os_error(ETIMEDOUT));
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return fail(os_error(errno));
    if (rc == 0) return fail(os_error(ETIMEDOUT));
    // Ready also covers an error or hang-up on the socket; the caller's next socket call finds out
    // which.
    return {};
  }
}

}  // namespace

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
  // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080". An IPv6
  // address without brackets ends up at the IPv4 parser and is refused, as are host names.
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  std::string_view port_text = text.substr(colon + 1);
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
  // range check.
  if (port_text.empty() || port_text.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char c : port_text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port > 65535) return std::nullopt;

  SocketAddress out;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a.sin6_addr) != 1)
      return std::nullopt;
    std::memcpy(out.storage_.data(), &a, sizeof a);
    out.length_ = sizeof a;
    return out;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return std::nullopt;
  std::memcpy(out.storage_.data(), &a, sizeof a);
  out.length_ = sizeof a;
  return out;
}

Result<std::vector<SocketAddress>> SocketAddress::resolve(std::string_view host,
                                                          std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Asking for one socket type keeps an address from being listed once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string host_text(host);
  std::string port_text = std::to_string(port);
  int rc = ::getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found);
  if (rc != 0) return fail(std::string(gai_strerror(rc)));
  std::vector<SocketAddress> out;
  for (addrinfo* it = found; it; it = it->ai_next) {
    if (it->ai_addrlen > sizeof(SocketAddress::storage_)) continue;
    SocketAddress a;
    std::memcpy(a.storage_.data(), it->ai_addr, it->ai_addrlen);
    a.length_ = it->ai_addrlen;
    out.push_back(a);
  }
  ::freeaddrinfo(found);
  return out;
}

std::string SocketAddress::text() const {
  char host[INET6_ADDRSTRLEN] = {};
  sockaddr_storage s{};
  // Copied into a sockaddr_storage, which is aligned for the casts below; the byte storage need
  // not be.
  std::memcpy(&s, storage_.data(), length_);
  if (s.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&s);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  auto* a = reinterpret_cast<const sockaddr_in*>(&s);
  inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
}

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  // Without this check a self-move would close the very descriptor it means to keep.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() { close(); }

void TcpStream::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close, or the destructor after it, do nothing rather than close a number the
  // system has since given to something else.
  fd_ = -1;
}

Result<TcpStream> TcpStream::connect(const SocketAddress& address,
                                     std::chrono::milliseconds limit) {
  sockaddr_storage s{};
  std::memcpy(&s, address.storage_.data(), address.length_);
  // Starts non-blocking so that the connection attempt can be bounded by `limit` instead of the
  // kernel's own, much longer time-out.
  int fd = ::socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(os_error(errno));
  // From here the stream owns the descriptor, so the failing returns below close it.
  TcpStream stream(fd);

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&s), address.length_) != 0) {
    if (errno != EINPROGRESS) return fail(os_error(errno));
    if (auto ready = wait_ready(fd, POLLOUT, Clock::now() + limit); !ready) return fail(ready.error());
    // Writable only means the attempt has ended. SO_ERROR tells how: 0 for connected, otherwise
    // the errno of the failure, such as ECONNREFUSED.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return fail(os_error(errno));
    if (error != 0) return fail(os_error(error));
  }
  // Back to blocking: the write_all without a deadline and read_exact rely on calls that wait, and
  // would otherwise fail at once with EAGAIN.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(os_error(errno));
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return stream;
}

Result<> TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
  // A zero limit would mean "wait forever" to the socket.
  if (read.count() <= 0 || write.count() <= 0) return fail(os_error(EINVAL));
  // These limits apply to each send or recv, not to a whole message: a peer that delivers a little
  // within every limit can keep read_exact going far longer.
  timeval r = to_timeval(read), w = to_timeval(write);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0 ||
      ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0)
    return fail(os_error(errno));
  return {};
}

Result<> TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would by
    // default end the process. After a failure part of the bytes may already have gone out.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    if (n == 0) return fail(os_error(EPIPE));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<> TcpStream::write_all(std::string_view bytes, Clock::time_point deadline) {
  return send_until(bytes, deadline, Clock::duration::zero());
}

// Limits the time without progress, not the total. With a stall of 5 s, bytes accepted after 4 s
// move the deadline to 9 s after the start.
Result<> TcpStream::write_while_moving(std::string_view bytes, std::chrono::milliseconds stall) {
  return send_until(bytes, Clock::now() + stall, stall);
}

Result<> TcpStream::send_until(std::string_view bytes, Clock::time_point deadline, Clock::duration renewed_by) {
  while (!bytes.empty()) {
    if (auto ready = wait_ready(fd_, POLLOUT, deadline); !ready) return ready;
    // MSG_DONTWAIT matters because the socket is blocking: poll promises room for some bytes, and
    // a plain send of a larger buffer would wait for the rest past the deadline.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return fail(os_error(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
    // A zero `renewed_by` keeps the deadline fixed, which is how the write_all with a deadline
    // uses this loop.
    if (renewed_by != Clock::duration::zero()) deadline = Clock::now() + renewed_by;
  }
  return {};
}

Result<> TcpStream::read_exact(char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd_, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    // The peer closed before `size` bytes came; the buffer may already hold the first part.
    if (n == 0) return fail(std::string("failed to fill whole buffer"));
    out += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Result<std::size_t> TcpStream::read_some(char* out, std::size_t size, std::chrono::milliseconds limit) {
  // Set once, so interrupted or empty-handed tries do not extend the limit. A result of 0 for a
  // non-empty buffer means the peer has finished sending.
  auto deadline = Clock::now() + limit;
  while (true) {
    if (auto ready = wait_ready(fd_, POLLIN, deadline); !ready) return fail(ready.error());
    ssize_t n = ::recv(fd_, out, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return fail(os_error(errno));
    return static_cast<std::size_t>(n);
  }
}

// Ends our side, then discards input until the peer closes, because closing a socket with unread
// data makes Linux send a reset, which can cost the peer the last bytes we sent. The drain stops
// after `linger` or about 1 MiB, so a peer that keeps sending cannot hold it. The descriptor stays
// open until close or the destructor.
void TcpStream::finish(std::chrono::milliseconds linger) {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  auto until = Clock::now() + linger;
  char sink[8192];
  size_t drained = 0;
  while (drained < 1024 * 1024) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    auto got = read_some(sink, sizeof sink, left);
    if (!got || *got == 0) break;
    drained += *got;
  }
}

void TcpStream::interrupt() {
  // Wakes a thread blocked on this stream without closing the descriptor, so its number cannot be
  // reused while that thread still holds it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

TcpListener::TcpListener(TcpListener&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), port_(std::exchange(o.port_, 0)) {}

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    port_ = std::exchange(o.port_, 0);
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

Result<TcpListener> TcpListener::bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error(errno));
  TcpListener listener;
  // Owned before the first step that can fail, so an early return closes it.
  listener.fd_ = fd;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return fail(os_error(errno));
  if (::listen(fd, 64) != 0) return fail(os_error(errno));
  // With port 0 the kernel picks a free one at bind, so the real number has to be read back.
  socklen_t size = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return fail(os_error(errno));
  listener.port_ = ntohs(a.sin_port);
  return listener;
}

Result<TcpStream> TcpListener::accept() {
  while (true) {
    // The accepted socket blocks, whatever the listener's mode, and has no time limits until
    // set_timeouts is called on it.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return fail(os_error(errno));
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpStream(fd);
  }
}

void TcpListener::shut() {
  // On Linux this makes a blocked accept return with EINVAL, which ends the accept loop above with
  // an error.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::optional<std::chrono::milliseconds> tcp_quiet_for(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // The kernel keeps this figure in milliseconds since data last arrived; asking for it consumes
  // nothing from the stream.
  return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

}  // namespace ov::platform
