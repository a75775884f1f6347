// A connection's reads and writes with their deadlines, each waited for on
// the connection's own thread.
#include "web/socket.hpp"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace ov::web {

Connection adopt_socket(tcp::socket& socket, bool tunnel, std::string address) {
  auto impl = std::make_unique<Connection::Impl>();
  impl->tunnel = tunnel;
  impl->address = std::move(address);
  error_code ec;
  // the waiting thread's handlers on it (none should be left) end as cancelled
  tcp::socket::native_handle_type fd = socket.release(ec);
  if (!ec) impl->stream = platform::TcpStream::adopt(fd);
  return Connection(std::move(impl));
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
  if (!c.stream.is_open()) {
    error = asio::error::make_error_code(asio::error::not_connected).message();
    return 0;
  }
  auto got = c.stream.read_some(out, size, per_read);
  if (!got) {
    error = got.error();
    return 0;
  }
  return *got;
}

bool Connection::write_all(std::string_view bytes, std::chrono::milliseconds stall) {
  Impl& c = *impl_;
  return c.stream.is_open() && c.stream.write_while_moving(bytes, stall);
}

void Connection::finish() {
  Impl& c = *impl_;
  c.unread.clear();
  // A peer still sending (a refused upload) would otherwise get a reset that
  // can swallow the reply it has not read yet.
  c.stream.finish(std::chrono::seconds(2));
  close();
}

void Connection::close() {
  if (impl_) impl_->stream.close();
}

}  // namespace ov::web
