#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "ssh/client_session.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"

namespace ov {
namespace {

constexpr std::string_view kUnconfirmedHost = "이 SSH 서버는 호스트 키를 확인하지 않고 등록됐어요. 다시 등록해주세요.";

using LoggedIn = Result<std::shared_ptr<SshConnection>>;

// A connection being made; its callers and those arriving meanwhile share
// the outcome. A host forgotten meanwhile bumps `generation`, and the
// connection then goes to those callers only, never into the pool.
struct PendingLogin {
  std::shared_future<LoggedIn> outcome;
  uint64_t generation = 0;
};

// Held only for one look-up, insertion or removal, never across network work.
struct ConnectionPool {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<SshConnection>, std::less<>> connections;
  std::map<std::string, PendingLogin, std::less<>> openings;
  std::map<std::string, uint64_t, std::less<>> generations;
};
// Ends running off their caller's thread; exit waits for them.
struct BackgroundEnds {
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
};
BackgroundEnds& background_ends() {
  static auto* ends = new BackgroundEnds;
  return *ends;
}

// A login the host ended before it answered is tried this often in all, the pauses between growing
// from about this.
constexpr int kDroppedLoginTries = 3;
constexpr std::chrono::milliseconds kDroppedLoginPause{1000};

// A little more than a link waits at exit for its own goodbye.
constexpr auto kExitWaitForEnds = std::chrono::seconds(7);

// Never destroyed while the process runs; at exit its sessions are ended
// before the SSH library is torn down under their I/O threads.
ConnectionPool& ssh_pool() {
  static auto* pool = [] {
    start_ssh_library();
    auto* made = new ConnectionPool;
    std::atexit([] {
      {
        std::map<std::string, std::shared_ptr<SshConnection>, std::less<>> ending;
        std::lock_guard held(ssh_pool().lock);
        ending.swap(ssh_pool().connections);
      }
      BackgroundEnds& ends = background_ends();
      std::unique_lock held(ends.lock);
      ends.idle.wait_for(held, kExitWaitForEnds, [&] { return ends.running == 0; });
    });
    return made;
  }();
  return *pool;
}

}  // namespace

std::string connect_failed_text(std::string_view address, std::string_view why) {
  return std::string(address) + "에 붙지 못했어요: " + std::string(why) +
         "\n호스트 키가 등록할 때와 다르면 이렇게 됩니다. SSH 서버를 다시 설치했다면 등록을 지우고 다시 등록해주세요.";
}

std::string connect_timed_out_text(std::string_view address) {
  return std::string(address) + "에 붙지 못했어요(시간 초과).";
}

std::string host_turns_away_text(std::string_view address) {
  return std::string(address) + "의 SSH 서버가 지금은 새 연결을 받지 않아요. 잠시 뒤에 다시 해주세요.";
}

namespace {

// One login to the host, outside the pool.
LoggedIn log_in_to(std::string_view host_id) {
  auto host = get_ssh_host(host_id);
  if (!host) return fail(host.error());
  std::optional<std::string> secret;
  {
    auto secrets = load_ssh_secrets();
    if (!secrets) return fail(secrets.error());
    if (auto it = secrets->find(host->id); it != secrets->end()) secret = it->second;
  }
  if (!fingerprint_confirmed(*host)) return fail(std::string(kUnconfirmedHost));

  // A host that ends a connection before it showed its key or answered the login turns new ones away
  // for now (sshd past its MaxStartups, one busy or restarting): asked again after a pause, a little
  // apart from others that were turned away with it.
  std::minstd_rand jitter(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    auto session = ClientSession::create(host->address, host->port);
    if (!session) return fail(connect_failed_text(host->address, session.error()));
    SshClientHandler handler;
    handler.expected = host->fingerprint;  // as stored: a stray blank never matches
    auto connected = session->connect(handler, kSshConnectLimit);
    if (connected.outcome == ClientSession::Connect::TimedOut) return fail(connect_timed_out_text(host->address));
    bool dropped = connected.outcome == ClientSession::Connect::Failed && connected.dropped;
    if (connected.outcome == ClientSession::Connect::Failed && !dropped)
      return fail(connect_failed_text(host->address, connected.error));
    if (!dropped) {
      auto logged_in = session->log_in(*host, secret);
      if (logged_in) {
        auto connection = std::make_shared<SshConnection>();
        connection->handle = SshLink::start(session->take());
        return connection;
      }
      if (!session->dropped()) return fail(logged_in.error());
    }
    if (attempt >= kDroppedLoginTries) return fail(host_turns_away_text(host->address));
    auto pause = kDroppedLoginPause * attempt;
    std::uniform_int_distribution<int64_t> spread(0, pause.count());
    std::this_thread::sleep_for(pause / 2 + std::chrono::milliseconds(spread(jitter)));
  }
}

}  // namespace

Result<std::shared_ptr<SshConnection>> ssh_connect(std::string_view host_id) {
  std::promise<LoggedIn> made;
  std::optional<std::shared_future<LoggedIn>> underway;
  uint64_t generation = 0;
  for (;;) {
    std::shared_ptr<SshConnection> pooled;
    {
      std::lock_guard held(ssh_pool().lock);
      auto it = ssh_pool().connections.find(host_id);
      if (it != ssh_pool().connections.end() && !it->second->closed()) pooled = it->second;
    }
    if (!pooled) break;
    // a connection that has to prove itself is handed out only once it did;
    // one that failed is closed now, and the next round logs in again
    if (pooled->handle->wait_for_proof(kProofLimit + std::chrono::seconds(1))) return pooled;
  }
  {
    std::lock_guard held(ssh_pool().lock);
    ConnectionPool& pool = ssh_pool();
    auto it = pool.connections.find(host_id);
    if (it != pool.connections.end() && !it->second->closed()) return it->second;
    if (auto opening = pool.openings.find(host_id); opening != pool.openings.end()) {
      underway = opening->second.outcome;
    } else {
      generation = pool.generations[std::string(host_id)];
      pool.openings[std::string(host_id)] = PendingLogin{made.get_future().share(), generation};
    }
  }
  if (underway) return underway->get();
  LoggedIn connection = log_in_to(host_id);
  std::shared_ptr<SshConnection> replaced;
  {
    std::lock_guard held(ssh_pool().lock);
    ConnectionPool& pool = ssh_pool();
    auto opening = pool.openings.find(host_id);
    bool current = opening != pool.openings.end() && opening->second.generation == generation;
    if (current) pool.openings.erase(opening);
    if (current && connection) replaced = std::exchange(pool.connections[std::string(host_id)], *connection);
  }
  made.set_value(connection);
  return connection;
}

namespace {

// The logins of one host's streams.
struct StreamLogins {
  std::mutex lock;  // held for a look-up or a change, never across network work
  std::map<std::string, std::vector<std::shared_ptr<StreamLogin>>, std::less<>> by_host;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> logging_in;  // one new login at a time per host
};
StreamLogins& stream_logins() {
  static auto* logins = new StreamLogins;
  return *logins;
}

}  // namespace

// A login of streams alone, with the seats on it.
struct StreamLogin {
  std::shared_ptr<SshConnection> connection;
  unsigned seated = 0;
  unsigned room = std::numeric_limits<unsigned>::max();  // learnt when the host first turns one away
};

StreamSeat& StreamSeat::operator=(StreamSeat&& other) noexcept {
  if (this != &other) {
    StreamSeat gone(std::move(*this));
    host_ = std::move(other.host_);
    login_ = std::move(other.login_);
  }
  return *this;
}

StreamSeat::~StreamSeat() {
  if (!login_) return;
  std::shared_ptr<SshConnection> closing;
  {
    StreamLogins& logins = stream_logins();
    std::lock_guard held(logins.lock);
    if (--login_->seated > 0) return;
    auto& list = logins.by_host[host_];
    std::erase(list, login_);
    closing = std::move(login_->connection);
  }
  // the login's goodbye talks to the host: not on the caller's thread
  end_ssh_in_background([closing = std::move(closing)]() mutable { closing.reset(); });
}

SshConnection& StreamSeat::connection() const { return *login_->connection; }

Result<StreamSeat> ssh_stream_seat(std::string_view host_id, StreamSeat full) {
  StreamLogins& logins = stream_logins();
  auto take_seat = [&]() -> std::optional<StreamSeat> {
    auto& list = logins.by_host[std::string(host_id)];
    std::erase_if(list, [](const std::shared_ptr<StreamLogin>& login) { return login->connection->closed(); });
    for (const std::shared_ptr<StreamLogin>& login : list) {
      if (login->seated >= login->room) continue;
      ++login->seated;
      StreamSeat seat;
      seat.host_ = std::string(host_id);
      seat.login_ = login;
      return seat;
    }
    return std::nullopt;
  };
  std::shared_ptr<std::mutex> logging_in;
  {
    std::lock_guard held(logins.lock);
    // the others on its login hold all the host allows there
    if (full.login_) full.login_->room = std::max(full.login_->seated, 2u) - 1;
  }
  full = StreamSeat();
  {
    std::lock_guard held(logins.lock);
    if (auto seat = take_seat()) return std::move(*seat);
    auto& slot = logins.logging_in[std::string(host_id)];
    if (!slot) slot = std::make_shared<std::mutex>();
    logging_in = slot;
  }
  std::lock_guard one_at_a_time(*logging_in);
  {
    std::lock_guard held(logins.lock);
    if (auto seat = take_seat()) return std::move(*seat);
  }
  LoggedIn made = log_in_to(host_id);
  if (!made) return fail(made.error());
  std::shared_ptr<SshConnection> connection = std::move(*made);
  connection->handle->turn_away_past_limit();
  {
    // silence under a stream is judged as on the login calls share
    std::lock_guard held(ssh_pool().lock);
    auto it = ssh_pool().connections.find(host_id);
    if (it != ssh_pool().connections.end())
      connection->sftp_request_limit = it->second->sftp_request_limit.load();
  }
  auto login = std::make_shared<StreamLogin>();
  login->connection = std::move(connection);
  std::lock_guard held(logins.lock);
  logins.by_host[std::string(host_id)].push_back(login);
  ++login->seated;
  StreamSeat seat;
  seat.host_ = std::string(host_id);
  seat.login_ = std::move(login);
  return seat;
}

namespace {

void forget_stream_logins(std::string_view host_id) {
  std::lock_guard held(stream_logins().lock);
  stream_logins().by_host.erase(std::string(host_id));
}

}  // namespace

void forget_ssh_connection(std::string_view host_id) {
  forget_stream_logins(host_id);
  std::shared_ptr<SshConnection> dropped;
  {
    std::lock_guard held(ssh_pool().lock);
    ConnectionPool& pool = ssh_pool();
    // a connection still being made is not kept: the next call connects afresh
    ++pool.generations[std::string(host_id)];
    pool.openings.erase(std::string(host_id));
    auto it = pool.connections.find(host_id);
    if (it == pool.connections.end()) return;
    dropped = std::move(it->second);
    pool.connections.erase(it);
  }
  // The last reference ends the session, which talks to the host: not on
  // the caller's thread.
  end_ssh_in_background([dropped = std::move(dropped)]() mutable { dropped.reset(); });
}

void end_ssh_in_background(std::function<void()> end) {
  BackgroundEnds& ends = background_ends();
  {
    std::lock_guard held(ends.lock);
    ++ends.running;
  }
  start_detached([end = std::move(end)]() mutable {
    end();
    end = nullptr;  // whatever it captured goes before the count does
    BackgroundEnds& ends = background_ends();
    std::lock_guard held(ends.lock);
    if (--ends.running == 0) ends.idle.notify_all();
  });
}

}  // namespace ov
