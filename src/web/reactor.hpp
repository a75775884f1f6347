#pragma once
// The web server's waiting thread: it accepts the connections of both
// listeners, reads each request head (and a small body) as its bytes come,
// parks long polls until the event queue has news for them, and hands every
// request that is in to a connection thread with its places taken. Nothing
// here holds a place or a thread per connection.
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace ov::web {

struct Running;

class Reactor {
 public:
  // Listens on every IPv4 interface at `port` (0: any) and on a free
  // loopback port for the tunnel; the error is the system's text.
  static Result<std::shared_ptr<Reactor>> open(const std::shared_ptr<Running>& running, uint16_t port);
  ~Reactor();

  uint16_t port() const;
  uint16_t tunnel_port() const;

  // The waiting thread's loop; returns once `end` was called and every
  // parked poll was handed on.
  void run();
  // Closes the listeners, answers the parked polls and drops the requests
  // still coming in. Any thread.
  void end();
  // A sign-in handed on has had its check: the next may start. Any thread.
  void sign_in_ended();
  // A request gave its places back: one waiting for a place may take it.
  // Any thread.
  void places_given_back();

  struct State;

 private:
  explicit Reactor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ov::web
