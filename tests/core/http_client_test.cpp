// The HTTP client against the loopback HTTPS fake: the redirect loop and its
// policies, credentials across origins, bodies, and the per-wait limits.
#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/descriptors.hpp"
#include "support/https_fake.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Exchange;
using test::HttpsFake;

// The reason given by the client's default redirect policy when a hop would leave HTTPS. The panel
// policy has a text of its own.
constexpr std::string_view kOutside = "HTTPS가 아닌 곳으로 넘어가려 해서 멈췄어요.";

// Each test has its own fake server, so the request log starts empty. The test addresses use
// public host names, but route_client() has the client reach the fake instead.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // /chain?n=N redirects N times before it answers.
    fake.route("/chain", [](Exchange& ex) {
      // substr(2) skips "n=". A request for n=2 is sent on to n=1, then n=0, which answers. The
      // Location is relative, so the client also has to resolve it against the current address.
      int left = std::stoi(ex.request().query.substr(2));
      if (left == 0) ex.respond(200, "end of chain");
      else ex.redirect(302, "/chain?n=" + std::to_string(left - 1));
    });
    fake.route("/ok", [](Exchange& ex) { ex.respond(200, "ok"); });
    fake.route("/echo-agent", [](Exchange& ex) { ex.respond(200, ex.request().headers.at("user-agent")); });
    fake.route_client();
  }

  // Hands out a new client each time. A policy or user agent set on one applies to that variable
  // only, so a test that changes settings has to keep its client.
  http::Client client() { return http::http_client().value(); }

  HttpsFake fake;
};

TEST_F(HttpClientTest, FollowsNineRedirectsAndStopsAtTheTenth) {
  auto nine = client().get("https://cdn.modrinth.com/chain?n=9");
  ASSERT_TRUE(nine) << nine.error().message;
  EXPECT_EQ(nine->status(), 200);
  EXPECT_EQ(nine->text().value(), "end of chain");
  EXPECT_EQ(nine->url(), "https://cdn.modrinth.com/chain?n=0");
  // Nine redirects make ten requests, n=9 down to n=0.
  EXPECT_EQ(fake.requests().size(), 10u);

  // The tenth redirect answer is handed back as the response itself.
  auto ten = client().get("https://cdn.modrinth.com/chain?n=10");
  ASSERT_TRUE(ten) << ten.error().message;
  // Reaching the limit is not an error: the caller gets a 302 whose url() is the last address
  // asked, n=1, and whose Location, n=0, was not followed. Code that needs the final content must
  // look at the status.
  EXPECT_EQ(ten->status(), 302);
  EXPECT_EQ(ten->header("location"), "/chain?n=0");
  EXPECT_EQ(ten->url(), "https://cdn.modrinth.com/chain?n=1");
  // The log runs on through the test: ten requests from the first chain and ten from this one,
  // n=10 down to n=1.
  EXPECT_EQ(fake.requests().size(), 20u);
}

TEST_F(HttpClientTest, ThePolicyIsAskedBeforeEveryHopWithTheAbsoluteNextAddress) {
  std::vector<std::pair<std::string, size_t>> asked;
  auto c = client();
  c.redirect_policy([&](std::string_view next, std::span<const std::string> visited) {
    // The address is copied because the view is only lent for the call. The visited list already
    // holds the first address at the first hop, so its size goes 1, then 2.
    asked.emplace_back(std::string(next), visited.size());
    return http::RedirectDecision{http::Redirect::Follow, {}};
  });
  auto response = c.get("https://cdn.modrinth.com/chain?n=2");
  ASSERT_TRUE(response);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(std::string("https://cdn.modrinth.com/chain?n=1"), size_t{1}));
  EXPECT_EQ(asked[1], std::make_pair(std::string("https://cdn.modrinth.com/chain?n=0"), size_t{2}));
}

TEST_F(HttpClientTest, HttpsToPlainHttpIsRefusedWithThePolicysText) {
  fake.route("/to-plain", [](Exchange& ex) { ex.redirect(301, "http://cdn.modrinth.com/ok"); });
  auto response = client().get("https://cdn.modrinth.com/to-plain");
  ASSERT_FALSE(response);
  // The policy's bare text is in reason and comes back from why(), while message wraps it in a
  // longer sentence.
  EXPECT_EQ(response.error().reason, kOutside);
  EXPECT_EQ(response.error().why(), kOutside);
  EXPECT_NE(response.error().message.find(std::string(kOutside)), std::string::npos);
  for (const auto& seen : fake.requests()) EXPECT_TRUE(seen.tls) << "nothing went over plain HTTP";
}

// The default policy looks at the scheme and not at the host, so a hop to another name passes as
// long as it stays on HTTPS.
TEST_F(HttpClientTest, RedirectsMayLeaveTheDistributorsOnHttps) {
  fake.route("/away", [](Exchange& ex) { ex.redirect(307, "https://elsewhere.example/ok"); });
  auto response = client().get("https://github.com/away");
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status(), 200);
  // The Host header tells which name the last request was meant for, since the fake answers for
  // all of them.
  EXPECT_EQ(fake.requests().back().headers.at("host"), "elsewhere.example");
}

TEST_F(HttpClientTest, PanelPolicyFollowsPlainHttpToLoopbackWithoutTheKey) {
  fake.route("/panel-api", [&](Exchange& ex) { ex.redirect(302, fake.plain_url("/ok")); });
  fake.route("/same-place", [](Exchange& ex) { ex.redirect(302, "/ok"); });
  auto panel = client();
  panel.redirect_policy(http::panel_redirect_guard);
  // Two of the headers are credentials. Accept is there as a control: it must survive the hop that
  // drops the others.
  auto with_key = [](std::string url) {
    http::Request request;
    request.url = std::move(url);
    request.headers = {{"Authorization", "Bearer panel-key"}, {"Cookie", "session=1"}, {"Accept", "x/y"}};
    return request;
  };

  auto across = panel.send(with_key("https://panel.elsewhere.example/panel-api"));
  ASSERT_TRUE(across) << across.error().message;
  EXPECT_EQ(across->status(), 200);
  // The hop changed scheme and host, so it counts as another origin and both credentials have to
  // go before the request is sent on.
  auto landed = fake.requests().back();
  EXPECT_FALSE(landed.tls);
  EXPECT_FALSE(landed.headers.contains("authorization"));
  EXPECT_FALSE(landed.headers.contains("cookie"));
  EXPECT_EQ(landed.headers.at("accept"), "x/y");

  // Within one origin the credentials stay.
  auto within = panel.send(with_key("https://panel.elsewhere.example/same-place"));
  ASSERT_TRUE(within);
  EXPECT_EQ(fake.requests().back().headers.at("authorization"), "Bearer panel-key");

  // The same plain-HTTP hop is refused by the outside-service policy.
  auto outside = client().send(with_key("https://panel.elsewhere.example/panel-api"));
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().reason, kOutside);
}

TEST_F(HttpClientTest, PanelPolicyRefusesPlainHttpOutsideTheLocalNetwork) {
  fake.route("/out", [](Exchange& ex) { ex.redirect(302, "http://panel.example.com/api"); });
  auto panel = client();
  panel.redirect_policy(http::panel_redirect_guard);
  auto response = panel.get("https://elsewhere.example/out");
  ASSERT_FALSE(response);
  // Plain HTTP is open to the panel policy for local addresses only; an outside host gets a
  // refusal worded differently from kOutside.
  EXPECT_EQ(response.error().reason, "HTTPS가 아닌 바깥 주소로 넘어가려 해서 멈췄어요.");
}

// A 303 asks for the result to be fetched with GET. The body is dropped, and Content-Type with it,
// as it would describe a body that is no longer sent.
TEST_F(HttpClientTest, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  fake.route("/submit", [](Exchange& ex) { ex.redirect(303, "/ok"); });
  http::Request post{"POST", "https://elsewhere.example/submit", {{"Content-Type", "application/json"}}, "{}"};
  auto response = client().send(post);
  ASSERT_TRUE(response);
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_FALSE(requests[1].headers.contains("content-type"));
}

TEST_F(HttpClientTest, SendsTheProductsUserAgent) {
  auto response = client().get("https://api.modrinth.com/echo-agent");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->text().value(), "Ostrivelkane/0.1.0 (local Windows desktop app)");
  // The override is the same text without the version number, and it replaces the default instead
  // of being added to it.
  auto plain = client();
  plain.user_agent(std::string(http::kPlainUserAgent));
  EXPECT_EQ(plain.get("https://github.com/echo-agent")->text().value(), "Ostrivelkane (local Windows desktop app)");
}

TEST_F(HttpClientTest, ErrorStatusNamesTheStatusAndTheAddress) {
  auto response = client().get("https://cdn.modrinth.com/missing");
  // An error status still counts as a successful get(). Only error_for_status() turns the 404 into
  // an error, so callers have to ask for it.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status(), 404);
  auto status = response->error_for_status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "HTTP status client error (404 Not Found) for url (https://cdn.modrinth.com/missing)");
  EXPECT_EQ(status.error().status, 404);
}

TEST_F(HttpClientTest, AChunkedBodyHasNoAnnouncedLength) {
  fake.route("/chunked", [](Exchange& ex) {
    ex.begin_chunked(200);
    ex.chunk("first ");
    // The pause lets the chunks arrive apart, so text() has to go on reading after the first
    // piece.
    ex.sleep(50ms);
    ex.chunk("second");
    ex.end_chunked();
  });
  auto response = client().get("https://cdn.modrinth.com/chunked");
  ASSERT_TRUE(response);
  // nullopt means the length is unknown, which is different from 0; progress displays and size
  // limits cannot count on a number here.
  EXPECT_EQ(response->content_length(), std::nullopt);
  EXPECT_EQ(response->text().value(), "first second");

  auto sized = client().get("https://cdn.modrinth.com/ok");
  EXPECT_EQ(sized->content_length(), 2u);
}

TEST_F(HttpClientTest, ReadsHandOverAtMostWhatWasAskedFor) {
  std::string big(300'000, 'x');
  // The letters repeat every 26 bytes. A piece of 1000 bytes is not a multiple of that, so losing
  // or doubling one shifts the pattern and the final comparison fails.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  fake.route("/big", [&](Exchange& ex) { ex.respond(200, big); });
  auto response = client().get("https://cdn.modrinth.com/big");
  ASSERT_TRUE(response);
  std::string got;
  char piece[1000];
  for (;;) {
    auto n = response->read(piece);
    ASSERT_TRUE(n);
    ASSERT_LE(*n, sizeof piece);
    // A read of 0 bytes marks the end of the body. Shorter reads before it are normal, so a loop
    // must not stop at them.
    if (*n == 0) break;
    got.append(piece, *n);
  }
  EXPECT_EQ(got, big);
}

TEST_F(HttpClientTest, ItsConnectionsAreCloseOnExecFromTheStart) {
  std::string body(200'000, 'b');
  fake.route("/held", [&](Exchange& ex) { ex.respond(200, body); });
  // The response stays alive with its body unread, which keeps the connection open while its
  // descriptor flags are looked at.
  auto response = client().get("https://cdn.modrinth.com/held");
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_TRUE(test::connections_close_on_exec(fake.tls_port())) << "a program started now would hold the connection";
}

TEST_F(HttpClientTest, TheLimitIsPerWaitNotForTheWholeTransfer) {
  // 12 bytes a quarter second apart: three seconds in all, never a long wait.
  fake.route("/trickle", [](Exchange& ex) {
    // The answer is sent by hand, since respond() would give no control over the time between
    // bytes. A false from send() or sleep() ends the handler.
    if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n")) return;
    for (int i = 0; i < 12; ++i)
      if (!ex.sleep(250ms) || !ex.send("x")) return;
  });
  auto c = http::http_client_with_timeout(1).value();
  auto started = std::chrono::steady_clock::now();
  auto response = c.get("https://cdn.modrinth.com/trickle");
  ASSERT_TRUE(response) << response.error().message;
  auto body = response->text();
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(*body, std::string(12, 'x'));
  // More than two seconds have passed under a limit of one, so the limit must have started anew
  // with each wait. The full run takes about three; the difference is margin.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(HttpClientTest, AStalledBodyOrAnswerFailsAfterTheLimit) {
  fake.route("/stall-body", [](Exchange& ex) {
    // Ten bytes are announced and three sent, so the client goes on waiting for the other seven.
    if (ex.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")) ex.sleep(10s);
  });
  fake.route("/stall-answer", [](Exchange& ex) {
    if (ex.sleep(10s)) ex.respond(200, "late");
  });
  auto c = http::http_client_with_timeout(1).value();

  auto started = std::chrono::steady_clock::now();
  auto response = c.get("https://cdn.modrinth.com/stall-body");
  // The headers came in time, so get() succeeds and the timeout shows up only when the body is
  // read. In the second case nothing arrives, and get() itself fails.
  ASSERT_TRUE(response);
  auto body = response->text();
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message, "error reading response body: operation timed out");

  auto answer = c.get("https://cdn.modrinth.com/stall-answer");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message,
            "error sending request for url (https://cdn.modrinth.com/stall-answer): operation timed out");
  // Two waits of one second each make about two seconds; waiting for either handler to finish
  // would take ten.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, AConnectionThatCannotBeMadeFailsToSend) {
  // The address is taken while the server is still up, so that after the stop it names a port
  // where nothing listens.
  std::string url = fake.plain_url("/ok");
  fake.stop();
  auto response = client().get(url);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().message.starts_with("error sending request for url (" + url + "): "))
      << response.error().message;
  // reason is kept for refusals by a policy; a failure of the connection leaves it empty.
  EXPECT_TRUE(response.error().reason.empty());
}

}  // namespace
}  // namespace ov
