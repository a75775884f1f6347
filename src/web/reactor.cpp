// The waiting thread: one event loop for every connection until its
// request is in, and for every long poll until it has news. A connection
// costs a descriptor and a few bytes here, however slow or idle it is; it
// takes its places, and a thread, only once it has work.
#include "web/reactor.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <list>
#include <unordered_map>

#include "base/text.hpp"
#include "core/request_text.hpp"
#include "core/socket_room.hpp"
#include "core/web_events.hpp"
#include "platform/process.hpp"
#include "state/app.hpp"
#include "web/events.hpp"
#include "web/reply.hpp"
#include "web/request_guard.hpp"
#include "web/running.hpp"
#include "web/secrets.hpp"
#include "web/sign_in_desk.hpp"
#include "web/socket.hpp"
#include "web/static_files.hpp"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace ov::web {
// Reactor::State has linkage, and so must what it holds: this file's own
// names, in a namespace of their own rather than the anonymous one.
namespace reactor_room {

// How often deadlines are looked at while anything waits.
constexpr auto kTick = std::chrono::milliseconds(100);
// A refusal's reply and what the peer still sends after it.
constexpr auto kClosingTime = std::chrono::seconds(3);
constexpr size_t kMostDrained = 1024 * 1024;
// Connections taken from a listener's queue in one turn.
constexpr int kAcceptedAtOnce = 64;

// What the tunnel's connections wait under until their heads name their
// visitors (cloudflared sends a request whole, so hardly a moment). They
// are nobody's yet, each its own: not one caller holding them all.
constexpr std::string_view kTunnelUnnamed = "tunnel";

// A fault met while handling one connection is told here, now and then.
void tell_dropped(const char* what) {
  static std::atomic<int64_t> last{0};
  if (now_and_then(last)) std::cerr << "[web] 연결 하나를 닫았어요: " << what << '\n';
}

// Every stage but Poll is "waiting": counted by its key, in all and by its
// bytes, whether its request is coming, waits for a place, its sign-in
// waits for its check, a file of the page is on its way out or its refusal
// is.
enum class Stage { Head, Body, Place, SignIn, Poll, Sending, Closing };

struct Incoming {
  Incoming(tcp::socket socket, bool tunnel, const Options& options)
      : socket(std::move(socket)), tunnel(tunnel), reader(options.head_bytes, options.head_lines) {}

  tcp::socket socket;
  bool tunnel;
  std::string address;
  // what it waits under: its address, or its tunnel visitor once its head
  // named one (IPv6 visitors by their /64, as their seats go)
  std::string key;
  Stage stage = Stage::Head;
  HeadReader reader;
  std::string body;  // a small body, as far as it came
  uint64_t counted = 0;  // bytes held against `waiting_bytes`
  Clock::time_point until;
  std::list<std::shared_ptr<Incoming>>::iterator at;  // in its list
  bool listed = false;
  bool handed = false;  // its socket went to a connection thread, or closed
  uint32_t* of_key = nullptr;  // how many wait under its key (its count in the room's table)
  bool unnamed() const { return tunnel && key == kTunnelUnnamed; }
  Seat seat;            // once its request is in
  std::list<std::shared_ptr<Incoming>>::iterator in_place_line;  // waiting for a place
  uint64_t ticket = 0;  // a sign-in in line for its check
  bool proven = false;  // and it goes first
  bool own = false;     // from a device of the name's own (sessions.hpp)
  std::string device;   // which: what its own failures count under
  // a parked poll
  std::optional<Account> viewer;
  PollSeat poll_seat;
  PollStart poll;
  // a reply on its way out: its head (or all of a refusal), and a page file
  std::string reply;
  std::string_view file;
  size_t sent = 0;  // of the two together
  size_t drained = 0;
};

using IncomingPtr = std::shared_ptr<Incoming>;

}  // namespace reactor_room
using namespace reactor_room;

struct Reactor::State {
  explicit State(std::shared_ptr<Running> running)
      : running(std::move(running)),
        queue(this->running->app.web_events()),
        desk(options().sign_ins_at_once, options().sign_in_pace) {}

  std::shared_ptr<Running> running;
  WebEventQueue& queue;
  asio::io_context io{1};
  tcp::acceptor main{io}, tunnel{io};
  RoomClock clock{io, kTick};
  // one each: a shared one would have each listener cancel the other's breath
  asio::steady_timer retry_main{io}, retry_tunnel{io};
  bool ended = false;
  uint64_t watch = 0;
  // connections not at work and not parked polls, oldest first
  std::list<IncomingPtr> waiting;
  std::unordered_map<std::string, uint32_t> waiting_by_key;
  uint64_t waiting_bytes = 0;
  std::list<IncomingPtr> parked;
  uint32_t tunnel_waiting = 0;  // of `waiting`, the tunnel's
  // requests whose places were all taken, in the order they came: each
  // waits its turn for one of its caller's places rather than being refused
  std::list<IncomingPtr> place_line;
  std::atomic<bool> places_word{false};  // a connection thread told of places given back
  SignInDesk desk;
  std::unordered_map<uint64_t, IncomingPtr> in_line;  // sign-ins by ticket
  uint64_t tickets = 0;
  char scratch[64 * 1024];

  const Options& options() const { return running->options; }

  // ---- lists ---------------------------------------------------------------

  void list_in(std::list<IncomingPtr>& list, IncomingPtr e) {
    e->at = list.insert(list.end(), e);
    e->listed = true;
    arm_tick();
  }
  void list_out(std::list<IncomingPtr>& list, IncomingPtr e) {
    if (!e->listed) return;
    list.erase(e->at);
    e->listed = false;
  }
  void uncount(Incoming& e) {
    waiting_bytes -= e.counted;
    e.counted = 0;
  }
  void leave_waiting(IncomingPtr e) {
    if (e->stage == Stage::Poll || !e->listed) return;
    leave_line(*e);
    list_out(waiting, e);
    uncount(*e);
    uncount_key(*e);
    running->waiting.fetch_sub(1);
  }
  void uncount_key(Incoming& e) {
    if (--*e.of_key == 0) waiting_by_key.erase(e.key);
    e.of_key = nullptr;
    if (e.tunnel) --tunnel_waiting;
  }

  // Out of the line it waits in, for its check or for a place.
  void leave_line(Incoming& e) {
    if (e.stage == Stage::Place) {
      place_line.erase(e.in_place_line);
      running->place_waiters.fetch_sub(1);
      e.stage = Stage::Body;
      return;
    }
    if (e.stage != Stage::SignIn || e.ticket == 0) return;
    desk.leave(e.ticket);
    in_line.erase(std::exchange(e.ticket, 0));
  }

  // Closes without a word, wherever it stands.
  void drop(IncomingPtr e) {
    if (e->handed) return;
    leave_waiting(e);
    if (e->stage == Stage::Poll) {
      list_out(parked, e);
      give_poll(*running, e->poll_seat);
    }
    e->handed = true;
    error_code ignored;
    e->socket.close(ignored);
  }

  // Runs one connection's step: whatever it throws (no descriptor, no
  // thread, no memory) closes that connection and nothing else.
  template <class Step>
  void guarded(const IncomingPtr& e, Step&& step) {
    try {
      step();
    } catch (const std::exception& error) {
      tell_dropped(error.what());
      drop_quietly(e);
    } catch (...) {
      tell_dropped("?");
      drop_quietly(e);
    }
  }
  void drop_quietly(const IncomingPtr& e) {
    try {
      drop(e);
    } catch (...) {
    }
  }

  // ---- accepting -----------------------------------------------------------

  void accept(tcp::acceptor& acceptor, bool tunnel) {
    acceptor.async_accept([this, &acceptor, tunnel](error_code ec, tcp::socket socket) {
      if (ended) return;
      if (ec) {
        // out of descriptors and the like: breathe instead of spinning
        asio::steady_timer& retry = tunnel ? retry_tunnel : retry_main;
        retry.expires_after(std::chrono::milliseconds(20));
        retry.async_wait([this, &acceptor, tunnel](error_code) {
          if (!ended) accept(acceptor, tunnel);
        });
        return;
      }
      take_in(std::move(socket), tunnel);
      // Those queued behind it come in now, a few at a time: one that came
      // after a flood's connections is read as soon as they are, not a turn
      // of the loop each later.
      for (int i = 0; i < kAcceptedAtOnce && !ended; ++i) {
        tcp::socket next(io);
        error_code none_left;
        acceptor.accept(next, none_left);
        if (none_left) break;
        take_in(std::move(next), tunnel);
      }
      // the next one is awaited whatever these met: nothing stops the listener
      accept(acceptor, tunnel);
    });
  }

  void take_in(tcp::socket socket, bool tunnel) {
    try {
      platform::keep_from_children(socket.native_handle());
      arrive(std::move(socket), tunnel);
    } catch (const std::exception& error) {
      tell_dropped(error.what());
    }
  }

  void arrive(tcp::socket socket, bool tunnel) {
    error_code ec;
    socket.non_blocking(true, ec);
    auto e = std::make_shared<Incoming>(std::move(socket), tunnel, options());
    tcp::endpoint peer = e->socket.remote_endpoint(ec);
    if (!ec) e->address = peer.address().to_string();
    // the tunnel's visitors are known only by their heads: until then they wait as one
    e->key = tunnel ? std::string(kTunnelUnnamed) : e->address;
    e->until = Clock::now() + options().head_deadline;
    join_waiting(e);
    // what came with the connection is read now: a head that is in names
    // its visitor before the next connection comes
    if (!e->handed) guarded(e, [&] { readable(e); });
  }

  // Counted by its key and in all; past a bound, one gives way.
  void join_waiting(const IncomingPtr& e) {
    list_in(waiting, e);
    running->waiting.fetch_add(1);
    count_key(e);
    while (!e->handed && waiting.size() > options().waiting_total) make_room(Among::All, e);
  }
  void count_key(const IncomingPtr& e) {
    // (an element of the table stays where it is while others come and go)
    e->of_key = &waiting_by_key[e->key];
    ++*e->of_key;
    if (e->tunnel) ++tunnel_waiting;
    if (!e->unnamed() && *e->of_key > options().waiting_per_address) make_room(Among::Key, e);
    // the tunnel's visitors together keep to half the room: the home
    // network always has the other half
    while (!e->handed && e->tunnel && tunnel_waiting > std::max<uint32_t>(options().waiting_total / 2, 1))
      make_room(Among::Tunnel, e);
  }
  // A tunnel connection whose head named its visitor waits under it from now on.
  void name_visitor(const IncomingPtr& e, std::string visitor) {
    if (!e->listed || e->key == visitor) return;
    uncount_key(*e);
    e->key = std::move(visitor);
    count_key(e);
  }

  // Past a bound, one waiting connection (of the newcomer's key, of the
  // tunnel, or of anyone) gives way to the newcomer: the oldest refusal on
  // its way out, else one whose request is still coming or waits for a
  // place, whose page file is going out or whose sign-in waits for its turn,
  // a sign-in that goes first only when nothing else is left. Of those, the
  // caller holding the most gives its oldest, so that a caller of a few is
  // never pushed out by one of many, however fast that one opens new ones;
  // among callers holding as many (a crowd of visitors of one connection
  // each), the one that tried to sign in most lately, so that someone
  // trying once keeps its place before a crowd that tries again at every
  // answer. A tunnel connection whose head has not named its visitor yet
  // counts as a caller of one that has not tried. Past the bound of bytes,
  // only those that hold some are looked at. One pushed out is told the
  // panel is busy, unless its reply is on its way already.
  enum class Among { Key, Tunnel, All };
  void make_room(Among among, const IncomingPtr& newcomer, bool holding_bytes = false) {
    auto rank = [](const Incoming& e) {
      if (e.stage == Stage::Closing) return 0;
      return e.stage == Stage::SignIn && e.proven ? 2 : 1;
    };
    auto holds = [](const Incoming& e) { return !e.of_key ? 0u : e.unnamed() ? 1u : *e.of_key; };
    const bool within_key = among == Among::Key;
    const auto now = Clock::now();
    IncomingPtr chosen;
    uint32_t chosen_holds = 0;
    uint64_t chosen_tries = 0;
    for (const IncomingPtr& e : waiting) {
      if (e == newcomer || (within_key && e->key != newcomer->key) || (among == Among::Tunnel && !e->tunnel) ||
          (holding_bytes && e->counted == 0))
        continue;
      if (chosen && rank(*e) > rank(*chosen)) continue;
      if (chosen && rank(*e) == rank(*chosen)) {
        if (within_key || rank(*e) == 0 || holds(*e) < chosen_holds) continue;
        if (holds(*e) == chosen_holds && desk.tries_lately(e->key, now) <= chosen_tries) continue;
      }
      chosen = e;
      chosen_holds = within_key ? 0 : holds(*e);
      chosen_tries = within_key ? 0 : desk.tries_lately(e->key, now);
      if (rank(*chosen) == 0) break;
    }
    push_out(chosen ? chosen : newcomer);
  }

  // Closes one that gives way; a request that is in or coming is answered
  // busy first (a small reply, into the socket's buffer at once), so that
  // no caller is left without a status line. A refusal or a page file on
  // its way out has its reply already.
  void push_out(const IncomingPtr& e) {
    if (!e->handed && e->stage != Stage::Closing && e->stage != Stage::Sending && e->stage != Stage::Poll) {
      error_code ignored;
      e->socket.write_some(asio::buffer(busy_reply()), ignored);
      e->socket.shutdown(tcp::socket::shutdown_send, ignored);
    }
    drop(e);
  }

  // ---- reading the request -------------------------------------------------

  void read_more(IncomingPtr e) {
    e->socket.async_wait(tcp::socket::wait_read, [this, e](error_code ec) {
      if (e->handed) return;
      if (ec) return drop(e);
      guarded(e, [&] { readable(e); });
    });
  }

  void readable(IncomingPtr e) {
    while (!e->handed) {
      error_code ec;
      size_t got = e->socket.read_some(asio::buffer(scratch), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return read_more(e);
      if (ec || got == 0) return drop(e);
      if (e->stage == Stage::Head) {
        count(e, got);
        if (e->handed) return;
        switch (e->reader.feed(std::string_view(scratch, got))) {
          case HeadReader::State::More: break;
          case HeadReader::State::Broken: return drop(e);
          case HeadReader::State::Refused: {
            int status = e->reader.head().refusal;
            return refuse(e, status, kTextType, status == 431 ? "request head too large" : "bad request");
          }
          case HeadReader::State::Done: return head_in(e);
        }
      } else {
        const uint64_t length = e->reader.head().content_length;
        size_t take = static_cast<size_t>(std::min<uint64_t>(got, length - e->body.size()));
        count(e, take);
        if (e->handed) return;
        e->body.append(scratch, take);
        if (e->body.size() == length) return request_in(e);
      }
    }
  }

  // Counts what a waiting connection holds; past the bound of all the bytes
  // waiting, others give way as they do past the other bounds (this one
  // too, when nothing else is left).
  void count(IncomingPtr e, size_t bytes) {
    e->counted += bytes;
    waiting_bytes += bytes;
    while (waiting_bytes > options().waiting_bytes && !e->handed) make_room(Among::All, e, true);
  }

  void head_in(IncomingPtr e) {
    RequestHead& head = e->reader.head();
    if (e->tunnel) {
      name_visitor(e, tunnel_visitor(head.connecting_ip));
      if (e->handed) return;
    }
    if (auto refused = guard_refusal(*running, head, e->tunnel))
      return refuse(e, refused->first, kJsonType, json_text_member("error", refused->second));
    if (head.method == "GET" && head.path == "/api-events") return start_poll(e);
    if (head.method == "GET" && head.content_length == 0) return send_page_file(e);
    // A small body comes in here too, so that a slow sender holds no place.
    const uint64_t length = head.content_length;
    if (head.method == "POST" && length > 0 && length <= options().small_body_bytes) {
      e->stage = Stage::Body;
      std::string& rest = e->reader.rest();
      e->body = rest.substr(0, static_cast<size_t>(std::min<uint64_t>(rest.size(), length)));
      rest.clear();
      // the pace's bound, and a client's whole body within the exchange's time
      e->until = std::min(BodyPace(options()).next_by(length), small_body_deadline(options(), length));
      if (e->body.size() == length) return request_in(e);
      return read_more(e);
    }
    request_in(e);
  }

  // The request is in: it takes its places and goes to a connection thread.
  // A sign-in takes no place: it waits in line for its check instead.
  void request_in(IncomingPtr e) {
    RequestHead& head = e->reader.head();
    e->seat = Seat{e->key, is_owner_address(e->address, e->tunnel), e->tunnel};
    if (is_sign_in(head, options())) return line_up(e);
    if (auto account = running->sessions.find(head.session)) {
      e->seat.signed_in = true;
      e->seat.account = account->name;
    }
    if (take_places(*running, e->seat)) return hand_on(e, give_places_back);
    // Its caller's places are all at work (or the shared ones are): it
    // waits in the room for the next one given back, behind those of its
    // kind that came before it.
    e->stage = Stage::Place;
    e->until = Clock::now() + options().place_wait;
    e->in_place_line = place_line.insert(place_line.end(), e);
    running->place_waiters.fetch_add(1);
    // A request whose body is in can be watched for its caller going away;
    // a large body's bytes are its thread's to read, so its wait is bounded
    // by its time alone.
    if (e->body.size() == head.content_length) watch_gone(e);
  }

  static void give_places_back(Running& running, const Seat& seat) {
    give_places(running, seat);
    if (running.place_waiters.load() > 0) running.reactor->places_given_back();
  }

  // Places came back: those waiting take them in the order they came, each
  // as far as its caller's share and the shared places let it.
  void serve_place_line() {
    for (auto it = place_line.begin(); it != place_line.end();) {
      IncomingPtr e = *it++;
      if (!take_places(*running, e->seat)) continue;
      guarded(e, [&] {
        leave_line(*e);
        hand_on(e, give_places_back);
      });
    }
  }

  // Its socket, and the bytes that came with it, go to a connection thread
  // that serves the request; `give_back` once that ends.
  void hand_on(IncomingPtr e, void (*give_back)(Running&, const Seat&)) {
    leave_waiting(e);
    e->handed = true;
    auto connection = std::make_shared<Connection>(adopt_socket(e->socket, e->tunnel, e->address));
    connection->unread(e->reader.rest() + e->body);
    std::shared_ptr<Running> keep = running;
    keep->count_connection(true);
    hand(
        [keep, connection, seat = e->seat, own = e->own, device = e->device,
         head = std::move(e->reader.head())]() mutable {
          serve_request(*keep, *connection, std::move(head), SignInFrom{seat.key, own, device});
          connection->close();
        },
        [keep, seat = e->seat, give_back] {
          give_back(*keep, seat);
          keep->count_connection(false);
        });
  }

  // ---- sign-ins -------------------------------------------------------------

  void line_up(IncomingPtr e) {
    RequestHead& head = e->reader.head();
    std::string name = trim(sign_in_name(e->body));
    // a device of the name's own: its failures count apart, under the
    // device, and the lock that everyone else's failures put on the name
    // does not hold it
    std::string device;
    if (e->seat.owner) {
      device = "owner";
    } else if (auto token = running->devices.device_of(name, head.devices)) {
      device = "token " + *token;
    } else if (auto session = running->sessions.find(head.session); session && session->name == name) {
      device = "session " + token_digest(head.session);
    }
    const bool own = !device.empty();
    // a locked name is told so at once: there is nothing to check
    if (auto locked = running->sessions.locked(name, {e->seat.key, own, device}))
      return refuse(e, 401, kJsonType, json_text_member("error", *locked));
    // Every sign-in is checked, the hash of a name that is no account a
    // decoy's: it takes its turn here and its place at the checks as an
    // account's name does, so nothing in its answer or its time tells them
    // apart, however the line is shaped.
    const bool proven = own || running->sessions.proven(name, e->seat.key);
    uint64_t ticket = ++tickets;
    desk.wait(ticket, {e->seat.key, token_digest(name), e->tunnel, proven});
    e->stage = Stage::SignIn;
    e->ticket = ticket;
    e->proven = proven;
    e->own = own;
    e->device = std::move(device);
    e->until = Clock::now() + options().sign_in_wait;
    in_line.emplace(ticket, e);
    std::string().swap(e->reader.rest());
    watch_gone(e);
    serve_line();
  }

  // A caller that gives up while in line (for its check or for a place)
  // leaves it: its work is not done. (Nothing more is to come after a
  // request's body; what comes is dropped.)
  void watch_gone(IncomingPtr e) {
    e->socket.async_wait(tcp::socket::wait_read, [this, e](error_code ec) {
      if (e->handed || (e->stage != Stage::SignIn && e->stage != Stage::Place)) return;
      if (ec) return drop(e);
      error_code read_ec;
      size_t got = e->socket.read_some(asio::buffer(scratch), read_ec);
      if (read_ec == asio::error::would_block || read_ec == asio::error::try_again || (!read_ec && got > 0))
        return guarded(e, [&] { watch_gone(e); });
      drop(e);
    });
  }

  // Starts the checks whose turn it is.
  void serve_line() {
    while (auto ticket = desk.next(Clock::now())) {
      auto found = in_line.find(*ticket);
      if (found == in_line.end()) {
        desk.done();
        continue;
      }
      IncomingPtr e = found->second;
      in_line.erase(found);
      e->ticket = 0;
      guarded(e, [&] { hand_on(e, [](Running& running, const Seat&) { running.reactor->sign_in_ended(); }); });
    }
  }

  // Runs the job on a connection thread; `give_back` once it ends, or at
  // once when no thread could take it.
  static void hand(std::function<void()> job, std::function<void()> give_back) {
    struct Release {
      const std::function<void()> give_back;
      ~Release() { give_back(); }
    };
    try {
      run_on_connection_thread([job = std::move(job), give_back] {
        Release on_end{give_back};
        job();
      });
    } catch (...) {
      give_back();
      throw;
    }
  }

  // ---- long polls ----------------------------------------------------------

  void start_poll(IncomingPtr e) {
    RequestHead& head = e->reader.head();
    e->viewer = running->sessions.find_looking(head.session);
    if (!e->viewer) return refuse(e, 401, kJsonType, json_text_member("error", kSignInAgain));
    // the owner's browser on this computer has its share of its own, as it
    // has its own places: its account's polls from elsewhere take none of it
    const bool owner = is_owner_address(e->address, e->tunnel);
    e->poll_seat = PollSeat{owner ? "the owner's browser" : "account " + e->viewer->name,
                            owner || is_administrator(*e->viewer)};
    if (!take_poll(*running, e->poll_seat)) return refuse(e, std::string(busy_reply()));
    leave_waiting(e);
    e->stage = Stage::Poll;
    e->poll = start_web_events(running->app, parse_whole_number<uint64_t>(query_param(head.query, "after")).value_or(0));
    if (e->poll.kind != PollStart::Kind::Wait) return answer_poll(e);
    e->until = Clock::now() + options().events_wait;
    list_in(parked, e);
    // A page that goes away closes its side: the poll goes with it at once.
    // (A page sends nothing more while it waits for the reply.)
    e->socket.async_wait(tcp::socket::wait_read, [this, e](error_code) {
      if (!e->handed) drop_quietly(e);
    });
  }

  void news() {
    if (ended) return;
    uint64_t newest = queue.newest_id();
    for (auto it = parked.begin(); it != parked.end();) {
      IncomingPtr e = *it++;
      if (newest > e->poll.after) guarded(e, [&] { answer_poll(e); });
    }
  }

  void answer_poll(IncomingPtr e) {
    if (e->handed) return;
    list_out(parked, e);
    e->handed = true;
    auto connection = std::make_shared<Connection>(adopt_socket(e->socket, e->tunnel, e->address));
    std::shared_ptr<Running> keep = running;
    keep->count_connection(true);
    hand(
        [keep, connection, start = e->poll, viewer = *e->viewer] {
          std::string body = answer_web_events(keep->app, start, viewer);
          write_reply(*connection, keep->options, reply_head(200, kJsonType, body.size()), body);
          connection->close();
        },
        [keep, seat = e->poll_seat] {
          give_poll(*keep, seat);
          keep->count_connection(false);
        });
  }

  // ---- refusals ------------------------------------------------------------

  // Answers and closes, here: a refusal holds neither a place nor a thread.
  void refuse(IncomingPtr e, int status, std::string_view type, std::string_view body) {
    refuse(std::move(e), reply_head(status, type, body.size()) + std::string(body));
  }
  // The same with the reply whole, head and body. A connection on its way
  // out stays counted where it waited, by its address and in all: a
  // refusal a second costs no more than an idle connection.
  void refuse(IncomingPtr e, std::string reply) {
    leave_line(*e);
    e->stage = Stage::Closing;
    e->until = Clock::now() + kClosingTime;
    send_out(std::move(e), std::move(reply), {});
  }

  // The page's files are in memory: this thread sends them itself, so that
  // loading the page takes no place and no thread, however many load it.
  // A slow reader keeps its reply while the bytes move, and waits where a
  // request still coming does.
  void send_page_file(IncomingPtr e) {
    const RequestHead& head = e->reader.head();
    StaticFile file = page_file(head.path, head.accept_encoding);
    e->stage = Stage::Sending;
    e->until = Clock::now() + options().write_stall;
    send_out(std::move(e), file_reply_head(file), file.bytes);
  }

  void send_out(IncomingPtr e, std::string head, std::string_view file) {
    std::string().swap(e->body);
    e->reply = std::move(head);
    e->file = file;
    e->sent = 0;
    send_more(std::move(e));
  }

  void send_more(IncomingPtr e) {
    if (e->sent == e->reply.size() + e->file.size()) return sent(std::move(e));
    const size_t of_head = std::min(e->sent, e->reply.size());
    std::array<asio::const_buffer, 2> rest{asio::buffer(e->reply) + of_head,
                                           asio::buffer(e->file) + (e->sent - of_head)};
    e->socket.async_write_some(rest, [this, e](error_code ec, size_t wrote) {
      if (e->handed) return;
      if (ec) return drop(e);
      e->sent += wrote;
      // the deadline follows the bytes, not the reply's size
      if (e->stage == Stage::Sending) e->until = Clock::now() + options().write_stall;
      guarded(e, [&] { send_more(e); });
    });
  }

  void sent(IncomingPtr e) {
    if (e->stage == Stage::Sending) {
      e->stage = Stage::Closing;
      e->until = Clock::now() + kClosingTime;
    }
    // Nothing more goes out; what the peer still sends is read and
    // dropped, so that closing does not reset a reply it has not read.
    error_code ignored;
    e->socket.shutdown(tcp::socket::shutdown_send, ignored);
    drain_then_drop(
        std::move(e), scratch, kMostDrained, [](const IncomingPtr& e) { return e->handed; },
        [this](const IncomingPtr& e) { drop_quietly(e); });
  }

  // ---- deadlines -----------------------------------------------------------

  // Every tick while connections wait (their deadlines and the line's pace
  // are looked at); with only long polls parked, not before the first of
  // them is due: an open page costs the thread no wakes.
  void arm_tick() {
    clock.arm([this]() -> std::optional<Clock::time_point> {
      try {
        on_tick();
      } catch (const std::exception& error) {
        tell_dropped(error.what());
      }
      if (!waiting.empty()) return Clock::now();
      if (parked.empty()) return std::nullopt;
      auto first = std::min_element(parked.begin(), parked.end(),
                                    [](const IncomingPtr& a, const IncomingPtr& b) { return a->until < b->until; });
      return (*first)->until;
    });
  }

  void on_tick() {
    auto now = Clock::now();
    auto overdue = [&](std::list<IncomingPtr>& list, auto&& act) {
      for (auto it = list.begin(); it != list.end();) {
        IncomingPtr e = *it++;
        if (e->until <= now) act(e);
      }
    };
    // a head or small body not in time: closed without a reply; a sign-in
    // that waited too long for its check, or a request for a place, is told
    // the panel is busy
    overdue(waiting, [&](const IncomingPtr& e) {
      guarded(e, [&] {
        e->stage == Stage::SignIn || e->stage == Stage::Place ? refuse(e, std::string(busy_reply())) : drop(e);
      });
    });
    overdue(parked, [&](const IncomingPtr& e) { guarded(e, [&] { answer_poll(e); }); });
    // the pace of an account lets the next check start
    serve_line();
    // (and a place given back whose word was missed is found)
    serve_place_line();
  }

  // ---- the end -------------------------------------------------------------

  void finish() {
    if (ended) return;
    ended = true;
    error_code ignored;
    main.close(ignored);
    tunnel.close(ignored);
    clock.end();
    retry_main.cancel();
    retry_tunnel.cancel();
    // parked polls are answered as they stand; the rest is dropped
    while (!parked.empty()) {
      IncomingPtr e = parked.front();
      guarded(e, [&] { answer_poll(e); });
      if (!parked.empty() && parked.front() == e) list_out(parked, e);
    }
    while (!waiting.empty()) drop_quietly(waiting.front());
    unwatch();
    // the cancelled operations end now, and with them the loop
  }

  void unwatch() {
    if (watch) queue.unwatch(std::exchange(watch, 0));
  }
};

Reactor::Reactor(std::unique_ptr<State> state) : state_(std::move(state)) {}

Reactor::~Reactor() { state_->unwatch(); }

namespace {

// Opens a listening socket on the endpoint; the system's reason on failure.
Result<> listen_on(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Asio makes its sockets without close-on-exec: a server started later
  // would hold the port after the panel is switched off.
  if (!ec) platform::keep_from_children(acceptor.native_handle());
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // its queue is emptied a few at a time, and no accept ever waits
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace

Result<std::shared_ptr<Reactor>> Reactor::open(const std::shared_ptr<Running>& running, uint16_t port) {
  auto state = std::make_unique<State>(running);
  if (auto opened = listen_on(state->main, tcp::endpoint(asio::ip::address_v4::any(), port)); !opened)
    return fail(opened.error());
  // the tunnel's way in: loopback only, on a port nobody but cloudflared is told
  if (auto opened = listen_on(state->tunnel, tcp::endpoint(asio::ip::address_v4::loopback(), 0)); !opened)
    return fail(opened.error());
  std::shared_ptr<Reactor> reactor(new Reactor(std::move(state)));
  State& s = *reactor->state_;
  s.accept(s.main, false);
  s.accept(s.tunnel, true);
  std::weak_ptr<Reactor> weak = reactor;
  s.watch = s.queue.watch([weak] {
    if (auto held = weak.lock()) asio::post(held->state_->io, [weak] {
        if (auto again = weak.lock()) again->state_->news();
      });
  });
  return reactor;
}

uint16_t Reactor::port() const {
  error_code ec;
  return state_->main.local_endpoint(ec).port();
}

uint16_t Reactor::tunnel_port() const {
  error_code ec;
  return state_->tunnel.local_endpoint(ec).port();
}

void Reactor::run() {
  // A fault that got past a connection's own guard ends that handler only:
  // the loop takes up the rest.
  while (true) {
    try {
      state_->io.run();
      break;
    } catch (const std::exception& error) {
      tell_dropped(error.what());
    } catch (...) {
      tell_dropped("?");
    }
  }
  // the run holds the server; the server holds this: let go of it
  state_->running.reset();
}

void Reactor::sign_in_ended() {
  asio::post(state_->io, [this] {
    state_->desk.done();
    state_->serve_line();
  });
}

void Reactor::places_given_back() {
  // one word at a time is enough: the line is served whole
  if (state_->places_word.exchange(true)) return;
  asio::post(state_->io, [this] {
    state_->places_word = false;
    state_->serve_place_line();
  });
}

void Reactor::end() {
  asio::post(state_->io, [this] { state_->finish(); });
}

}  // namespace ov::web
