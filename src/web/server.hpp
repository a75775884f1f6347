#pragma once
// The built-in web server: the front end, sign-in, the web API and uploads
// over plain HTTP/1.1 on every IPv4 interface, one request per connection.
// One thread waits for every connection's request and every long poll; a
// request at work has a thread of its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace ov {
class App;
class Registry;
struct Account;
}  // namespace ov

namespace ov::web {

// What a start fixes for its run. The defaults are the product's; tests
// shorten waits and point the gate at a table of their own.
struct Options {
  const Registry* registry = nullptr;  // nullptr: the program's command table
  // A connection holds a place only while its request is at work: from its
  // head on (with a small body, once that is in too) until its reply is
  // written. Requests of every address but the owner's loopback one on the
  // main port share these places (every visitor of the tunnel too); the
  // owner's browser has its own `per_address` places besides.
  uint32_t max_connections = 24;
  // One address (one tunnel visitor) holds at most this many; the next
  // waits in the room for one of them, for at most `place_wait` (then it is
  // answered busy), as does one that finds the shared places taken.
  uint32_t per_address = 8;
  std::chrono::milliseconds place_wait = std::chrono::seconds(60);
  // The tunnel's visitors together hold at most this many of the shared
  // places, so devices on the home network always keep room.
  uint32_t tunnel_share = 12;
  // Requests without a session (a page loading, a stale tab) hold at most
  // this many of the shared places, so signed-in callers always keep room.
  uint32_t unsigned_share = 16;
  uint32_t tunnel_unsigned_share = 8;
  // Connections whose request is not at work yet hold no place; they are
  // bounded by address (a tunnel visitor's by its visitor, IPv6 ones by
  // their /64, all of the tunnel's together by half the room), in all, and
  // by the bytes they have sent. Past a bound the oldest waiting one is
  // closed.
  uint32_t waiting_per_address = 64;
  uint32_t waiting_total = 1024;
  uint64_t waiting_bytes = 32ull * 1024 * 1024;
  // each single read of a large body; each read of an upload
  std::chrono::milliseconds read_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds upload_read_timeout = std::chrono::seconds(120);
  // the whole request head, from the connection on
  std::chrono::milliseconds head_deadline = std::chrono::seconds(5);
  // a small body: this plus 1 s per 64 KiB
  std::chrono::milliseconds small_body_time = std::chrono::seconds(30);
  // A reply goes on for as long as its bytes move, however slow the link;
  // one that moves nothing for this long is cut.
  std::chrono::milliseconds write_stall = std::chrono::seconds(30);
  // Every body, an upload's too, keeps up at least `body_rate` bytes a
  // second after its first `body_grace`, or the connection closes; that also
  // bounds a whole body by its size. A body held in memory also comes whole
  // within `body_whole_time`.
  std::chrono::milliseconds body_grace = std::chrono::seconds(10);
  uint64_t body_rate = 64 * 1024;
  std::chrono::milliseconds body_whole_time = std::chrono::seconds(120);
  // The long poll of /api-events waits outside the places: it holds only a
  // descriptor until the queue has news for it, and one whose client has
  // gone is dropped at once. One account holds at most `polls_per_account`
  // of them, all together at most `polls_total`; past that a poll is
  // answered busy.
  std::chrono::milliseconds events_wait = std::chrono::seconds(25);
  uint32_t polls_per_account = 128;
  uint32_t polls_total = 256;
  // Of them, administrators' polls and the owner's browser's keep this many
  // that managers' polls cannot take.
  uint32_t polls_kept = 64;
  // Sign-ins wait in line for their password check, not in a place; this
  // many checks run at once. Checks of one name for callers that have not
  // signed in as it lately start at most once per `sign_in_pace`; one that
  // waited `sign_in_wait` for its turn is answered busy.
  uint32_t sign_ins_at_once = 4;
  std::chrono::milliseconds sign_in_pace = std::chrono::milliseconds(250);
  std::chrono::milliseconds sign_in_wait = std::chrono::seconds(15);
  uint32_t head_bytes = 64 * 1024;
  uint32_t head_lines = 100;
  // Bodies up to this size (sign-ins, most commands) are read before the
  // request takes a place and never wait on the body memory below; it is
  // also the limit of /login, /whoami, /logout and unknown paths.
  uint64_t small_body_bytes = 64 * 1024;
  // A command's body, unless its row takes file contents (a large body).
  uint64_t command_body_bytes = 4ull * 1024 * 1024;
  uint64_t large_body_bytes = 192ull * 1024 * 1024;
  uint64_t upload_bytes = 4ull * 1024 * 1024 * 1024;
  // All larger bodies held in memory at one time, and one caller's share of
  // them (an account, or an address before sign-in); a body that would pass
  // either is answered busy and dropped. Uploads go to disk and do not count.
  uint64_t body_budget = 64ull * 1024 * 1024;
  uint64_t body_share = 32ull * 1024 * 1024;
};

// The bounds cut down so that every descriptor the server may hold (its
// listeners, waiting connections, polls, requests at work with a file each,
// checks) stays within half of `limit`, the process's: the rest of the
// application needs its own. A limit of 0 (unknown) changes nothing.
Options fit_to_descriptors(Options options, uint64_t limit);
// The most descriptors a server started with these options holds.
uint64_t descriptors_held(const Options& options);

// Starts the server on the port (0: any free port), and the tunnel's own
// listener on a free loopback port that only cloudflared is told; success
// without a change when it runs already. The error names the port and the
// system's reason.
Result<> start(App& app, uint16_t port, Options options = {});

// Stops it when it runs: the port is free when this returns, every session
// ends, and connections being served run to their end.
void stop(App& app);

struct PanelStatus {
  uint16_t port = 0;
  uint16_t tunnel_port = 0;  // the loopback port cloudflared forwards to
  uint64_t viewers = 0;     // sessions whose page polled within a poll's wait
  uint64_t sessions = 0;    // live sessions
  uint64_t body_bytes = 0;  // large request bodies held in memory now
  uint64_t waiting = 0;     // connections whose request is not in yet
  uint64_t polls = 0;       // long polls open
  uint64_t working = 0;     // requests in places, the owner's too
  uint64_t queued = 0;      // requests waiting for a place
};
// None while the server is off.
std::optional<PanelStatus> panel_status(App& app);

// After the accounts changed: ends every session of the running server,
// and forgets the browsers known to each account that went or got a new
// password.
void accounts_changed(App& app, const std::vector<Account>& before, const std::vector<Account>& after);

struct Running;

// The application's web-panel slot: the running server, if any.
class PanelSlot {
 public:
  PanelSlot();
  // Stops the server and waits until its connections have ended. They use
  // the whole application, so the App calls this before any part of it goes.
  void end();
  ~PanelSlot();

 private:
  friend Result<> start(App&, uint16_t, Options);
  friend void stop(App&);
  friend std::optional<PanelStatus> panel_status(App&);
  friend void accounts_changed(App&, const std::vector<Account>&, const std::vector<Account>&);

  // Takes the running server out, tells it and the event waiters to stop,
  // and joins the waiting thread; `mark_off` also stops the event mirroring.
  void halt(bool mark_off);

  struct Live {
    std::mutex lock;
    std::condition_variable ended;
    size_t connections = 0;
  };

  std::mutex switching_;  // one start or stop at a time
  std::mutex lock_;       // "web panel": held only to read, take or store
  std::shared_ptr<Running> running_;
  std::vector<std::jthread> threads_;  // the waiting thread
  std::shared_ptr<Live> live_ = std::make_shared<Live>();
};

}  // namespace ov::web
