#pragma once
// What the two threads that keep a room of waiting connections (the web
// server's and the MCP endpoint's) do alike: look at their deadlines as
// they come while anyone waits, and read out a peer after its reply.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ov {

// Wakes a step for as long as anyone waits: at the time the step names for
// its next look (never within `every` of the last), and within `every` of
// an `arm`, which a newcomer that may be due sooner makes. A room of idle
// long polls thus sleeps until the first of them is due. The room's own
// thread only.
class RoomClock {
 public:
  using Clock = std::chrono::steady_clock;
  // When it is to look next; none: no one waits.
  using Step = std::function<std::optional<Clock::time_point>()>;

  RoomClock(boost::asio::io_context& io, std::chrono::milliseconds every) : timer_(io), every_(every) {}

  void arm(Step step) { wake_at(Clock::now() + every_, std::move(step)); }
  void end() {
    ended_ = true;
    timer_.cancel();
  }

 private:
  void wake_at(Clock::time_point at, Step step) {
    if (ended_ || (ticking_ && timer_.expiry() <= at)) return;
    ticking_ = true;
    const uint64_t mine = ++armed_;
    timer_.expires_at(at);  // one armed later is let go
    timer_.async_wait([this, mine, step = std::move(step)](boost::system::error_code) mutable {
      if (mine != armed_ || ended_) return;
      ticking_ = false;
      if (auto next = step()) wake_at(std::max(*next, Clock::now() + every_), std::move(step));
    });
  }

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds every_;
  bool ticking_ = false;
  bool ended_ = false;
  uint64_t armed_ = 0;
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
