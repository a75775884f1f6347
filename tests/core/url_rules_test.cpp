// The download address rule, the local-network host test and the two
// redirect policies, as pure functions.
#include "core/url_rules.hpp"

#include <gtest/gtest.h>

#include "core/http_client.hpp"

namespace ov {
namespace {

TEST(DownloadUrl, RuleTable) {
  const std::string https = "HTTPS가 아닌 곳에서는 파일을 받지 않아요: ";
  const std::string unknown = "아는 배포처가 아니라 파일을 받지 않아요: ";
  struct Case {
    std::string url;
    std::string error;  // empty: allowed
  } cases[] = {
      {"https://modrinth.com/mod/x", ""},
      {"https://cdn.modrinth.com/data/AANobbMI/versions/1/sodium.jar", ""},
      {"https://CDN.Modrinth.COM/data/x.jar", ""},
      {"https://objects.githubusercontent.com/release.jar", ""},
      {"https://cdn.modrinth.com:8443/x.jar", ""},  // the port is not examined
      {"http://cdn.modrinth.com/x.jar", https + "http://cdn.modrinth.com/x.jar"},
      {"ftp://cdn.modrinth.com/x.jar", https + "ftp://cdn.modrinth.com/x.jar"},
      {"https://evilmodrinth.com/x.jar", unknown + "evilmodrinth.com"},
      {"https://modrinth.com.evil.net/x.jar", unknown + "modrinth.com.evil.net"},
      {"https://cdn.modrinth.com.evil.net/x.jar", unknown + "cdn.modrinth.com.evil.net"},
      {"https://github.com.evil.net/x", unknown + "github.com.evil.net"},
      {"https://CDN.Evil.NET/x.jar", unknown + "cdn.evil.net"},
      {"https://modrinth.com@evil.net/x.jar", unknown + "evil.net"},  // user info is not the host
      {"https://127.0.0.1/x.jar", unknown + "127.0.0.1"},
      {"https://[::1]/x.jar", unknown + "[::1]"},
      {"https://0x7f.1/x.jar", unknown + "127.0.0.1"},
      {"https://", unknown},
      {"not a url", "다운로드 주소가 형식이 맞지 않아요: not a url"},
      {"https://cdn.modrinth.com:99999/x", "다운로드 주소가 형식이 맞지 않아요: https://cdn.modrinth.com:99999/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = check_download_url(c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(DownloadUrl, EveryDistributorAndOneLabelBelowItPass) {
  ASSERT_EQ(kDistributorDomains.size(), 13u);
  for (std::string_view domain : kDistributorDomains) {
    SCOPED_TRACE(std::string(domain));
    EXPECT_TRUE(check_download_url("https://" + std::string(domain) + "/f.jar"));
    EXPECT_TRUE(check_download_url("https://dl." + std::string(domain) + "/f.jar"));
    EXPECT_FALSE(check_download_url("https://x" + std::string(domain) + "/f.jar"));
  }
}

TEST(LocalNetworkHost, Table) {
  struct Case {
    const char* host;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},     {"10.1.2.3", true},          {"172.16.0.1", true},
      {"172.31.255.255", true}, {"172.32.0.1", false},      {"192.168.0.10", true},
      {"169.254.1.1", true},   {"8.8.8.8", false},          {"[::1]", true},
      {"::1", true},           {"[fd12::1]", true},         {"[fe80::1]", true},
      {"[2001:db8::1]", false}, {"localhost", true},        {"LOCALHOST", true},
      {"panel.localhost", true}, {"nas.local", true},       {"box.lan", true},
      {"router.home.arpa", true}, {"example.com", false},   {"localhost.example.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_local_network_host(c.host), c.local) << c.host;
}

TEST(RedirectPolicies, Table) {
  using http::Redirect;
  const std::string outside = "HTTPS가 아닌 곳으로 넘어가려 해서 멈췄어요.";
  const std::string panel = "HTTPS가 아닌 바깥 주소로 넘어가려 해서 멈췄어요.";
  std::vector<std::string> nine(9, "https://a.example/"), ten(10, "https://a.example/");
  struct Case {
    const char* name;
    bool panel;
    std::string next;
    const std::vector<std::string>* visited;
    Redirect action;
    std::string reason;
  } cases[] = {
      {"https, 9 visited", false, "https://elsewhere.example/x", &nine, Redirect::Follow, ""},
      {"https, 10 visited", false, "https://elsewhere.example/x", &ten, Redirect::Stop, ""},
      {"plain http", false, "http://cdn.modrinth.com/x", &nine, Redirect::Refuse, outside},
      {"plain http to loopback", false, "http://127.0.0.1/x", &nine, Redirect::Refuse, outside},
      {"panel: https", true, "https://elsewhere.example/x", &nine, Redirect::Follow, ""},
      {"panel: http to loopback", true, "http://127.0.0.1:8080/x", &nine, Redirect::Follow, ""},
      {"panel: http to the home network", true, "http://192.168.1.20/api", &nine, Redirect::Follow, ""},
      {"panel: http, 10 visited", true, "http://127.0.0.1/x", &ten, Redirect::Stop, ""},
      {"panel: http outside", true, "http://panel.example.com/x", &nine, Redirect::Refuse, panel},
      {"panel: ftp to loopback", true, "ftp://127.0.0.1/x", &nine, Redirect::Refuse, panel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decision = c.panel ? http::panel_redirect_guard(c.next, *c.visited)
                            : http::redirect_guard(c.next, *c.visited);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.reason, c.reason);
  }
}

}  // namespace
}  // namespace ov
