// The web panel of the whole program under the floods a home network or the
// tunnel can send, with the program started as a desktop session starts it:
// a soft limit of 1,024 descriptors. Clients here play many machines, each
// from its own loopback address (every 127.x.y.z is this machine's).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "platform/descriptors.hpp"
#include "power/local_servers.hpp"
#include "support/descriptors.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Client;
using test::HttpReply;
using test::Json;
using test::window;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kWrong = "이름이나 비밀번호가 맞지 않아요.";
constexpr std::string_view kNoAccounts = "앱에서 계정을 먼저 만들어주세요.";

// A line of /proc/PID/status ("VmRSS") in KiB, or of /proc/PID/limits.
std::string proc_line(pid_t pid, const std::string& file, const std::string& starts) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(starts)) return line;
  return "";
}
uint64_t resident_kib(pid_t pid) {
  std::string line = proc_line(pid, "status", "VmRSS:");
  return line.empty() ? 0 : std::stoull(line.substr(6));
}

// The TCP ports the process listens on, read from its own descriptors.
std::set<uint16_t> listening_ports(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<uint16_t> ports;
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && inodes.contains(inode)) ports.insert(static_cast<uint16_t>(std::stoul(local.substr(9), nullptr, 16)));
  }
  return ports;
}

// The error a reply's JSON names; empty for none, and for no reply at all.
std::string error_of(const HttpReply& reply) {
  Json body = reply.json();
  return body.is_object() ? body.value("error", "") : "";
}

class WebFlood : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // the clients' own sockets are many
    platform::raise_descriptor_limit();
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < 8192) GTEST_SKIP() << "this machine allows " << own.rlim_cur << " descriptors";
    hard = own.rlim_max == RLIM_INFINITY ? 1 << 20 : own.rlim_max;
    backend.emplace(test::desktop_descriptor_limit(hard_limit()));
    port = test::free_game_port();
    for (auto [name, role] : {std::pair{"root", "관리자"}, {"phone", "관리자"}, {"mgr1", "매니저"}, {"mgr2", "매니저"}})
      ASSERT_TRUE(ok(backend->run(window("save_web_account", {{"name", name}, {"password", std::string(name) + " password"},
                                                              {"role", role}, {"servers", Json::array()}}))))
          << backend->errors();
    ASSERT_TRUE(ok(backend->run(window("set_web_panel", {{"on", true}, {"port", port}})))) << backend->errors();
    accounts_before = stored_accounts();
  }

  // The hard limit the program is started with; its soft one is 1,024.
  virtual uint64_t hard_limit() const { return hard; }

  static bool ok(const Json& reply) { return reply.is_object() && reply.contains("ok"); }
  Json stored_accounts() {
    return Json::parse(test::read_file(app_dir() / "settings.json"), nullptr, false).value("webAccounts", Json());
  }

  static std::string login_body(std::string_view name, std::string_view password) {
    return Json{{"name", name}, {"password", password}}.dump();
  }
  HttpReply send(const char* from, const std::string& request, uint16_t to = 0,
                 std::chrono::milliseconds wait = 30s) {
    Client client(to ? to : port, from);
    client.send(request);
    return client.read_reply(wait);
  }
  HttpReply login(const char* from, std::string_view name, std::string_view password, std::string_view headers = {},
                  uint16_t to = 0) {
    HttpReply reply = send(from, test::request_text("POST", "/login", login_body(name, password), {}, true, headers), to);
    if (error_of(reply) == kNoAccounts) told_no_accounts = true;
    return reply;
  }

  // A sign-in and a small command, timed together; none when either failed.
  std::optional<Clock::duration> round(const char* from, std::string_view name, std::string_view headers = {},
                                       uint16_t to = 0) {
    auto began = Clock::now();
    HttpReply signed_in = login(from, name, std::string(name) + " password", headers, to);
    std::string session = signed_in.json().value("session", "");
    if (session.empty()) {
      ADD_FAILURE() << from << " " << name << ": " << signed_in.status << " " << signed_in.body;
      return std::nullopt;
    }
    HttpReply listed =
        send(from, test::request_text("POST", "/api/list_instances", "{}", session, true, headers), to);
    if (listed.body != R"({"value":[]})") {
      ADD_FAILURE() << from << " " << name << ": " << listed.status << " " << listed.body;
      return std::nullopt;
    }
    return Clock::now() - began;
  }
  // Rounds of the owner and of a phone, one after the other, until `done`;
  // the slowest of each.
  std::pair<Clock::duration, Clock::duration> rounds_until(const std::atomic<bool>& done, int& count) {
    Clock::duration owner{}, phone{};
    while (!done) {
      owner = std::max(owner, round("127.0.0.1", "root").value_or(1h));
      phone = std::max(phone, round("127.0.7.1", "phone").value_or(1h));
      ++count;
      std::this_thread::sleep_for(200ms);
    }
    return {owner, phone};
  }

  size_t idle_flood();

  void TearDown() override {
    if (backend) {
      if (!IsSkipped()) {
        EXPECT_FALSE(told_no_accounts) << "a sign-in was told there are no accounts";
        EXPECT_EQ(stored_accounts(), accounts_before) << "the web accounts in settings.json";
      }
      backend.reset();
    }
    TempHomeTest::TearDown();
  }

  uint64_t hard = 0;
  std::optional<test::LiveCall> backend;
  uint16_t port = 0;
  Json accounts_before;
  std::atomic<bool> told_no_accounts{false};
};

// Keeps `per` idle connections (no head) open from each address, opening
// new ones in place of those the server closes, while it lives.
class IdleHolders {
 public:
  IdleHolders(uint16_t port, std::vector<std::string> addresses, size_t per)
      : thread_([=, this](std::stop_token stop) {
          std::vector<std::vector<std::unique_ptr<Client>>> held(addresses.size());
          while (!stop.stop_requested()) {
            for (size_t a = 0; a < addresses.size(); ++a) {
              // (one pushed out is told busy, or closed)
              std::erase_if(held[a], [](const auto& c) { return !c->connected() || c->answered(0ms); });
              while (held[a].size() < per) held[a].push_back(std::make_unique<Client>(port, addresses[a].c_str()));
            }
            opened_ = true;
            std::this_thread::sleep_for(50ms);
          }
        }) {
    while (!opened_) std::this_thread::sleep_for(10ms);
  }

 private:
  std::atomic<bool> opened_{false};
  std::jthread thread_;
};

size_t open_descriptors(pid_t pid) {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
    ++count;
  return count;
}

// A machine whose hard limit is the desktop's soft one: nothing to raise.
class WebFloodAtItsLimit : public WebFlood {
 protected:
  uint64_t hard_limit() const override { return 1024; }
};

// 17 addresses holding 64 idle connections each, then one address opening
// 400 refused connections a second for 10 s without reading them: the
// owner and a phone each sign in and run a command, every round, during and
// after; the most descriptors the program held.
TEST_F(WebFlood, IdleConnectionsOfSeventeenAddressesAndAStreamOfRefusalsLeaveTheOwnerAndAPhoneServed) {
  std::string limits = proc_line(backend->pid(), "limits", "Max open files");
  EXPECT_EQ(limits.find(" 1024 "), std::string::npos) << "raised at start: " << limits;
  idle_flood();
}

TEST_F(WebFloodAtItsLimit, IdleConnectionsAndRefusalsLeaveTheOwnerServedWithinADesktopsLimit) {
  size_t most = idle_flood();
  EXPECT_LT(most, 1024u * 3 / 4) << "the server's bounds fit the limit it got";
}

size_t WebFlood::idle_flood() {
  size_t most = 0;
  std::vector<std::string> addresses;
  for (int i = 1; i <= 17; ++i) addresses.push_back("127.0.5." + std::to_string(i));
  IdleHolders idle(port, addresses, 64);

  // then 400 refused connections a second from one address, never read
  std::atomic<bool> done{false};
  std::jthread refusals([&] {
    const std::string kinds[] = {
        test::request_text("GET", "/", "", {}, true, "Host: elsewhere.example\r\n"),                      // 421
        test::request_text("POST", "/api/list_instances", "{}", {}, true, "Origin: http://evil.example\r\n"),  // 403
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.2\r\n\r\n",                               // 400
        test::request_text("GET", "/api-events?after=0", "", {}, false),                                 // 401
    };
    std::vector<std::unique_ptr<Client>> kept;
    auto began = Clock::now();
    for (int i = 0; i < 4000; ++i) {
      std::this_thread::sleep_until(began + i * 2500us);
      kept.push_back(std::make_unique<Client>(port, "127.0.6.1"));
      kept.back()->send(kinds[i % 4]);
    }
    done = true;
  });
  std::jthread counting([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      most = std::max(most, open_descriptors(backend->pid()));
      std::this_thread::sleep_for(20ms);
    }
  });
  int count = 0;
  auto [owner, phone] = rounds_until(done, count);
  refusals.join();
  // served, every round (a round that fails counts as an hour): a busy
  // machine may take over a second a round, so the bound is loose
  constexpr auto kServed = 10s;
  EXPECT_GE(count, 5);
  EXPECT_LT(owner, kServed) << "the owner during the flood";
  EXPECT_LT(phone, kServed) << "a phone during the flood";
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(round("127.0.0.1", "root").value_or(1h), kServed) << "the owner after";
    EXPECT_LT(round("127.0.7.1", "phone").value_or(1h), kServed) << "a phone after";
  }
  counting.request_stop();
  counting.join();
  std::cout << "[ flood    ] " << count << " rounds during the flood; slowest " << (owner / 1ms) << " ms (owner), "
            << (phone / 1ms) << " ms (phone); at most " << most << " descriptors held\n";
  return most;
}

// Wrong sign-ins from `addresses`, `at_once` at a time each, with the name
// `name_of` gives each try, until `done`; they count their replies.
struct Guessers {
  std::atomic<int> wrong{0}, other{0};
  std::vector<std::jthread> threads;
  template <class Request>
  void run(const std::vector<std::string>& addresses, int at_once, const std::atomic<bool>& done, uint16_t to,
           Request request) {
    for (const std::string& from : addresses)
      for (int i = 0; i < at_once; ++i)
        threads.emplace_back([&, from, to, request, seed = threads.size()] {
          std::mt19937_64 random(seed);
          while (!done) {
            Client client(to, from.c_str());
            client.send(request(random));
            HttpReply reply = client.read_reply(30s);
            (error_of(reply) == kWrong ? wrong : other)++;
          }
        });
  }
  void join() { threads.clear(); }
};

TEST_F(WebFlood, FailedSignInsWithFreshLongNamesKeepTheAppsSize) {
  // the threads and the pool that checks take are there before the count
  for (int i = 0; i < 8; ++i) login("127.0.8.1", "warm " + std::to_string(i), "x");
  std::this_thread::sleep_for(500ms);
  const uint64_t before = resident_kib(backend->pid());
  std::atomic<bool> done{false};
  Guessers guessers;
  std::vector<std::string> addresses;
  for (int i = 1; i <= 8; ++i) addresses.push_back("127.0.8." + std::to_string(i));
  guessers.run(addresses, 3, done, port, [&](std::mt19937_64& random) {
    std::string name(60000, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    return test::request_text("POST", "/login", login_body(name, "guess"));
  });
  uint64_t peak = before;
  while (guessers.wrong < 2500) {
    peak = std::max(peak, resident_kib(backend->pid()));
    std::this_thread::sleep_for(100ms);
  }
  done = true;
  guessers.join();
  std::this_thread::sleep_for(500ms);
  const uint64_t after = resident_kib(backend->pid());
  EXPECT_LE(after, before + 64 * 1024) << before << " KiB before, " << after << " KiB after";
  EXPECT_EQ(guessers.other, 0) << "every one a failed sign-in";
  std::cout << "[ memory   ] " << guessers.wrong << " failed sign-ins: " << before / 1024 << " MiB before, "
            << after / 1024 << " MiB after, " << peak / 1024 << " MiB at most\n";
}

TEST_F(WebFlood, WrongSignInsOfThreeAddressesLeaveAPhoneSigningIn) {
  std::atomic<bool> done{false};
  Guessers guessers;
  // guesses at another account (locked at the eighth, then answered at
  // once) and at names made up each time (each checked against the decoy)
  std::atomic<int> tries{0};
  guessers.run({"127.0.8.1", "127.0.8.2", "127.0.8.3"}, 8, done, port, [&](std::mt19937_64& random) {
    std::string name = ++tries % 2 ? "mgr1" : "guess " + std::to_string(random());
    return test::request_text("POST", "/login", login_body(name, "guess " + std::to_string(random())));
  });
  std::this_thread::sleep_for(500ms);
  Clock::duration slowest{};
  for (int i = 0; i < 10; ++i) {
    slowest = std::max(slowest, round("127.0.7.1", "phone").value_or(1h));
    std::this_thread::sleep_for(200ms);
  }
  done = true;
  guessers.join();
  EXPECT_LT(slowest, 2s);
  EXPECT_GT(guessers.wrong, 30) << "the guesses were checked meanwhile";
  std::cout << "[ sign-ins ] " << guessers.wrong << " wrong sign-ins; the phone's slowest " << slowest / 1ms << " ms\n";
}

TEST_F(WebFlood, ManagersPollsLeaveTheOwnersAndAnAdministratorsPlaces) {
  auto session_of = [&](const char* from, std::string_view name) {
    return login(from, name, std::string(name) + " password").json().value("session", "");
  };
  // a cursor past the queue's newest id waits for news
  auto poll = [&](std::string_view session) { return test::request_text("GET", "/api-events?after=1000000", "", session, false); };
  std::vector<std::unique_ptr<Client>> polls;
  for (auto [net, name] : {std::pair{"127.0.10.", "mgr1"}, {"127.0.12.", "mgr2"}}) {
    std::string session = session_of((net + std::string("1")).c_str(), name);
    ASSERT_FALSE(session.empty());
    // from a few devices each
    for (int i = 0; i < 130; ++i) {
      std::string from = net + std::to_string(i % 4 + 1);
      polls.push_back(std::make_unique<Client>(port, from.c_str()));
      polls.back()->send(poll(session));
    }
  }
  std::this_thread::sleep_for(1s);
  int refused = 0;
  for (auto& client : polls) refused += client->answered(0ms) && client->read_reply(1s).status == 503;
  EXPECT_GE(refused, 260 - 192) << "managers hold at most their part";

  Client owner(port, "127.0.0.1"), phone(port, "127.0.11.1");
  owner.send(poll(session_of("127.0.0.1", "root")));
  phone.send(poll(session_of("127.0.11.1", "phone")));
  EXPECT_FALSE(owner.answered(2s)) << owner.read_reply(1s).body;
  EXPECT_FALSE(phone.answered(0ms)) << phone.read_reply(1s).body;
}

// The tunnel's own listener, and a Cf-Connecting-Ip line naming a visitor.
uint16_t tunnel_port(pid_t pid, uint16_t main_port) {
  std::set<uint16_t> ports = listening_ports(pid);
  ports.erase(main_port);
  EXPECT_EQ(ports.size(), 1u) << "the tunnel's own listener";
  return ports.empty() ? 0 : *ports.begin();
}
std::string visitor(std::string_view address) { return "Cf-Connecting-Ip: " + std::string(address) + "\r\n"; }
std::string random_visitor(std::mt19937_64& random) {
  char address[64];
  std::snprintf(address, sizeof address, "2001:db8:%x:%x::1", static_cast<unsigned>(random() % 0xffff),
                static_cast<unsigned>(random() % 0xffff));
  return visitor(address);
}

// 24 tunnel visitors at a time, each try from a random /64, guessing the
// owner's password while it lives; what it tells: how many wrong passwords
// were checked at most in one second.
class TunnelGuessing {
 public:
  explicit TunnelGuessing(uint16_t tunnel) {
    guessers_.run({"127.0.0.1"}, 24, done_, tunnel, [](std::mt19937_64& random) {
      return test::request_text("POST", "/login", Json{{"name", "root"}, {"password", "guess " + std::to_string(random())}}.dump(),
                                {}, true, random_visitor(random));
    });
    counting_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        wrong_at_.emplace_back(Clock::now(), guessers_.wrong.load());
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  // Ends the flood; the most wrong passwords checked in one second of it.
  int end() {
    done_ = true;
    counting_.request_stop();
    counting_.join();
    guessers_.join();
    int most = 0;
    for (size_t i = 0, j = 0; i < wrong_at_.size(); ++i) {
      while (wrong_at_[i].first - wrong_at_[j].first > 1s) ++j;
      most = std::max(most, wrong_at_[i].second - wrong_at_[j].second);
    }
    return most;
  }
  int wrong() const { return guessers_.wrong; }

 private:
  std::atomic<bool> done_{false};
  Guessers guessers_;
  std::vector<std::pair<Clock::time_point, int>> wrong_at_;  // checks of wrong passwords, as their replies came
  std::jthread counting_;
};

// 24 visitors at a time, each try from a fresh /64, guessing the owner's
// password: the name is locked at their eighth wrong password, and no more
// are checked. Someone who never signed in, with the right password, is
// told the lock's sentence; the owner away from home, whose browser brings
// the cookie of its last sign-in, signs in each time within seconds.
TEST_F(WebFlood, TunnelVisitorsFromFreshAddressesGuessingTheOwnersPasswordLockTheNameForAllButTheOwnersBrowser) {
  const uint16_t tunnel = tunnel_port(backend->pid(), port);
  ASSERT_NE(tunnel, 0);
  const std::string owner_away = visitor("2001:db8:aaaa:1::5");
  // the owner's phone signed in from where it is now earlier in the day
  HttpReply first = login(nullptr, "root", "root password", owner_away, tunnel);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string device = test::device_of(first);

  auto began = Clock::now();
  TunnelGuessing flood(tunnel);
  std::jthread newcomer_try([&] {
    std::this_thread::sleep_for(2s);
    auto reply = login(nullptr, "root", "root password", visitor("2001:db8:bbbb:1::9"), tunnel);
    EXPECT_EQ(reply.status, 401) << reply.body;
    EXPECT_EQ(error_of(reply).rfind("너무 여러 번 틀렸어요. ", 0), 0u) << "the lock's sentence: " << reply.body;
  });
  Clock::duration slowest{};
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1s);
    const std::string from = owner_away + "Cookie: qd-device=" + device + "\r\n";
    auto start = Clock::now();
    HttpReply signed_in = login(nullptr, "root", "root password", from, tunnel);
    slowest = std::max(slowest, Clock::now() - start);
    EXPECT_EQ(signed_in.status, 200) << i << ": " << signed_in.body;
    if (std::string next = test::device_of(signed_in); !next.empty()) device = next;
  }
  std::this_thread::sleep_until(began + 15s);
  int most = flood.end();
  newcomer_try.join();
  EXPECT_LT(slowest, 3s) << "the owner away from home";
  EXPECT_LE(flood.wrong(), 8) << "wrong passwords checked in all";
  EXPECT_LE(most, 5) << "wrong passwords checked in one second";
  std::cout << "[ tunnel   ] " << flood.wrong() << " wrong passwords checked in 15 s; the owner's slowest "
            << slowest / 1ms << " ms\n";
}

// The owner's phone signed in once (at home, or through the tunnel from
// where it was then) and signed out; now every sign-in comes from a new
// address, and the phone brings only the cookie its last sign-in gave it,
// as a browser does.
TEST_F(WebFlood, TunnelVisitorsGuessingTheOwnersPasswordLeaveABrowserThatSignedInBeforeSigningInFromFreshAddresses) {
  const uint16_t tunnel = tunnel_port(backend->pid(), port);
  ASSERT_NE(tunnel, 0);
  std::mt19937_64 random(7);
  HttpReply first = login(nullptr, "root", "root password", visitor("2001:db8:cccc:1::7"), tunnel);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string device = test::device_of(first);
  EXPECT_FALSE(device.empty()) << first.head;
  send(nullptr, test::request_text("POST", "/logout", "{}", first.json().value("session", ""), true, visitor("2001:db8:cccc:1::7")),
       tunnel);

  auto began = Clock::now();
  TunnelGuessing flood(tunnel);
  std::vector<Clock::duration> tries;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1s);
    const std::string from = random_visitor(random) + "Cookie: qd-device=" + device + "\r\n";
    auto start = Clock::now();
    HttpReply signed_in = login(nullptr, "root", "root password", from, tunnel);
    std::string session = signed_in.json().value("session", "");
    HttpReply listed = send(nullptr, test::request_text("POST", "/api/list_instances", "{}", session, true, from), tunnel);
    tries.push_back(Clock::now() - start);
    EXPECT_EQ(signed_in.status, 200) << i << ": " << signed_in.body;
    EXPECT_EQ(listed.body, R"({"value":[]})") << i;
    if (std::string next = test::device_of(signed_in); !next.empty()) device = next;
    send(nullptr, test::request_text("POST", "/logout", "{}", session, true, from), tunnel);
  }
  std::this_thread::sleep_until(began + 15s);
  int most = flood.end();
  int in_time = static_cast<int>(std::count_if(tries.begin(), tries.end(), [](auto took) { return took < 3s; }));
  Clock::duration slowest = *std::max_element(tries.begin(), tries.end());
  EXPECT_EQ(in_time, 10) << "signed in within 3 s; the slowest took " << slowest / 1ms << " ms";
  EXPECT_LE(most, 5) << "wrong passwords checked in one second";
  EXPECT_LE(flood.wrong(), 8) << "the name was locked at the eighth for everyone else";
  std::cout << "[ device   ] " << flood.wrong() << " wrong passwords checked in 15 s, at most " << most
            << " in a second; the known browser's slowest " << slowest / 1ms << " ms from fresh addresses\n";
}


// Keeps `at_once` requests open, each try from the address and with the
// request that `next` gives it, a new one as soon as the server has answered
// or closed the last; one thread, however many at once. Counts the replies
// by status (0: closed without one).
class Flood {
 public:
  struct Try {
    std::string from, request;
  };
  using Next = std::function<Try(std::mt19937_64&)>;
  Flood(uint16_t port, size_t at_once, Next next)
      : thread_([this, port, at_once, next = std::move(next)](std::stop_token stop) { run(stop, port, at_once, next); }) {
    while (!opened_) std::this_thread::sleep_for(10ms);
  }
  // Ends the flood; the replies by status.
  std::map<int, int> end() {
    thread_.request_stop();
    thread_.join();
    return statuses_;
  }
  // Tries ended so far, with a reply or without.
  int ended() const { return ended_; }

 private:
  struct Open {
    int fd = -1;
    std::string got;
  };
  static int open_one(uint16_t port, const Try& attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, attempt.from.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, attempt.request.data(), attempt.request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(attempt.request.size())) {
      ::close(fd);
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
  }
  void run(std::stop_token stop, uint16_t port, size_t at_once, const Next& next) {
    std::mt19937_64 random(at_once);
    std::vector<Open> open(at_once);
    std::vector<pollfd> waits(at_once);
    while (!stop.stop_requested()) {
      for (size_t i = 0; i < at_once; ++i) {
        if (open[i].fd < 0) open[i].fd = open_one(port, next(random));
        waits[i] = pollfd{open[i].fd, POLLIN, 0};
      }
      opened_ = true;
      if (::poll(waits.data(), waits.size(), 50) <= 0) continue;
      for (size_t i = 0; i < at_once; ++i) {
        if (waits[i].fd < 0 || !waits[i].revents) continue;
        char buffer[4096];
        ssize_t n = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          if (open[i].got.size() < 64) open[i].got.append(buffer, static_cast<size_t>(n));
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        const std::string& got = open[i].got;
        ++statuses_[got.starts_with("HTTP/1.1 ") && got.size() >= 12 ? std::stoi(got.substr(9, 3)) : 0];
        ++ended_;
        ::close(open[i].fd);
        open[i] = Open{};
      }
    }
    for (Open& o : open)
      if (o.fd >= 0) ::close(o.fd);
  }

  std::atomic<bool> opened_{false};
  std::atomic<int> ended_{0};
  std::map<int, int> statuses_;
  std::jthread thread_;
};

std::string fresh_name(std::mt19937_64& random) { return "guess " + std::to_string(random()); }

// More sign-ins at once through the tunnel than its visitors may have
// waiting, each from a fresh visitor with a fresh name (checks that no pace
// holds back): the room where connections wait never fills with them, and a
// browser that signed in before still signs in from wherever it is.
TEST_F(WebFlood, MoreTunnelSignInsAtOnceThanVisitorsMayHaveWaitingLeaveABrowserThatSignedInBeforeItsWay) {
  const uint16_t tunnel = tunnel_port(backend->pid(), port);
  ASSERT_NE(tunnel, 0);
  HttpReply first = login(nullptr, "root", "root password", visitor("2001:db8:cccc:1::7"), tunnel);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string device = test::device_of(first);
  Flood flood(tunnel, 150, [](std::mt19937_64& random) {
    return Flood::Try{"127.0.0.1", test::request_text("POST", "/login", login_body(fresh_name(random), "guess"), {}, true,
                                                      random_visitor(random))};
  });
  std::mt19937_64 random(3);
  Clock::duration slowest{};
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(500ms);
    const std::string from = random_visitor(random) + "Cookie: qd-device=" + device + "\r\n";
    auto start = Clock::now();
    HttpReply signed_in = login(nullptr, "root", "root password", from, tunnel);
    slowest = std::max(slowest, Clock::now() - start);
    EXPECT_EQ(signed_in.status, 200) << i << ": " << signed_in.body;
    if (std::string next = test::device_of(signed_in); !next.empty()) device = next;
  }
  std::map<int, int> statuses = flood.end();
  EXPECT_LT(slowest, 3s);
  EXPECT_GT(statuses[401], 10) << "guesses were checked meanwhile";
  // each visitor waits under its own /64, and a made-up name at its check
  // is out of the room, as a real name's is (closed with it, they were 27
  // answers to 16,640 closed)
  EXPECT_GT(statuses[401] * 20, statuses[0]) << "made-up names waiting for their checks were closed by the full room";
  std::cout << "[ tunnel   ] " << statuses[401] << " wrong, " << statuses[503] << " busy, " << statuses[0]
            << " closed; the known browser's slowest " << slowest / 1ms << " ms\n";
}

// Through the tunnel, 1,000 visitors of one IPv6 /64 keep 3 sign-ins each
// open, opened again as the server closes them: each a head whose body
// stops after its first byte (cloudflared passes a body on as it comes),
// which waits in the room until its time is up or it gives way. The room
// keys them by their /64, so they hold that one visitor's share of it and
// no more: a new phone from another /64, with no cookie and its body a
// round trip behind its head, has its sign-in answered every time.
TEST_F(WebFloodAtItsLimit, AThousandTunnelVisitorsOfOneSlash64LeaveANewPhoneOfAnotherItsSignIns) {
  const uint16_t tunnel = tunnel_port(backend->pid(), port);
  ASSERT_NE(tunnel, 0);
  std::atomic<size_t> tries{0};
  Flood flood(tunnel, 3000, [&](std::mt19937_64& random) {
    const size_t n = tries++;
    char address[64];
    std::snprintf(address, sizeof address, "2001:db8:77:1:%x::%x", static_cast<unsigned>(n % 1000), 1u);
    const std::string body = login_body(fresh_name(random), "guess");
    std::string sign_in = test::request_text("POST", "/login", body, {}, true, visitor(address));
    sign_in.resize(sign_in.size() - body.size() + 1);
    return Flood::Try{"127.0.0.1", sign_in};
  });
  std::this_thread::sleep_for(1s);
  std::mt19937_64 random(11);
  std::vector<Clock::duration> took;
  int signed_in = 0;
  for (int i = 0; i < 18; ++i) {
    // a phone on a mobile link: its body comes a round trip after its head
    const std::string body = login_body("phone", "phone password");
    const std::string sign_in = test::request_text("POST", "/login", body, {}, true, random_visitor(random));
    auto start = Clock::now();
    Client client(tunnel);
    client.send(sign_in.substr(0, sign_in.size() - body.size()));
    std::this_thread::sleep_for(150ms);
    client.send(body);
    HttpReply reply = client.read_reply(30s);
    took.push_back(Clock::now() - start);
    signed_in += reply.status == 200;
    EXPECT_EQ(reply.status, 200) << i << ": " << reply.status << " " << reply.body;
    std::this_thread::sleep_for(300ms);
  }
  std::map<int, int> statuses = flood.end();
  Clock::duration slowest = *std::max_element(took.begin(), took.end());
  EXPECT_EQ(signed_in, 18);
  EXPECT_LT(slowest, 5s);
  EXPECT_GT(statuses[503] + statuses[0], 3000) << "the visitors' slow sign-ins gave way to one another";
  std::cout << "[ one /64  ] the visitors: " << statuses[401] << " wrong, " << statuses[503] << " busy, " << statuses[0]
            << " closed; the new phone signed in " << signed_in << " of 18, slowest " << slowest / 1ms << " ms\n";
}

// A sign-in at once from each of 1,100 addresses of the home network, each
// try a fresh name: the owner and a phone that signed in before sign in and
// run a command, and nothing of theirs is closed unanswered.
TEST_F(WebFlood, SignInsFromMoreAddressesThanConnectionsMayWaitLeaveTheOwnerAndAKnownPhoneServed) {
  ASSERT_TRUE(round("127.0.7.1", "phone"));
  std::atomic<size_t> tries{0};
  Flood flood(port, 1100, [&](std::mt19937_64& random) {
    size_t i = tries++ % 1100;
    return Flood::Try{"127.0." + std::to_string(30 + i / 250) + "." + std::to_string(i % 250 + 1),
                      test::request_text("POST", "/login", login_body(fresh_name(random), "guess"))};
  });
  std::this_thread::sleep_for(1s);
  Clock::duration owner{}, phone{};
  for (int i = 0; i < 5; ++i) {
    owner = std::max(owner, round("127.0.0.1", "root").value_or(1h));
    phone = std::max(phone, round("127.0.7.1", "phone").value_or(1h));
    std::this_thread::sleep_for(200ms);
  }
  std::map<int, int> statuses = flood.end();
  EXPECT_LT(owner, 2s);
  EXPECT_LT(phone, 2s);
  EXPECT_GT(statuses[401], 10) << "guesses were checked meanwhile";
  std::cout << "[ addresses] " << statuses[401] << " wrong, " << statuses[503] << " busy, " << statuses[0]
            << " closed; slowest " << owner / 1ms << " ms (owner), " << phone / 1ms << " ms (phone)\n";
}

// 250 addresses of the home network (one device may hold that many) each
// looping wrong sign-ins with a fresh made-up name: none of them is an
// account, and each is checked against the decoy in its turn. A phone that never
// signed in, each try from a new address without a cookie, and the owner
// from the home network, sign in within 5 s every time.
TEST_F(WebFloodAtItsLimit, FreshNamesLoopedFromTwoHundredFiftyAddressesLeaveANewPhoneAndTheOwnerSigningIn) {
  std::atomic<size_t> tries{0};
  Flood flood(port, 250, [&](std::mt19937_64& random) {
    size_t i = tries++ % 250;
    return Flood::Try{"127.0.40." + std::to_string(i + 1),
                      test::request_text("POST", "/login", login_body("guest" + std::to_string(random()), "x"))};
  });
  std::this_thread::sleep_for(1s);
  std::map<std::string, std::vector<Clock::duration>> took;
  for (int i = 0; i < 10; ++i) {
    for (auto [name, net] : {std::pair{"phone", "127.0.41."}, {"root", "127.0.42."}}) {
      const std::string from = net + std::to_string(i + 1);
      auto began = Clock::now();
      HttpReply signed_in = login(from.c_str(), name, std::string(name) + " password");
      took[name].push_back(Clock::now() - began);
      EXPECT_EQ(signed_in.status, 200) << name << " from " << from << ": " << signed_in.body;
      EXPECT_FALSE(signed_in.json().value("session", "").empty());
    }
    std::this_thread::sleep_for(300ms);
  }
  // each checked against the decoy, they are answered at the checks' pace:
  // as many as the addresses, given the time
  for (auto until = Clock::now() + 30s; flood.ended() <= 250 && Clock::now() < until;)
    std::this_thread::sleep_for(100ms);
  std::map<int, int> statuses = flood.end();
  for (const auto& [name, times] : took) {
    int in_time = static_cast<int>(std::count_if(times.begin(), times.end(), [](auto t) { return t < 5s; }));
    EXPECT_EQ(in_time, 10) << name << ": the slowest took " << *std::max_element(times.begin(), times.end()) / 1ms << " ms";
  }
  EXPECT_GT(statuses[401], 250) << "the made-up names were answered all along";
  std::cout << "[ made-up  ] " << statuses[401] << " wrong, " << statuses[503] << " busy, " << statuses[0]
            << " closed; slowest " << *std::max_element(took["phone"].begin(), took["phone"].end()) / 1ms
            << " ms (a new phone), " << *std::max_element(took["root"].begin(), took["root"].end()) / 1ms
            << " ms (the owner at home)\n";
}

// Every thread of `pid` on one processor: the machine a check takes long on.
void on_one_processor(pid_t pid) {
  cpu_set_t own;
  CPU_ZERO(&own);
  ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
  int first = 0;
  while (!CPU_ISSET(first, &own)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    ::sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof one, &one);
}

// A first wave of made-up names, one from each of 250 fresh addresses, all
// in line at once on a machine where a check takes long. Each is checked
// against the decoy in its turn, as a wave of guesses at accounts' names
// would be: the owner on this computer and a phone that signed in before go
// first; a phone that never did, from a fresh address, waits for the checks
// at work and not for the wave; every made-up name is answered as a wrong
// password.
TEST_F(WebFlood, AFirstWaveOfMadeUpNamesLeavesTheOwnerAKnownPhoneAndANewPhoneSigningInWithinSeconds) {
  HttpReply before = login("127.0.45.1", "phone", "phone password");
  ASSERT_EQ(before.status, 200) << before.body;
  const std::string device = test::device_of(before);
  on_one_processor(backend->pid());
  std::vector<std::unique_ptr<Client>> wave;
  for (int i = 0; i < 250; ++i) {
    wave.push_back(std::make_unique<Client>(port, ("127.0.43." + std::to_string(i + 1)).c_str()));
    ASSERT_TRUE(wave.back()->send(test::request_text("POST", "/login", login_body("guest" + std::to_string(i), "x"))));
  }
  auto timed = [&](const char* from, std::string_view name, std::string_view headers = {}) {
    auto began = Clock::now();
    HttpReply reply = login(from, name, std::string(name) + " password", headers);
    EXPECT_EQ(reply.status, 200) << from << " " << name << ": " << reply.body;
    return Clock::now() - began;
  };
  const auto owner = timed("127.0.0.1", "root");
  const auto known = timed("127.0.46.1", "phone", "Cookie: qd-device=" + device + "\r\n");
  const auto stranger = timed("127.0.44.1", "phone");
  EXPECT_LT(owner, 2s) << owner / 1ms << " ms";
  EXPECT_LT(known, 2s) << known / 1ms << " ms";
  EXPECT_LT(stranger, 5s) << stranger / 1ms << " ms";
  int wrong = 0;
  for (auto& client : wave) wrong += client->read_reply(30s).status == 401;
  EXPECT_EQ(wrong, 250) << "every made-up name is answered as a wrong password";
  std::cout << "[ a wave   ] on one processor, signed in after " << owner / 1ms << " ms (the owner), " << known / 1ms
            << " ms (a known phone), " << stranger / 1ms << " ms (a new phone)\n";
}

// Right sign-ins of the four accounts, all at once from the owner's
// computer, in waves of 16, 20 and 40: each waits its turn at the checks
// and is signed in; none is told the app is busy.
TEST_F(WebFloodAtItsLimit, RightSignInsAtOnceFromTheOwnersComputerEachWaitTheirTurnAndSignIn) {
  const std::string names[] = {"root", "phone", "mgr1", "mgr2"};
  for (size_t wave : {16u, 20u, 40u}) {
    std::vector<std::unique_ptr<Client>> clients;
    auto began = Clock::now();
    for (size_t i = 0; i < wave; ++i) {
      const std::string& name = names[i % 4];
      clients.push_back(std::make_unique<Client>(port, "127.0.0.1"));
      clients.back()->send(test::request_text("POST", "/login", login_body(name, name + " password")));
    }
    size_t signed_in = 0;
    for (size_t i = 0; i < wave; ++i) {
      HttpReply reply = clients[i]->read_reply(30s);
      bool in = reply.status == 200 && !reply.json().value("session", "").empty();
      signed_in += in;
      EXPECT_TRUE(in) << wave << " at once, " << i << " (" << names[i % 4] << "): " << reply.status << " " << reply.body;
    }
    auto took = Clock::now() - began;
    EXPECT_EQ(signed_in, wave);
    std::cout << "[ at once  ] " << signed_in << " of " << wave << " signed in from 127.0.0.1 in " << took / 1ms << " ms\n";
  }
}

// 249 addresses of the home network each looping wrong passwords for the
// phone's account: the name is locked at their eighth, so no more are
// checked and each is answered at once. A device that never signed in as
// it gets the lock's sentence even with the right password; the phone that
// signed in before (its cookie) signs in every time, each from a new address.
TEST_F(WebFloodAtItsLimit, GuessesAtOneNameFromTwoHundredFortyNineAddressesLockItAndLeaveItsKnownPhoneSigningIn) {
  HttpReply first = login("127.0.52.1", "phone", "phone password");
  ASSERT_EQ(first.status, 200) << first.body;
  std::string device = test::device_of(first);
  std::atomic<size_t> tries{0};
  Flood flood(port, 249, [&](std::mt19937_64& random) {
    size_t i = tries++ % 249;
    return Flood::Try{"127.0.50." + std::to_string(i + 1),
                      test::request_text("POST", "/login", login_body("phone", "guess " + std::to_string(random())))};
  });
  // every address has had an answer to its first guess: they have been at it a while
  auto began = Clock::now();
  while (flood.ended() < 249 && Clock::now() - began < 40s) std::this_thread::sleep_for(100ms);
  HttpReply stranger = login("127.0.51.1", "phone", "phone password");
  EXPECT_EQ(error_of(stranger), "너무 여러 번 틀렸어요. 새 기기에서는 10분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.") << stranger.body;
  std::vector<Clock::duration> took;
  for (int i = 0; i < 10; ++i) {
    const std::string from = "127.0.53." + std::to_string(i + 1);
    auto start = Clock::now();
    HttpReply signed_in = login(from.c_str(), "phone", "phone password", "Cookie: qd-device=" + device + "\r\n");
    took.push_back(Clock::now() - start);
    EXPECT_EQ(signed_in.status, 200) << i << " from " << from << ": " << signed_in.body;
    if (std::string next = test::device_of(signed_in); !next.empty()) device = next;
    std::this_thread::sleep_for(300ms);
  }
  std::map<int, int> statuses = flood.end();
  Clock::duration slowest = *std::max_element(took.begin(), took.end());
  int in_time = static_cast<int>(std::count_if(took.begin(), took.end(), [](auto t) { return t < 2s; }));
  EXPECT_EQ(in_time, 10) << "the slowest took " << slowest / 1ms << " ms";
  EXPECT_GT(statuses[401], 1000) << "the guesses were answered all along, at once";
  std::cout << "[ one name ] " << statuses[401] << " answered, " << statuses[503] << " busy, " << statuses[0]
            << " closed; the known phone's slowest " << slowest / 1ms << " ms\n";
}


// Sign-ins of visitors through the tunnel, each from a /64 of its own, from
// `threads` at a time until `done`: by status (0: none came, or no
// connection), what each of those met, and any answer other than the
// phone's sign-in, busy, or the wrong-password sentence for a name of its
// own.
struct Answered {
  std::map<int, int> statuses;
  std::map<std::string, int> unanswered;  // by what the client met
  std::map<std::string, int> odd;
  int wrong = 0;         // names of their own, told the password is wrong
  int before_body = 0;   // answered (busy) before their bodies could go
  int total() const {
    int all = 0;
    for (auto [status, count] : statuses) all += count;
    return all;
  }
};
std::string met(const Client& client, const char* when, Clock::duration took) {
  const int why = client.ended_by();
  std::string what = why == 0 ? "closed" : why == ETIMEDOUT ? "no reply in time" : std::strerror(why);
  return what + " " + when + " (" + std::to_string(client.got()) + " bytes came, after " +
         std::to_string(took / 1ms) + " ms)";
}
Answered visitors_from_elsewhere(uint16_t tunnel, int threads, const std::atomic<bool>& done) {
  std::mutex lock;
  Answered answered;
  std::vector<std::jthread> signing;
  for (int t = 0; t < threads; ++t)
    signing.emplace_back([&, t] {
      std::mt19937_64 random(100 + t);
      for (int n = 0; !done; ++n) {
        // the phone's account, or a name of its own; its body with its head,
        // or a round trip behind it as a mobile link sends it
        const bool phone = n % 2 == 0;
        const std::string body = Json{{"name", phone ? "phone" : fresh_name(random)}, {"password", "phone password"}}.dump();
        const std::string sign_in = test::request_text("POST", "/login", body, {}, true, random_visitor(random));
        const auto began = Clock::now();
        // (from an address of its own: the crowd's reconnections use up ports of theirs)
        Client client(tunnel, ("127.0.98." + std::to_string(t + 1)).c_str());
        bool sent = client.connected();
        if (sent && t % 2) {
          sent = client.send(sign_in.substr(0, sign_in.size() - body.size()));
          std::this_thread::sleep_for(100ms);
          sent = sent && client.send(body);
        } else if (sent) {
          sent = client.send(sign_in);
        }
        // what came is read even when a send failed: a busy reply may have
        // come before the body could go
        HttpReply reply = client.connected() ? client.read_reply(30s) : HttpReply{};
        std::lock_guard held(lock);
        ++answered.statuses[reply.status];
        if (reply.status == 0) {
          ++answered.unanswered[client.connected() ? met(client, sent ? "reading" : "sending", Clock::now() - began)
                                                   : std::string("no connection: ") + std::strerror(client.ended_by())];
        } else if (!sent) {
          ++answered.before_body;
        }
        if (reply.status == 401 && !phone && error_of(reply) == kWrong)
          ++answered.wrong;
        else if (reply.status != 0 && reply.status != 503 && !(reply.status == 200 && phone))
          ++answered.odd[std::to_string(reply.status) + " " + error_of(reply) + (phone ? " (the phone)" : " (a name of its own)")];
      }
    });
  signing.clear();
  return answered;
}

// A crowd through the tunnel sends guesses without pause, every connection
// opened again as soon as the server has answered or closed the last: 1,000
// visitors of one IPv6 /64, 3 connections each, or 3,000 IPv4 visitors.
// Meanwhile visitors from elsewhere sign in: each of their sign-ins is
// answered with a status line, none closed without one; the phone is signed
// in (or told the panel is busy), a name of its own told the password is
// wrong.
TEST_F(WebFloodAtItsLimit, ACrowdOfTunnelVisitorsLeavesEverySignInOfAVisitorFromElsewhereAnswered) {
  const uint16_t tunnel = tunnel_port(backend->pid(), port);
  ASSERT_NE(tunnel, 0);
  struct Crowd {
    const char* what;
    std::function<std::string(size_t)> address;
  } crowds[] = {
      {"1,000 of one /64", [](size_t n) {
         char address[64];
         std::snprintf(address, sizeof address, "2001:db8:77:1:%x::1", static_cast<unsigned>(n % 1000));
         return std::string(address);
       }},
      {"3,000 IPv4", [](size_t n) {
         return "198.18." + std::to_string(n % 3000 / 250) + "." + std::to_string(n % 250 + 1);
       }},
  };
  for (const Crowd& crowd : crowds) {
    std::atomic<size_t> tries{0};
    Flood flood(tunnel, 3000, [&](std::mt19937_64& random) {
      const std::string body = login_body(tries % 2 ? "root" : fresh_name(random), "guess " + std::to_string(random()));
      return Flood::Try{"127.0.0.1", test::request_text("POST", "/login", body, {}, true, visitor(crowd.address(tries++)))};
    });
    std::this_thread::sleep_for(1s);
    std::atomic<bool> done{false};
    // (bench/sign_in_crowd.sh runs it longer)
    const char* seconds = std::getenv("OV_CROWD_SECONDS");
    const auto lasting = std::chrono::seconds(seconds ? std::max(1, std::atoi(seconds)) : 4);
    std::jthread timer([&] {
      std::this_thread::sleep_for(lasting);
      done = true;
    });
    Answered elsewhere = visitors_from_elsewhere(tunnel, 16, done);
    std::map<int, int> statuses = flood.end();
    auto listed = [](const std::map<std::string, int>& what) {
      std::string text;
      for (const auto& [said, count] : what) text += "\n  " + std::to_string(count) + " × " + said;
      return text;
    };
    EXPECT_EQ(elsewhere.statuses[0], 0) << crowd.what << ": sign-ins unanswered, of " << elsewhere.total()
                                        << listed(elsewhere.unanswered);
    EXPECT_TRUE(elsewhere.odd.empty()) << crowd.what << ": told otherwise" << listed(elsewhere.odd);
    // the room's crowd gives way first: none is pushed out while its head or body comes
    EXPECT_EQ(elsewhere.before_body, 0) << crowd.what << ": told busy before their bodies could go";
    EXPECT_GT(elsewhere.statuses[200], 0) << crowd.what;
    EXPECT_GT(elsewhere.wrong, 0) << crowd.what;
    std::cout << "[ crowd    ] " << crowd.what << ": " << statuses[401] << " wrong, " << statuses[503] << " busy, "
              << statuses[0] << " closed; from elsewhere " << elsewhere.statuses[200] << " signed in, "
              << elsewhere.wrong << " wrong (names of their own), " << elsewhere.statuses[503] << " busy ("
              << elsewhere.before_body << " before their bodies went), " << elsewhere.statuses[0] << " unanswered of "
              << elsewhere.total() << listed(elsewhere.unanswered) << "\n";
  }
}

}  // namespace
}  // namespace ov
