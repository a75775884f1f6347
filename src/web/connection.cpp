// A connection's reads and writes with their deadlines, each run on the
// connection's own event loop from its thread.
#include <boost/asio/write.hpp>

#include "web/socket.hpp"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace ov::web {

Connection::Impl::Impl(std::unique_ptr<asio::io_context> context, tcp::socket socket, bool tunnel)
    : context(std::move(context)), socket(std::move(socket)), tunnel(tunnel) {
  error_code ec;
  tcp::endpoint peer = this->socket.remote_endpoint(ec);
  if (!ec) address = peer.address().to_string();
}

void Connection::Impl::run_until(const bool& done, Deadline deadline, error_code& ec) {
  context->restart();
  context->run_until(deadline);
  if (done) return;
  error_code ignored;
  socket.cancel(ignored);
  context->restart();
  context->run();
  ec = asio::error::timed_out;
}

Connection adopt_socket(tcp::socket& socket, bool tunnel) {
  auto context = std::make_unique<asio::io_context>(1);
  error_code ec;
  tcp::endpoint local = socket.local_endpoint(ec);
  auto protocol = ec ? tcp::v4() : local.protocol();
  // the waiting thread's handlers on it (none should be left) end as cancelled
  tcp::socket::native_handle_type fd = socket.release(ec);
  tcp::socket own(*context);
  if (!ec) own.assign(protocol, fd, ec);
  if (!ec) own.non_blocking(false, ec);
  return Connection(std::make_unique<Connection::Impl>(std::move(context), std::move(own), tunnel));
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection::~Connection() { close(); }

void Connection::unread(std::string_view bytes) { impl_->unread.insert(0, bytes); }

const std::string& Connection::address() const { return impl_->address; }

bool Connection::through_tunnel() const { return impl_->tunnel; }

size_t Connection::read_some(char* out, size_t size, std::chrono::milliseconds per_read, std::string& error) {
  Impl& c = *impl_;
  if (!c.unread.empty()) {
    size_t n = std::min(size, c.unread.size());
    c.unread.copy(out, n);
    c.unread.erase(0, n);
    return n;
  }
  if (!c.socket.is_open()) {
    error = asio::error::make_error_code(asio::error::not_connected).message();
    return 0;
  }
  bool done = false;
  error_code ec;
  size_t got = 0;
  c.socket.async_read_some(asio::buffer(out, size), [&](error_code e, size_t n) {
    done = true;
    ec = e;
    got = n;
  });
  c.run_until(done, std::chrono::steady_clock::now() + per_read, ec);
  if (ec) {
    error = ec.message();
    return 0;
  }
  return got;
}

bool Connection::write_all(std::string_view bytes, Deadline deadline) {
  Impl& c = *impl_;
  if (!c.socket.is_open()) return false;
  bool done = false;
  error_code ec;
  asio::async_write(c.socket, asio::buffer(bytes.data(), bytes.size()), [&](error_code e, size_t) {
    done = true;
    ec = e;
  });
  c.run_until(done, deadline, ec);
  return !ec;
}

void Connection::finish() {
  Impl& c = *impl_;
  if (!c.socket.is_open()) return;
  error_code ignored;
  c.socket.shutdown(tcp::socket::shutdown_send, ignored);
  // A peer still sending (a refused upload) would otherwise get a reset that
  // can swallow the reply it has not read yet.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t drained = 0;
  char sink[8192];
  while (drained < 1024 * 1024 && std::chrono::steady_clock::now() < until) {
    std::string error;
    c.unread.clear();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    size_t got = read_some(sink, sizeof sink, std::max(left, std::chrono::milliseconds(1)), error);
    if (got == 0) break;
    drained += got;
  }
  close();
}

void Connection::close() {
  if (!impl_ || !impl_->socket.is_open()) return;
  error_code ignored;
  impl_->socket.close(ignored);
}


}  // namespace ov::web
