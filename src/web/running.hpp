#pragma once
// What the waiting thread and the connection threads of one run share.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "web/known_devices.hpp"
#include "web/server.hpp"
#include "web/sessions.hpp"
#include "web/sign_in_desk.hpp"

namespace ov::web {

class Connection;
struct RequestHead;
class Reactor;

// Counts by key under one lock, each key at most `share` and all together
// at most `total`: the places of addresses and visitors, the body memory of
// callers, the long polls of accounts.
class SharedCounts {
 public:
  bool take(const std::string& key, uint64_t amount, uint64_t share, uint64_t total);
  void give(const std::string& key, uint64_t amount);
  uint64_t total() const { return total_.load(); }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, uint64_t> by_key_;
  std::atomic<uint64_t> total_{0};
};

// Who a request's places are counted under once its head is in: the owner's
// browser on this computer has places of its own; every other address, and
// every tunnel visitor, has its share of the shared places, and the
// tunnel's visitors together hold at most `Options::tunnel_share` of them.
struct Seat {
  std::string key;  // the peer's address, or the tunnel visitor
  bool owner = false;
  bool tunnel = false;
  // With a live session. Requests without one (every unsigned caller
  // together) hold at most `Options::unsigned_share` of the shared places,
  // and of the tunnel's at most `Options::tunnel_unsigned_share`.
  bool signed_in = false;
  // The session's account: one account holds at most `Options::per_address`
  // of the shared places, from however many addresses it comes.
  std::string account;
};

// Who a long poll is counted under: its account, and whether it is one of
// the polls that keep `Options::polls_kept` places of their own (an
// administrator's, or one from the owner's browser on this computer).
struct PollSeat {
  std::string key;
  bool kept = false;
};

struct Running {
  Running(App& app, const Options& options, const Registry& registry)
      : app(app), options(options), registry(registry) {}

  App& app;
  const Options options;
  const Registry& registry;
  WebSessions sessions;  // new and empty for every start
  KnownDevices devices;  // so are the browsers known to have signed in
  std::atomic<uint32_t> active{0};         // requests in the shared places
  std::atomic<uint32_t> tunnel_active{0};  // of them, the tunnel's visitors'
  std::atomic<uint32_t> unsigned_active{0};  // of them, those without a session
  std::atomic<uint32_t> tunnel_unsigned_active{0};  // the tunnel's visitors' without one
  SharedCounts places;                     // requests by address or visitor
  SharedCounts account_places;             // of the shared ones, by account
  SharedCounts bodies;                     // body bytes held, by caller
  SharedCounts polls;                      // long polls open, by account
  std::atomic<uint32_t> other_polls{0};    // of them, those not kept
  std::atomic<uint32_t> waiting{0};        // connections whose request is not in yet
  std::atomic<uint32_t> place_waiters{0};  // of them, requests waiting for a place
  uint16_t port = 0;
  uint16_t tunnel_port = 0;
  std::string machine_name;  // for the Host check
  // Counts a connection thread's work in and out, so that the slot's end
  // waits for the last of them.
  std::function<void(bool)> count_connection;
  std::shared_ptr<Reactor> reactor;
};

// A body must keep coming: with n bytes in, the next must arrive before
// grace + n / rate from the start, which also bounds the whole body by its
// size. A trickle of a byte now and then is closed soon after the grace.
class BodyPace {
 public:
  explicit BodyPace(const Options& options)
      : start_(Clock::now()), grace_(options.body_grace), rate_(std::max<uint64_t>(options.body_rate, 1)) {}
  Clock::time_point next_by(uint64_t received) const {
    return start_ + grace_ + std::chrono::milliseconds(received * 1000 / rate_);
  }

 private:
  Clock::time_point start_;
  std::chrono::milliseconds grace_;
  uint64_t rate_;
};

// When a small body of `bytes` starting now must be in: slow peers get
// about 64 KiB a second.
inline Clock::time_point small_body_deadline(const Options& options, uint64_t bytes) {
  return Clock::now() + options.small_body_time + std::chrono::seconds(bytes / (64 * 1024));
}

// Writes a reply's head, then its body, for as long as their bytes move; a
// small body goes out in the one write with its head.
void write_reply(Connection& connection, const Options& options, std::string head, std::string_view body);

// Takes the places of a request whose head has come; false when its address
// or visitor holds all its `per_address`, or the shared places (or the
// tunnel's share of them) are taken.
bool take_places(Running& running, const Seat& seat);
void give_places(Running& running, const Seat& seat);
// The same for a long poll: false when its account holds its share, or the
// polls (of those not kept, the others' part of them) are all taken.
bool take_poll(Running& running, const PollSeat& seat);
void give_poll(Running& running, const PollSeat& seat);

// A sign-in: it waits in line for its password check (sign_in_desk.hpp)
// rather than in a place.
bool is_sign_in(const RequestHead& head, const Options& options);
// The name a sign-in's body gives, as typed.
std::string sign_in_name(std::string_view body);
// The owner's browser: this computer's 127.0.0.1 on the main port.
bool is_owner_address(std::string_view address, bool tunnel);

// Runs a connection's work on a thread of its own (threads stay a while and
// take the next).
void run_on_connection_thread(std::function<void()> job);

// Whether a line is to be told now: at most once a second for each `last`
// (a call site's own), since a flood of callers meeting one fault must not
// become a flood of lines.
bool now_and_then(std::atomic<int64_t>& last);

// Answers before any route, and before a body is read: a refusal (status,
// JSON error text) of a head the guard turns away, if any.
std::optional<std::pair<int, std::string_view>> guard_refusal(Running& running, const RequestHead& head,
                                                              bool through_tunnel);

// One request whose head (and a small body, put back in the connection) is
// in, from its route to its reply; the caller closes. `from` is who the
// lock-out counts a sign-in under (its client is also whose share a body
// takes).
void serve_request(Running& running, Connection& connection, RequestHead head, SignInFrom from);

}  // namespace ov::web
