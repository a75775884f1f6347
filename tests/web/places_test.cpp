// What one caller can take from every other, over real loopback HTTP: body
// memory, places, long polls. The owner's sign-in and a small command must
// stay quick whatever another caller holds.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "core/web_events.hpp"
#include "state/app.hpp"
#include "commands/registry.hpp"
#include "web/running.hpp"
#include "web/web_testing.hpp"

using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;
using Clock = std::chrono::steady_clock;

// Each test plays several callers at once, told apart by the loopback address given to Client or
// call, and checks what one can take from another. Most tests call start first, since it brings up
// the server and the accounts that sign_in needs. They then hold something open, wait on the
// counters of panel_status until the server has reached the wanted state, and time owner_round
// beside it. The tests of exact place counts skip the network: they build a web::Running and call
// take_places and give_places with hand-made seats.
class Places : public test::WebServerTest {
 protected:
  // Default options keep the product's limits; a test that needs a limit reached quickly passes
  // lower ones. root is an administrator, mia a manager with the one server A.
  void start(web::Options options = {}) {
    start_server(options);
    add_accounts({{"root", "admin password", "관리자", {}}, {"mia", "manager password", "매니저", {"A"}}});
  }
  // The owner's sign-in and a small command from 127.0.0.1, timed together.
  Clock::duration owner_round() {
    // The clock starts before the sign-in, so a bound on the result covers the password check as
    // well as the command.
    auto began = Clock::now();
    std::string session = sign_in("root", "admin password", "127.0.0.1");
    HttpReply listed = call("POST", "/api/list_instances", "{}", session, "127.0.0.1");
    // The body is compared so that a quick refusal cannot pass for quick service. It is an EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(listed.body, R"({"value":[]})");
    return Clock::now() - began;
  }
  // Needs a running server: panel_status gives nothing to dereference once the panel is stopped.
  uint64_t held_bodies() { return web::panel_status(app)->body_bytes; }
};

TEST_F(Places, AManagersSlowHugeBodyLeavesTheOwnerSigningInAndCommanding) {
  start();
  std::string manager = sign_in("mia", "manager password", "127.0.0.2");
  // a 190 MiB body is past what one caller may hold: refused before a byte of it is held
  Client huge(port, "127.0.0.2");
  // 190u << 20 declares 199229440 bytes but only the head is sent, so the refusal has to rest on
  // the declared length alone.
  ASSERT_TRUE(huge.send(test::large_body_head(manager, 190u << 20)));
  HttpReply refused = huge.read_reply(10s);
  EXPECT_EQ(refused.status, 413) << "one caller holds at most its share";
  EXPECT_EQ(held_bodies(), 0u);

  // a body up to the share, held open
  Client holding(port, "127.0.0.2");
  // Declares 33554432 bytes and sends 33554412. The 20 missing bytes keep the request open and its
  // memory held.
  ASSERT_TRUE(holding.send(test::large_body_head(manager, 32u << 20) + std::string((32u << 20) - 20, ' ')));
  ASSERT_TRUE(wait_until([&] { return held_bodies() == (32u << 20) - 20; }));
  for (int round = 0; round < 3; ++round) {
    // Three rounds bring three of the 20 missing bytes, so 17 are still owed and the body stays
    // held through each timed round.
    holding.send(" ");
    EXPECT_LT(owner_round(), 1s) << round;
  }
  // the owner's own large body still finds room beside it
  std::string owner = sign_in("root", "admin password", "127.0.0.1");
  // About 1 MiB on top of the 32 MiB held stays within the whole budget of 64 MiB, so only a limit
  // shared wrongly between callers would refuse it.
  HttpReply stashed = call("POST", "/api/stash_upload", nlohmann::json{{"name", "a.bin"}, {"data", std::string(1 << 20, 'A')}}.dump(),
                           owner, "127.0.0.1");
  EXPECT_EQ(stashed.status, 200);
  // A command reports its failure as an "error" member under status 200, so the status alone would
  // not show one.
  EXPECT_FALSE(stashed.json().contains("error")) << stashed.body.substr(0, 200);
}

TEST_F(Places, OneCallersBodiesStopAtItsShareWhileAnotherStillFits) {
  web::Options options;
  // The share is half the budget: a caller at its limit leaves 150000 bytes for the others.
  options.body_budget = 300000;
  options.body_share = 150000;
  start(options);
  std::string manager = sign_in("mia", "manager password", "127.0.0.2");
  std::string owner = sign_in("root", "admin password");
  Client first(port, "127.0.0.2");
  // Declares exactly the share, which is still allowed, and stops 10000 bytes short so that 140000
  // stay held.
  first.send(test::large_body_head(manager, 150000, {}, "/api/app_version") + std::string(140000, ' '));
  ASSERT_TRUE(wait_until([&] { return held_bodies() == 140000; }));
  // the same account on another address shares its share
  Client second(port, "127.0.0.3");
  // 140000 + 100000 = 240000 is under the budget of 300000 but over the share of 150000, so the
  // share is what refuses it. The body would fit alone, hence 503 for busy and not the 413 of a
  // body that can never fit.
  second.send(test::large_body_head(manager, 100000, {}, "/api/app_version") + std::string(100000, ' '));
  EXPECT_EQ(second.read_reply(10s).status, 503);
  // The same 100000 bytes under another account bring the total to the same 240000, and now they
  // are taken.
  HttpReply theirs = call("POST", "/api/app_version", std::string(100000, ' '), owner);
  EXPECT_EQ(theirs.body, "{\"value\":\"" OV_VERSION "\"}") << "another caller's body fits beside it";
}

TEST_F(Places, ABodyHeldInMemoryComesWholeWithinItsTime) {
  web::Options options;
  options.body_grace = 30s;  // the pace alone would wait long
  options.body_whole_time = 1s;
  start(options);
  std::string owner = sign_in("root", "admin password");
  Client client(port);
  auto began = Clock::now();
  client.send(test::large_body_head(owner, 200000, {}, "/api/app_version"));
  // 1000 bytes a turn with a wait of up to 100 ms would need about 20 s for 200000 bytes, so the
  // limit of 1 s comes long before the end.
  size_t sent = 0;
  while (sent < 200000 && !client.closed_by_server(100ms) && client.send(std::string(1000, ' '))) sent += 1000;
  EXPECT_LT(sent, 200000u) << "cut off before it was whole";
  // began was taken before the head went out, so the server's own clock started later and a cut at
  // its 1 s can never look early here.
  EXPECT_GE(Clock::now() - began, 1s);
  // Far below the 30 s of grace, which shows that the limit on the whole time made the cut.
  EXPECT_LT(Clock::now() - began, 5s);
  EXPECT_EQ(client.read_reply(1s).status, 0) << "closed without a reply";
  // Polled, because the client can see the close before the server has given the memory back.
  EXPECT_TRUE(wait_until([&] { return held_bodies() == 0; }));
}

TEST_F(Places, ASmallBodyComingAfterItsHeadIsWaitedForWithoutAPlace) {
  start();
  std::string body = R"({"name":"root","password":"admin password"})";
  // Cuts the body off the end of a complete request, which leaves a head that announces the body
  // without bringing it.
  std::string head = test::request_text("POST", "/login", body).substr(0, test::request_text("POST", "/login", body).size() - body.size());
  // eight slow sign-ins from the owner's address, a byte at a time
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<Client>(port, "127.0.0.1"));
    slow.back()->send(head);
  }
  for (size_t at = 0; at < body.size(); ++at) {
    // One byte to each client per turn keeps all eight bodies unfinished together until the last
    // turn.
    for (auto& client : slow) client->send(body.substr(at, 1));
    // The body has 43 bytes, so this runs once, at index 21, when every client has sent 22 bytes
    // and none can be answered yet.
    if (at == body.size() / 2) {
      EXPECT_EQ(web::panel_status(app)->working, 0u) << "nothing at work while bodies come";
      EXPECT_LT(owner_round(), 1s);
    }
    std::this_thread::sleep_for(5ms);
  }
  for (auto& client : slow) EXPECT_EQ(client->read_reply(10s).status, 200);
}

TEST_F(Places, IdleSocketsAndLongPollsOfTheOwnersAddressHoldNoneOfItsPlaces) {
  start();
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<Client>(port, "127.0.0.1"));
  // Gives the server time to take in the connections before the owner is timed.
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(owner_round(), 1s) << "500 idle sockets";

  std::string session = sign_in("root", "admin password", "127.0.0.1");
  std::vector<std::unique_ptr<Client>> polls;
  for (int i = 0; i < 20; ++i) {
    polls.push_back(std::make_unique<Client>(port, "127.0.0.1"));
    // These polls come from the owner's own address, the one owner_round uses, so any place they
    // kept would be missing there.
    polls.back()->send(test::request_text("GET", "/api-events?after=0", "", session, false));
  }
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->polls == 20; }));
  EXPECT_LT(owner_round(), 1s) << "20 open long polls";
  EXPECT_TRUE(wait_until([&] { return web::panel_status(app)->working == 0; })) << "polls wait outside the places";
  // Destroying the clients closes their connections. A poll otherwise waits 25 s, so reaching 0
  // within 1 s cannot be the polls running out.
  polls.clear();
  EXPECT_TRUE(wait_until([&] { return web::panel_status(app)->polls == 0; }, 1s)) << "a poll whose page went is dropped at once";
}

TEST_F(Places, TenThousandDroppedLongPollsLeaveTheOwnerServedDuringAndAfter) {
  start();
  std::string session = sign_in("root", "admin password", "127.0.0.1");
  // Written by the flood's thread and read by the loop below, hence atomic.
  std::atomic<bool> done{false};
  // std::launch::async forces a thread of its own; a deferred task would not run before get() and
  // nothing would be flooded meanwhile.
  auto flood = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10000; ++i) {
      // The client lives for one turn of the loop, so its connection is dropped without the reply
      // being read.
      Client client(port, "127.0.0.1");
      // every other one without a session
      client.send(test::request_text("GET", "/api-events?after=0", "", i % 2 ? session : "", false));
    }
    done = true;
  });
  // Rounds are gathered until the flood ends or 50 are done, and checked only after it has been
  // joined.
  std::vector<Clock::duration> during;
  while (!done && during.size() < 50) during.push_back(owner_round());
  flood.get();
  for (size_t i = 0; i < during.size(); ++i) EXPECT_LT(during[i], 1s) << i;
  EXPECT_TRUE(wait_until([&] { return web::panel_status(app)->polls == 0; }, 2s));
  EXPECT_LT(owner_round(), 1s) << "right after";
  std::cout << "[ places   ] " << during.size() << " owner rounds during the flood\n";
}

TEST_F(Places, SixtyOpenPagesPollingLeaveRoomForEveryRequestAndEachPollIsAnswered) {
  web::Options options;
  options.events_wait = 2s;  // the product waits 25 s
  start(options);
  std::string session = sign_in("root", "admin password", "127.0.0.2");
  // Gives the queue its first id, 1. A poll after 1 then finds nothing new, waits out its 2 s and
  // answers with "at" 1 and no events.
  push_web_event(app, kEventServerStatus, nlohmann::json{{"serverId", "A"}, {"status", "running"}});
  std::vector<std::future<std::pair<HttpReply, Clock::duration>>> pages;
  for (int i = 0; i < 60; ++i) {
    std::string from = "127.0.1." + std::to_string(i + 1);
    // from and session are copied into the task: from ends with this turn of the loop while the
    // thread still needs its text.
    pages.push_back(std::async(std::launch::async, [this, from, session] {
      auto began = Clock::now();
      HttpReply reply = call("GET", "/api-events?after=1", "", session, from.c_str());
      return std::pair{reply, Clock::now() - began};
    }));
  }
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->polls == 60; }));
  // 52 requests of other pages at once: none is turned away
  std::vector<std::future<int>> requests;
  for (int i = 0; i < 52; ++i) {
    // 52 requests over 13 addresses make four from each.
    std::string from = "127.0.2." + std::to_string(i % 13 + 1);
    requests.push_back(std::async(std::launch::async, [this, from] { return call("GET", "/", {}, {}, from.c_str()).status; }));
  }
  int refused = 0;
  for (auto& request : requests) refused += request.get() != 200;
  EXPECT_EQ(refused, 0);
  for (auto& page : pages) {
    auto [reply, took] = page.get();
    EXPECT_EQ(reply.body, R"({"at":1,"events":[]})");
    // The 2 s of waiting plus room for a busy machine.
    EXPECT_LT(took, 4s) << "within its poll time";
  }
}

TEST_F(Places, OneAccountsPollsFromElsewhereLeaveTheOwnersBrowserItsOwnShare) {
  start();
  // a cursor past the queue's newest id waits for news
  auto poll = [](std::string_view session) { return test::request_text("GET", "/api-events?after=1000000", "", session, false); };
  std::string elsewhere = sign_in("root", "admin password", "127.0.0.2");
  std::vector<std::unique_ptr<Client>> polls;
  // Two more than the 128 that one account's polls from elsewhere may hold, so the count below
  // stops at the bound and not at what was sent.
  for (int i = 0; i < 130; ++i) {
    polls.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    polls.back()->send(poll(elsewhere));
  }
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->polls == 128; }));
  Client owner(port, "127.0.0.1");
  owner.send(poll(sign_in("root", "admin password", "127.0.0.1")));
  // Silence is the success here: a refused poll would be answered at once, a held one waits. The
  // reply is read only for the failure message.
  EXPECT_FALSE(owner.answered(1s)) << owner.read_reply(1s).body;
  EXPECT_EQ(web::panel_status(app)->polls, 129u);
}

TEST_F(Places, UnsignedRequestsLeaveSignedInCallersTheRestOfTheSharedPlaces) {
  // Built directly, with no sockets or threads of requests, so each take and give changes the
  // counts at a known moment.
  web::Running running(app, web::Options{}, command_registry());
  auto seat = [](int address, bool signed_in) {
    // The fields are the caller's key, whether it is the owner, whether it came through the tunnel
    // and whether it is signed in; the account is left empty.
    return web::Seat{"192.168.0." + std::to_string(address), false, false, signed_in};
  };
  // take_places tells whether it got a place, and adding the bools counts the successes: 24 tries
  // from three addresses give 16, all from the first two.
  int taken = 0;
  for (int address = 1; address <= 3; ++address)
    for (int i = 0; i < 8; ++i) taken += web::take_places(running, seat(address, false));
  EXPECT_EQ(taken, 16) << "every caller without a session together";
  EXPECT_FALSE(web::take_places(running, seat(4, false)));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(web::take_places(running, seat(5, true))) << i;
  EXPECT_FALSE(web::take_places(running, seat(6, true))) << "24 in all";
  // Leaves 23 of 24 shared places taken, yet the unsigned callers still hold their 16, so the free
  // one is refused to them.
  web::give_places(running, seat(5, true));
  EXPECT_FALSE(web::take_places(running, seat(4, false))) << "a signed-in caller's place is not theirs";
  web::give_places(running, seat(1, false));
  EXPECT_TRUE(web::take_places(running, seat(4, false)));
  // The unsigned callers' 16 are full again and this seat is unsigned too; it gets in because the
  // owner's places are counted apart.
  EXPECT_TRUE(web::take_places(running, web::Seat{"127.0.0.1", true, false, false})) << "the owner's own";
}

TEST_F(Places, OneAccountHoldsAtMostAnAddressesShareFromHoweverManyAddresses) {
  web::Running running(app, web::Options{}, command_registry());
  auto seat = [](std::string key, std::string account, bool owner = false) {
    // The tunnel flag follows from the key, so the two cannot disagree in these cases.
    return web::Seat{std::move(key), owner, key.starts_with("tunnel"), true, std::move(account)};
  };
  // 32 tries give 8, all from the first address; the three after it get none although they hold
  // nothing themselves.
  int taken = 0;
  for (const char* from : {"192.168.0.2", "192.168.0.3", "192.168.0.4", "tunnel 2001:db8::/64"})
    for (int i = 0; i < 8; ++i) taken += web::take_places(running, seat(from, "mia"));
  EXPECT_EQ(taken, 8) << "a manager's requests from four places";
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(web::take_places(running, seat("192.168.0.7", "phone"))) << i;
  // The same account, already at its 8, but an owner's seat does not count towards them.
  EXPECT_TRUE(web::take_places(running, seat("127.0.0.1", "mia", true))) << "the owner's browser keeps its own";
  // The account goes from 8 to 7 and back to 8 at a new address, which is then refused its second
  // place: the account's count decides, not the address's.
  web::give_places(running, seat("192.168.0.2", "mia"));
  EXPECT_TRUE(web::take_places(running, seat("192.168.0.9", "mia"))) << "given back, taken again";
  EXPECT_FALSE(web::take_places(running, seat("192.168.0.9", "mia")));
}

// A manager's requests that hold their places (bodies that never come) from
// three addresses: an administrator's phone still runs its command.
TEST_F(Places, AManagersRequestsFromThreeAddressesLeaveAPhoneItsCommand) {
  start();
  // A second administrator account, because a place is also counted against the account that asks
  // for it.
  add_accounts({{"phone", "phone password", "관리자", {}}});
  std::string manager = sign_in("mia", "manager password", "127.0.0.2");
  std::vector<std::unique_ptr<Client>> held;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    auto some = hold_working(manager, from, 8);
    // The clients are kept until the test ends; destroying one would close its connection and give
    // its place back.
    for (auto& client : some) held.push_back(std::move(client));
  }
  EXPECT_EQ(web::panel_status(app)->working, 8u) << "the account's share is taken from the first address";
  EXPECT_EQ(web::panel_status(app)->queued, 16u) << "the rest wait for it";
  std::string phone = sign_in("phone", "phone password", "127.0.7.1");
  HttpReply listed = call("POST", "/api/list_instances", "{}", phone, "127.0.7.1");
  EXPECT_EQ(listed.body, R"({"value":[]})") << listed.status;
}

TEST_F(Places, TunnelVisitorsWithoutASessionLeaveSignedInVisitorsPartOfTheTunnelsPlaces) {
  web::Running running(app, web::Options{}, command_registry());
  // each from a fresh address
  auto visitor = [](int i, bool signed_in) { return web::Seat{"tunnel 2001:db8:" + std::to_string(i) + "::/64", false, true, signed_in}; };
  int taken = 0;
  for (int i = 0; i < 20; ++i) taken += web::take_places(running, visitor(i, false));
  EXPECT_EQ(taken, 8);
  // 8 unsigned and 4 signed in make the 12 that the whole tunnel may hold.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(web::take_places(running, visitor(100 + i, true))) << i;
  EXPECT_FALSE(web::take_places(running, visitor(200, true))) << "the tunnel's twelve";
  // 12 of 24 shared places and 8 of 16 unsigned ones are taken, so a caller at home still fits,
  // even without a session.
  EXPECT_TRUE(web::take_places(running, web::Seat{"192.168.0.5", false, false, false})) << "the home network's rest";
}

TEST_F(Places, ARequestHandedOnWhenNoDescriptorIsLeftIsServedAndThePanelGoesOn) {
  start();
  EXPECT_LT(owner_round(), 1s) << "threads are there before the limit";
  std::string session = sign_in("root", "admin password", "127.0.0.2");
  Client client(port, "127.0.0.2");
  // all of the head but its last line: a request that goes to a thread
  std::string whoami = test::request_text("POST", "/whoami", "", session);
  // With an empty body the request ends in a blank line; leaving out its last two bytes keeps the
  // head unfinished.
  ASSERT_TRUE(client.send(whoami.substr(0, whoami.size() - 2)));
  ASSERT_TRUE(wait_until([&] { return web::panel_status(app)->waiting == 1; }));
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit tight = saved;
  // The limit holds for the whole process, and the server runs in it. Only the soft limit is
  // lowered, so it can be raised again without privileges.
  tight.rlim_cur = test::open_descriptors() + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  client.send("\r\n");
  // Read while the limit is still tight; raising it first would let the server open what it should
  // do without.
  HttpReply reply = client.read_reply(5s);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(reply.status, 200) << "its hand-on opens nothing";
  EXPECT_LT(owner_round(), 1s) << "and the waiting thread goes on";
}

TEST_F(Places, ConnectionsTheWaitingThreadCannotAcceptForWantOfDescriptorsLeaveItServingOnceTheyCome) {
  start();
  EXPECT_LT(owner_round(), 1s);
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  std::vector<std::unique_ptr<Client>> waiting;
  rlimit tight = saved;
  // Each client needs a descriptor and each accepted connection another, so 12 clients would need
  // 24 where about 8 are left.
  tight.rlim_cur = test::open_descriptors() + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // the clients' own sockets take what is left, and the server meets EMFILE
  for (int i = 0; i < 12; ++i) {
    waiting.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    waiting.back()->send(test::request_text("GET", "/", ""));
  }
  std::this_thread::sleep_for(300ms);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  int served = 0;
  for (auto& c : waiting)
    if (c->connected()) served += c->read_reply(5s).status == 200;
  // How many clients got through depends on which side took the last descriptors first, so only
  // some service is asked for.
  EXPECT_GT(served, 0);
  EXPECT_LT(owner_round(), 1s);
}

}  // namespace
}  // namespace ov
