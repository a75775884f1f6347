// The socket side of the web server: the listening socket, the accept
// thread, the connections' reads and writes with their deadlines, and the
// application's slot that holds the running server.
#include "web/server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

#include "commands/registry.hpp"
#include "core/fault.hpp"
#include "core/web_events.hpp"
#include "platform/process.hpp"
#include "platform/system_probe.hpp"
#include "state/app.hpp"
#include "web/connection.hpp"
#include "web/reply.hpp"
#include "web/running.hpp"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace ov::web {

struct Connection::Impl {
  Impl(std::unique_ptr<asio::io_context> context, tcp::socket socket, bool tunnel)
      : context(std::move(context)), socket(std::move(socket)), tunnel(tunnel) {
    error_code ec;
    tcp::endpoint peer = this->socket.remote_endpoint(ec);
    if (!ec) address = peer.address().to_string();
  }

  // Runs the started operation until `done` or the deadline; an operation
  // still running then is cancelled and reported as timed out.
  void run_until(const bool& done, Deadline deadline, error_code& ec) {
    context->restart();
    context->run_until(deadline);
    if (done) return;
    error_code ignored;
    socket.cancel(ignored);
    context->restart();
    context->run();
    ec = asio::error::timed_out;
  }

  std::unique_ptr<asio::io_context> context;
  tcp::socket socket;
  std::string unread;
  std::string address;
  bool tunnel = false;
};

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

namespace {

// Connection threads stay a while after their connection ends and take the
// next one: starting and ending a thread costs more than a request (ending
// one gives its stack back, which interrupts every CPU the process runs on).
// Each connection still has a thread of its own and never waits for another.
class ConnectionThreads {
 public:
  static void run(std::function<void()> job) {
    // never destroyed: idle threads may still wait on it while the process exits
    static auto* const threads = new ConnectionThreads;
    threads->hand(std::move(job));
  }

 private:
  static constexpr size_t kMostIdle = 24;
  static constexpr auto kIdleFor = std::chrono::seconds(10);

  void hand(std::function<void()> job) {
    {
      std::lock_guard lock(lock_);
      if (idle_ > 0) {
        --idle_;  // promised to this job
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return;
      }
    }
    start_detached([this, job = std::move(job)]() mutable { work(std::move(job)); });
  }

  void work(std::function<void()> job) {
    while (true) {
      bool ended_well = run_guarded(job);
      job = nullptr;  // what it held goes now, not when the next one comes
      if (!ended_well) return;
      std::unique_lock lock(lock_);
      if (idle_ >= kMostIdle) return;
      ++idle_;
      if (!wake_.wait_for(lock, kIdleFor, [&] { return !jobs_.empty(); })) {
        --idle_;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;  // waiting and not yet promised a job
};

// Answers busy without reading the request, and closes.
void refuse_busy(Connection& connection) {
  static const std::string reply = [] {
    std::string body = json_text_member("error", kBusy);
    return reply_head(503, kJsonType, body.size()) + body;
  }();
  connection.write_all(reply, std::chrono::steady_clock::now() + std::chrono::seconds(1));
  // Bytes already here are dropped, so closing does not reset the reply.
  Connection::Impl& c = connection.impl();
  error_code ignored;
  c.socket.shutdown(tcp::socket::shutdown_send, ignored);
  c.socket.non_blocking(true, ignored);
  char sink[4096];
  while (c.socket.read_some(asio::buffer(sink), ignored) > 0) {
  }
  connection.close();
}

// The owner's browser on this computer, as the start line names it.
constexpr std::string_view kOwnerAddress = "127.0.0.1";

enum class Admission { Served, Busy, Closed };

// Takes a place for a new connection. Only the accept threads take places;
// connection threads give them back through `leave`. A connection of the
// tunnel comes from cloudflared's loopback address: it takes a shared place
// only, and its visitor's own place once its head names the visitor.
Admission admit(Running& running, const std::string& address, bool tunnel) {
  const bool owner = !tunnel && address == kOwnerAddress;
  if (!tunnel && !take_place(running, address)) return Admission::Closed;
  if (owner) return Admission::Served;
  // two accept threads take shared places side by side
  uint32_t now = running.active.load();
  do {
    if (now >= running.options.max_connections) {
      if (!tunnel) give_place(running, address);
      return Admission::Busy;
    }
  } while (!running.active.compare_exchange_weak(now, now + 1));
  return Admission::Served;
}

void leave(Running& running, const std::string& address, bool tunnel) {
  if (tunnel || address != kOwnerAddress) running.active.fetch_sub(1);
  if (!tunnel) give_place(running, address);
}

struct Listener {
  asio::io_context context{1};
  tcp::acceptor acceptor{context};
};

void accept_loop(const std::shared_ptr<Running>& running, const std::shared_ptr<Listener>& listener, bool tunnel,
                 const std::function<void(bool)>& count_connection) {
  while (!running->stop.load()) {
    auto context = std::make_unique<asio::io_context>(1);
    std::optional<tcp::socket> accepted;
    error_code ec;
    listener->acceptor.async_accept(*context, [&](error_code e, tcp::socket socket) {
      ec = e;
      if (e) return;
      platform::keep_from_children(socket.native_handle());
      accepted.emplace(std::move(socket));
    });
    listener->context.restart();
    listener->context.run();
    if (running->stop.load()) break;
    if (ec) {
      // out of descriptors and the like: breathe instead of spinning
      if (ec != asio::error::operation_aborted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    auto connection = std::make_shared<Connection>(
        std::make_unique<Connection::Impl>(std::move(context), std::move(*accepted), tunnel));
    // One address cannot hold every place: past its share it is not even answered.
    std::string address = connection->address();
    Admission admission = admit(*running, address, tunnel);
    if (admission == Admission::Closed) {
      connection->close();
      continue;
    }
    if (admission == Admission::Busy) {
      refuse_busy(*connection);
      continue;
    }
    count_connection(true);
    auto release = [running, count_connection, address, tunnel] {
      leave(*running, address, tunnel);
      count_connection(false);
    };
    try {
      ConnectionThreads::run([running, connection, release] {
        // The place is given back however the connection ends.
        struct Release {
          const std::function<void()> give_back;
          ~Release() { give_back(); }
        } on_end{release};
        serve_web_connection(*running, *connection);
        connection->close();
      });
    } catch (...) {
      release();
      throw;
    }
  }
  error_code ignored;
  listener->acceptor.close(ignored);
}

// A listening socket on the endpoint, or the system's reason.
Result<std::shared_ptr<Listener>> listen_on(const tcp::endpoint& endpoint) {
  auto listener = std::make_shared<Listener>();
  error_code ec;
  tcp::acceptor& acceptor = listener->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Asio makes its sockets without close-on-exec: a server started later
  // would hold the port after the panel is switched off.
  if (!ec) platform::keep_from_children(acceptor.native_handle());
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  return listener;
}

}  // namespace

bool take_place(Running& running, const std::string& key) {
  std::lock_guard lock(running.places_lock);
  uint32_t& held = running.places[key];
  if (held >= running.options.per_address) {
    if (held == 0) running.places.erase(key);
    return false;
  }
  ++held;
  return true;
}

void give_place(Running& running, const std::string& key) {
  std::lock_guard lock(running.places_lock);
  auto it = running.places.find(key);
  if (it != running.places.end() && --it->second == 0) running.places.erase(it);
}

PanelSlot::PanelSlot() = default;

void PanelSlot::end() {
  halt(false);
  std::unique_lock lock(live_->lock);
  live_->ended.wait(lock, [&] { return live_->connections == 0; });
}

PanelSlot::~PanelSlot() { end(); }

void PanelSlot::halt(bool mark_off) {
  std::lock_guard switching(switching_);
  std::shared_ptr<Running> running;
  std::vector<std::jthread> accept_threads;
  {
    std::lock_guard lock(lock_);
    running = std::move(running_);
    accept_threads = std::move(accept_threads_);
  }
  if (running) {
    if (mark_off) running->app.set_web_panel_running(false);
    running->stop.store(true);
    running->wake_accept();
    running->app.web_events().wake_waiters();
  }
  for (std::jthread& thread : accept_threads)
    if (thread.joinable()) thread.join();
}

Result<> start(App& app, uint16_t port, Options options) {
  PanelSlot& slot = app.web_panel();
  std::lock_guard switching(slot.switching_);
  {
    std::lock_guard lock(slot.lock_);
    if (slot.running_) return {};
  }

  auto listener = listen_on(tcp::endpoint(asio::ip::address_v4::any(), port));
  if (!listener) return fail(std::to_string(port) + " 포트로 웹 화면을 열 수 없어요: " + listener.error());
  // the tunnel's way in: loopback only, on a port nobody but cloudflared is told
  auto tunnel_listener = listen_on(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  if (!tunnel_listener) return fail(std::to_string(port) + " 포트로 웹 화면을 열 수 없어요: " + tunnel_listener.error());

  const Registry& registry = options.registry ? *options.registry : command_registry();
  auto running = std::make_shared<Running>(app, options, registry);
  running->port = (*listener)->acceptor.local_endpoint().port();
  running->tunnel_port = (*tunnel_listener)->acceptor.local_endpoint().port();
  running->machine_name = platform::machine_host_name();
  auto wake = [](const std::shared_ptr<Listener>& listener) {
    return [weak = std::weak_ptr<Listener>(listener)] {
      if (auto held = weak.lock())
        asio::post(held->context, [held] {
          error_code ignored;
          held->acceptor.close(ignored);
        });
    };
  };
  running->wake_accept = [wake_main = wake(*listener), wake_tunnel = wake(*tunnel_listener)] {
    wake_main();
    wake_tunnel();
  };

  std::shared_ptr<PanelSlot::Live> live = slot.live_;
  auto count_connection = [live](bool opened) {
    std::lock_guard lock(live->lock);
    live->connections += opened ? 1 : -1;
    if (live->connections == 0) live->ended.notify_all();
  };
  std::vector<std::jthread> accept_threads;
  auto accept_on = [&](std::shared_ptr<Listener> listening, bool tunnel) {
    accept_threads.push_back(start_thread([running, listening, tunnel, count_connection](std::stop_token) {
      accept_loop(running, listening, tunnel, count_connection);
    }));
  };
  accept_on(*listener, false);
  accept_on(*tunnel_listener, true);

  std::printf("[web] http://127.0.0.1:%u/\n", static_cast<unsigned>(running->port));
  std::fflush(stdout);
  {
    std::lock_guard lock(slot.lock_);
    slot.running_ = running;
    slot.accept_threads_ = std::move(accept_threads);
  }
  app.set_web_panel_running(true);
  return {};
}

void stop(App& app) { app.web_panel().halt(true); }

std::optional<PanelStatus> panel_status(App& app) {
  PanelSlot& slot = app.web_panel();
  std::lock_guard lock(slot.lock_);
  if (!slot.running_) return std::nullopt;
  const Running& running = *slot.running_;
  return PanelStatus{running.port, running.tunnel_port, slot.running_->sessions.count(), running.body_bytes.load()};
}

void end_all_sessions(App& app) {
  PanelSlot& slot = app.web_panel();
  std::lock_guard lock(slot.lock_);
  if (slot.running_) slot.running_->sessions.clear();
}

}  // namespace ov::web
