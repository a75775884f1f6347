// The browsers known to have signed in as an account, on a clock the test
// moves, and the cookie that carries their token.
#include "web/known_devices.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/random_token.hpp"

namespace ov::web {
namespace {

using namespace std::chrono_literals;
using Clock = KnownDevices::Clock;

class KnownDevicesTest : public ::testing::Test {
 protected:
  Clock::time_point now = Clock::now();
  KnownDevices devices{[this] { return now; }};
};

TEST_F(KnownDevicesTest, ATokenVouchesForItsOwnNameOnlyAndAForgedOneForNoOne) {
  std::string token = devices.issue("root");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  EXPECT_NE(devices.issue("root"), token);
  EXPECT_FALSE(devices.vouches("mia", token)) << "another name";
  EXPECT_FALSE(devices.vouches("Root", token)) << "names keep their letter case";
  EXPECT_FALSE(devices.vouches("root", random_token(16))) << "a token never issued";
  EXPECT_FALSE(devices.vouches("root", ""));
  std::string upper = token;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& forged : {upper, token + "0", token.substr(1), std::string(32, 'g')})
    EXPECT_FALSE(devices.vouches("root", forged)) << forged;
  EXPECT_TRUE(devices.vouches("root", token));
}

TEST_F(KnownDevicesTest, ATokenLastsThirtyDays) {
  std::string token = devices.issue("root");
  now += kDeviceLife - 1s;
  std::string later = devices.issue("root");
  EXPECT_TRUE(devices.vouches("root", token));
  now += 1s;
  EXPECT_FALSE(devices.vouches("root", token));
  EXPECT_TRUE(devices.vouches("root", later));
  EXPECT_EQ(devices.size(), 1u) << "the expired one is gone";
}

// However often it comes back, the token names one device, whose own
// failures count under it; the next success replaces it.
TEST_F(KnownDevicesTest, ATokenNamesItsDeviceAtEverySignInUntilTheNextSuccessReplacesIt) {
  std::string token = devices.issue("root");
  const auto device = devices.device_of("root", {token});
  ASSERT_TRUE(device);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(devices.device_of("root", {token}), device) << i;
  EXPECT_NE(devices.device_of("root", {devices.issue("root")}), device) << "another browser of the account";
  std::string next = devices.issue("root", {token});
  EXPECT_FALSE(devices.vouches("root", token)) << "the browser's cookie now holds the new one";
  EXPECT_TRUE(devices.vouches("root", next));
  EXPECT_EQ(devices.size(), 2u);
  std::string other = devices.issue("mia", {next});
  EXPECT_FALSE(devices.vouches("root", next)) << "one cookie: the account signed in last has it";
  EXPECT_TRUE(devices.vouches("mia", other));
  devices.issue("mia", {"forged"});
  EXPECT_EQ(devices.size(), 3u);
}

TEST(KnownDevicesBound, EachAccountKeepsAFewAndAllTogetherAFixedNumberTheOldestGivingWay) {
  auto now = Clock::now();
  KnownDevices devices([&] { return now; }, 2, 3);
  std::string a = devices.issue("root"), b = devices.issue("root"), c = devices.issue("root");
  EXPECT_FALSE(devices.vouches("root", a)) << "the account's oldest";
  std::string x = devices.issue("mia");
  EXPECT_EQ(devices.size(), 3u);
  std::string y = devices.issue("mia");
  EXPECT_EQ(devices.size(), 3u);
  EXPECT_FALSE(devices.vouches("root", b)) << "the oldest of all";
  for (auto [name, token] : {std::pair{"root", c}, {"mia", x}, {"mia", y}}) EXPECT_TRUE(devices.vouches(name, token));
  // fresh names, each of a single sign-in, never grow it
  for (int i = 0; i < 100; ++i) devices.issue("name " + std::to_string(i));
  EXPECT_EQ(devices.size(), 3u);
}

TEST_F(KnownDevicesTest, ForgettingAnAccountForgetsEveryBrowserOfItAndNoOther) {
  std::string phone = devices.issue("root"), laptop = devices.issue("root"), mine = devices.issue("mia");
  devices.forget("root");
  EXPECT_FALSE(devices.vouches("root", phone));
  EXPECT_FALSE(devices.vouches("root", laptop));
  EXPECT_TRUE(devices.vouches("mia", mine));
  EXPECT_EQ(devices.size(), 1u);
}

TEST(DeviceCookie, EveryTokenIsReadFromTheCookieHeadersOnlyInTheFormGiven) {
  const std::string token = random_token(16), planted = random_token(16);
  using Tokens = std::vector<std::string>;
  struct Case {
    std::vector<std::string> headers;
    Tokens found;
  } cases[] = {
      {{"qd-device=" + token}, {token}},
      {{"theme=dark; qd-device=" + token + "; lang=ko"}, {token}},
      {{"qd-device = " + token + " "}, {token}},
      {{"qd-device=short; qd-device=" + token}, {token}},
      // a cookie another page of this host name set comes first: both are read
      {{"qd-device=" + planted + "; qd-device=" + token}, {planted, token}},
      {{"qd-device=" + planted, "lang=ko; qd-device=" + token}, {planted, token}},
      {{"qd-device=" + token + "; qd-device=" + token, "qd-device=" + token}, {token}},
      {{"qd-device=" + token + "0"}, {}},
      {{"qd-device=\"" + token + "\""}, {}},
      {{"xqd-device=" + token}, {}},
      {{"QD-DEVICE=" + token}, {}},
      {{"qd-device"}, {}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    Tokens found;
    for (const std::string& header : c.headers) add_device_tokens(header, found);
    EXPECT_EQ(found, c.found) << c.headers.front();
  }
}

// As many as a page elsewhere on the host name can plant where a sign-in
// reads them (host-only and domain cookies, at / and at /login) stand
// before, around or after the browser's own, and it is read; a head full of
// made-up ones is read no further than a few.
TEST(DeviceCookie, TheFewAPageCanPlantNeverHideTheBrowsersOwnAndAThousandCostNoMore) {
  const std::string own = random_token(16);
  auto cookies = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "qd-device=" + random_token(16) + "; ";
    return text;
  };
  for (const std::string& header : {cookies(6) + "qd-device=" + own, cookies(3) + "qd-device=" + own + "; " + cookies(3),
                                    "qd-device=" + own + "; " + cookies(6)}) {
    std::vector<std::string> found;
    add_device_tokens(header, found);
    EXPECT_EQ(found.size(), 7u);
    EXPECT_NE(std::find(found.begin(), found.end(), own), found.end()) << header;
  }
  std::vector<std::string> found;
  for (int line = 0; line < 2; ++line) add_device_tokens(cookies(500), found);
  EXPECT_EQ(found.size(), kDeviceTokensRead);
}

TEST_F(KnownDevicesTest, ATokenPlantedBeforeTheBrowsersOwnLeavesItsOwnVouching) {
  std::string own = devices.issue("root"), other = devices.issue("mia");
  EXPECT_TRUE(devices.device_of("root", {random_token(16), other, own}));
  EXPECT_TRUE(devices.device_of("mia", {own, other})) << "the other account's own token";
  // a sign-in replaces every known token the browser brought
  std::string next = devices.issue("root", {random_token(16), own});
  EXPECT_FALSE(devices.vouches("root", own));
  EXPECT_TRUE(devices.device_of("root", {own, next}));
}

TEST(DeviceCookie, TheCookieIsForThisSiteAloneOutOfReachOfScriptsAndSecureThroughTheTunnel) {
  EXPECT_EQ(device_cookie_line("abc", false),
            "Set-Cookie: qd-device=abc; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict\r\n");
  EXPECT_EQ(device_cookie_line("abc", true),
            "Set-Cookie: qd-device=abc; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict; Secure\r\n");
}

}  // namespace
}  // namespace ov::web
