// The web server's start and stop, the application's slot that holds the
// running server, the connection threads, and the places and shares that
// requests take.
#include "web/server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>

#include "commands/registry.hpp"
#include "core/fault.hpp"
#include "core/web_events.hpp"
#include "platform/descriptors.hpp"
#include "platform/system_probe.hpp"
#include "state/app.hpp"
#include "web/reactor.hpp"
#include "web/running.hpp"

namespace ov::web {

namespace {

// Connection threads stay a while after their connection ends and take the
// next one: starting and ending a thread costs more than a request (ending
// one gives its stack back, which interrupts every CPU the process runs on).
// Each connection still has a thread of its own and never waits for another.
// The thread that went idle last takes the next job: its stack and caches
// are warm, and its processor is the likeliest to be awake still, where the
// one idle longest has gone to sleep on a processor that must wake first.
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

  // An idle thread, on its own stack: promised a job, it is woken alone.
  // (A condition variable, where a semaphore would spin and yield its
  // processor over and over before it sleeps: on a machine of two cores
  // that spinning takes a share of every request's time.)
  struct Idle {
    std::condition_variable wake;
    std::function<void()> job;
    bool promised = false;
  };

  void hand(std::function<void()> job) {
    {
      std::lock_guard lock(lock_);
      if (!idle_.empty()) {
        Idle* taker = idle_.back();
        idle_.pop_back();
        taker->job = std::move(job);
        taker->promised = true;
        // told while the lock is held: the taker's Idle lives until it sees it
        taker->wake.notify_one();
        return;
      }
    }
    start_detached([this, job = std::move(job)]() mutable { work(std::move(job)); });
  }

  void work(std::function<void()> job) {
    Idle me;
    while (true) {
      // a fault is one request's: it is reported, and the thread goes on
      run_guarded(job);
      job = nullptr;  // what it held goes now, not when the next one comes
      std::unique_lock lock(lock_);
      if (idle_.size() >= kMostIdle) return;
      idle_.push_back(&me);
      if (!me.wake.wait_for(lock, kIdleFor, [&] { return me.promised; })) {
        idle_.erase(std::find(idle_.begin(), idle_.end(), &me));  // never promised, so still listed
        return;
      }
      me.promised = false;
      job = std::move(me.job);
    }
  }

  std::mutex lock_;
  std::vector<Idle*> idle_;  // the most recently idle last
};

// The owner's browser on this computer, as the start line names it.
constexpr std::string_view kOwnerAddress = "127.0.0.1";

// Takes one of `limit` places of an atomic count that several threads take.
bool take_one(std::atomic<uint32_t>& count, uint32_t limit) {
  uint32_t now = count.load();
  do {
    if (now >= limit) return false;
  } while (!count.compare_exchange_weak(now, now + 1));
  return true;
}

}  // namespace

bool SharedCounts::take(const std::string& key, uint64_t amount, uint64_t share, uint64_t total) {
  std::lock_guard lock(lock_);
  uint64_t all = total_.load();
  uint64_t& held = by_key_[key];
  if (amount > share - std::min(held, share) || amount > total - std::min(all, total)) {
    if (held == 0) by_key_.erase(key);
    return false;
  }
  held += amount;
  total_.store(all + amount);
  return true;
}

void SharedCounts::give(const std::string& key, uint64_t amount) {
  if (amount == 0) return;
  std::lock_guard lock(lock_);
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return;
  uint64_t given = std::min(amount, it->second);
  total_.fetch_sub(given);
  if ((it->second -= given) == 0) by_key_.erase(it);
}

namespace {

// The parts of the shared places a seat takes, in order, each a count and
// its bound: none for the owner's browser, which has places of its own.
struct Parts {
  std::pair<std::atomic<uint32_t>*, uint32_t> of[4];
  size_t size = 0;
};
Parts parts_of(Running& running, const Seat& seat) {
  const Options& o = running.options;
  Parts parts;
  if (seat.owner) return parts;
  auto add = [&](std::atomic<uint32_t>& count, uint32_t bound) { parts.of[parts.size++] = {&count, bound}; };
  if (seat.tunnel) add(running.tunnel_active, o.tunnel_share);
  if (seat.tunnel && !seat.signed_in) add(running.tunnel_unsigned_active, o.tunnel_unsigned_share);
  if (!seat.signed_in) add(running.unsigned_active, o.unsigned_share);
  add(running.active, o.max_connections);
  return parts;
}

// The owner's browser has places of its own; any other account's requests
// share theirs.
bool counts_by_account(const Seat& seat) { return !seat.owner && !seat.account.empty(); }

}  // namespace

bool take_places(Running& running, const Seat& seat) {
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  const uint32_t share = running.options.per_address;
  if (!running.places.take(seat.key, 1, share, kAny)) return false;
  if (counts_by_account(seat) && !running.account_places.take(seat.account, 1, share, kAny)) {
    running.places.give(seat.key, 1);
    return false;
  }
  Parts parts = parts_of(running, seat);
  for (size_t i = 0; i < parts.size; ++i) {
    if (take_one(*parts.of[i].first, parts.of[i].second)) continue;
    // the parts taken before a full one are given back
    while (i > 0) parts.of[--i].first->fetch_sub(1);
    if (counts_by_account(seat)) running.account_places.give(seat.account, 1);
    running.places.give(seat.key, 1);
    return false;
  }
  return true;
}

void give_places(Running& running, const Seat& seat) {
  Parts parts = parts_of(running, seat);
  for (size_t i = 0; i < parts.size; ++i) parts.of[i].first->fetch_sub(1);
  if (counts_by_account(seat)) running.account_places.give(seat.account, 1);
  running.places.give(seat.key, 1);
}

bool take_poll(Running& running, const PollSeat& seat) {
  const Options& o = running.options;
  if (!running.polls.take(seat.key, 1, o.polls_per_account, o.polls_total)) return false;
  if (seat.kept || take_one(running.other_polls, o.polls_total - std::min(o.polls_kept, o.polls_total))) return true;
  running.polls.give(seat.key, 1);
  return false;
}

void give_poll(Running& running, const PollSeat& seat) {
  if (!seat.kept) running.other_polls.fetch_sub(1);
  running.polls.give(seat.key, 1);
}

namespace {

// The two listeners, and the waiting thread's event loop (its poller, its
// wake-up and its timer).
constexpr uint64_t kOwn = 2 + 3;

}  // namespace

uint64_t descriptors_held(const Options& o) {
  // a request at work may hold a file besides its socket (a sign-in reads
  // the accounts); the owner's browser has `per_address` places of its own
  const uint64_t at_work = 2ull * (o.max_connections + o.per_address + o.sign_ins_at_once);
  return kOwn + at_work + o.waiting_total + o.polls_total;
}

Options fit_to_descriptors(Options o, uint64_t limit) {
  const uint64_t room = limit / 2;
  if (limit == 0 || descriptors_held(o) <= room) return o;
  // What waits (connections, polls) gives way in proportion; requests at
  // work keep their places.
  const uint64_t fixed = descriptors_held(o) - o.waiting_total - o.polls_total;
  const uint64_t left = room > fixed ? room - fixed : 0;
  const uint64_t all = uint64_t{o.waiting_total} + o.polls_total;
  auto part = [&](uint32_t of, uint32_t least) {
    return static_cast<uint32_t>(std::max<uint64_t>(least, left * of / std::max<uint64_t>(all, 1)));
  };
  o.waiting_total = part(o.waiting_total, 16);
  o.polls_total = part(o.polls_total, 4);
  o.waiting_per_address = std::min(o.waiting_per_address, std::max<uint32_t>(o.waiting_total / 4, 4));
  o.polls_per_account = std::min(o.polls_per_account, std::max<uint32_t>(o.polls_total / 2, 1));
  o.polls_kept = std::min(o.polls_kept, o.polls_total / 4);
  return o;
}

bool is_owner_address(std::string_view address, bool tunnel) { return !tunnel && address == kOwnerAddress; }

void run_on_connection_thread(std::function<void()> job) { ConnectionThreads::run(std::move(job)); }

bool now_and_then(std::atomic<int64_t>& last) {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  return last.exchange(now) != now;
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
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(lock_);
    running = std::move(running_);
    threads = std::move(threads_);
  }
  if (running) {
    if (mark_off) running->app.set_web_panel_running(false);
    running->reactor->end();
  }
  for (std::jthread& thread : threads)
    if (thread.joinable()) thread.join();
}

Result<> start(App& app, uint16_t port, Options options) {
  PanelSlot& slot = app.web_panel();
  std::lock_guard switching(slot.switching_);
  {
    std::lock_guard lock(slot.lock_);
    if (slot.running_) return {};
  }

  const Registry& registry = options.registry ? *options.registry : command_registry();
  options = fit_to_descriptors(options, platform::descriptor_limit());
  auto running = std::make_shared<Running>(app, options, registry);
  std::shared_ptr<PanelSlot::Live> live = slot.live_;
  running->count_connection = [live](bool opened) {
    std::lock_guard lock(live->lock);
    live->connections += opened ? 1 : -1;
    if (live->connections == 0) live->ended.notify_all();
  };
  auto reactor = Reactor::open(running, port);
  if (!reactor) return fail(std::to_string(port) + " 포트로 웹 화면을 열 수 없어요: " + reactor.error());
  running->reactor = *reactor;
  running->port = (*reactor)->port();
  running->tunnel_port = (*reactor)->tunnel_port();
  running->machine_name = platform::machine_host_name();

  std::vector<std::jthread> threads;
  threads.push_back(start_thread([running](std::stop_token) { running->reactor->run(); }));

  std::printf("[web] http://127.0.0.1:%u/\n", static_cast<unsigned>(running->port));
  std::fflush(stdout);
  {
    std::lock_guard lock(slot.lock_);
    slot.running_ = running;
    slot.threads_ = std::move(threads);
  }
  app.set_web_panel_running(true);
  return {};
}

void stop(App& app) { app.web_panel().halt(true); }

std::optional<PanelStatus> panel_status(App& app) {
  PanelSlot& slot = app.web_panel();
  std::lock_guard lock(slot.lock_);
  if (!slot.running_) return std::nullopt;
  Running& running = *slot.running_;
  // an open page polls again as soon as its answer came; one that failed
  // waits up to 5 s before it does
  const auto looking = running.options.events_wait + std::chrono::seconds(10);
  return PanelStatus{running.port,
                     running.tunnel_port,
                     running.sessions.looking(looking),
                     running.sessions.count(),
                     running.bodies.total(),
                     running.waiting.load(),
                     running.polls.total(),
                     running.places.total(),
                     running.place_waiters.load()};
}

void accounts_changed(App& app, const std::vector<Account>& before, const std::vector<Account>& after) {
  PanelSlot& slot = app.web_panel();
  std::shared_ptr<Running> running;
  {
    std::lock_guard lock(slot.lock_);
    running = slot.running_;
  }
  if (!running) return;
  running->sessions.clear();
  for (const Account& was : before) {
    bool same = std::any_of(after.begin(), after.end(),
                            [&](const Account& now) { return now.name == was.name && now.hash == was.hash; });
    if (!same) running->devices.forget(was.name);
  }
}

}  // namespace ov::web
