#pragma once
// What the two threads that keep a room of waiting connections (the web
// server's and the MCP endpoint's) do alike: look at their deadlines now
// and then while anyone waits, and read out a peer after its reply.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>

namespace ov {

// A step every `every` for as long as the step says someone still waits;
// `arm` again starts it once it stopped. The room's own thread only.
class RoomClock {
 public:
  RoomClock(boost::asio::io_context& io, std::chrono::milliseconds every) : timer_(io), every_(every) {}

  void arm(std::function<bool()> step) {
    if (ticking_ || ended_) return;
    ticking_ = true;
    timer_.expires_after(every_);
    timer_.async_wait([this, step = std::move(step)](boost::system::error_code) mutable {
      ticking_ = false;
      if (!ended_ && step()) arm(std::move(step));
    });
  }
  void end() {
    ended_ = true;
    timer_.cancel();
  }

 private:
  boost::asio::steady_timer timer_;
  std::chrono::milliseconds every_;
  bool ticking_ = false;
  bool ended_ = false;
};

// After its reply (and a shutdown of the sending side): reads and drops
// what the peer of `e` still sends, so that closing does not reset a reply
// it has not read, and `drop`s it at its end, on an error, or past `most`
// bytes. `e` is a shared pointer to a connection with a `socket` and a
// `drained` count; `gone(e)`: it went meanwhile.
template <class Ptr, class Gone, class Drop>
void drain_then_drop(Ptr e, std::span<char> scratch, size_t most, Gone gone, Drop drop) {
  e->socket.async_wait(boost::asio::ip::tcp::socket::wait_read, [=](boost::system::error_code ec) {
    if (gone(e)) return;
    if (ec) return drop(e);
    while (true) {
      boost::system::error_code read_ec;
      size_t got = e->socket.read_some(boost::asio::buffer(scratch.data(), scratch.size()), read_ec);
      if (read_ec == boost::asio::error::would_block || read_ec == boost::asio::error::try_again)
        return drain_then_drop(e, scratch, most, gone, drop);
      e->drained += got;
      if (read_ec || got == 0 || e->drained > most) return drop(e);
    }
  });
}

}  // namespace ov
