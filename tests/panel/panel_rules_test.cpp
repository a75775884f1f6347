// Panel addresses and paths.
#include <gtest/gtest.h>

#include "panel/panel_rules.hpp"

namespace ov::panel {
namespace {

// Checks by table how typed panel addresses, server file paths and raw API paths are normalised or
// refused. The first two kinds return a cleaned value or an error text shown to the user, and both
// sides are compared exactly; the third is a plain yes or no. This text is the refusal expected
// wherever http is asked for a host that does not count as home.
constexpr std::string_view kHttpsOnly =
    "밖에 있는 패널은 https로만 붙어요. API 키가 머리글로 매번 지나가서, 평문이면 인터넷에 그대로 샙니다. "
    "(192.168.… 같은 집 안 주소는 http도 돼요.)";

TEST(PanelRules, AddressesAreNormalisedAndPlainHttpStaysAtHome) {
  struct Case {
    std::string typed, expected;
  } cases[] = {
      {"  https://panel.example.com///  ", "https://panel.example.com"},
      {"192.168.0.10", "http://192.168.0.10"},
      {"10.1.2.3:8080/base", "http://10.1.2.3:8080/base"},
      {"172.16.5.5", "http://172.16.5.5"},
      {"127.0.0.1:9443", "http://127.0.0.1:9443"},
      {"localhost", "http://localhost"},
      {"box.local", "http://box.local"},
      {"nas.lan", "http://nas.lan"},
      {"pi.home.arpa", "http://pi.home.arpa"},
      {"[fd00::5]:80", "http://[fd00::5]:80"},
      {"172.32.0.1", "https://172.32.0.1"},
      {"panel.example.com", "https://panel.example.com"},
      {"http://192.168.1.2", "http://192.168.1.2"},
      {"https://10.0.0.1", "https://10.0.0.1"},
  };
  for (const Case& c : cases) {
    auto normal = normalize_panel_url(c.typed);
    ASSERT_TRUE(normal) << c.typed << ": " << normal.error();
    EXPECT_EQ(*normal, c.expected) << c.typed;
  }
  EXPECT_EQ(normalize_panel_url("http://panel.example.com").error(), kHttpsOnly);
  EXPECT_EQ(normalize_panel_url("http://[::ffff:10.0.0.1]").error(), kHttpsOnly);
  // Nothing is left after trimming spaces and slashes, so this counts as no address.
  EXPECT_EQ(normalize_panel_url("  / ").error(), "패널 주소를 입력해주세요.");
  EXPECT_EQ(normalize_panel_url("http://exa mple.com").error(), "패널 주소가 형식이 맞지 않아요: http://exa mple.com");
}

TEST(PanelRules, ServerPathsTakeThePanelForm) {
  // Results start with one slash and end without one; backslashes become slashes, and blank input
  // means the root.
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"", "/"}, {"   ", "/"}, {"///", "/"}, {" \\world\\region\\ ", "/world/region"}, {"plugins/a.jar", "/plugins/a.jar"},
  };
  for (const Case& c : cases) {
    auto normal = normalize_panel_path(c.path);
    ASSERT_TRUE(normal) << c.path << ": " << normal.error();
    EXPECT_EQ(*normal, c.expected);
  }
  EXPECT_EQ(normalize_panel_path("../secret").error(), "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  // CON is a reserved device name on Windows, and an extension does not change that.
  EXPECT_EQ(normalize_panel_path("world/CON.txt").error(), "파일 경로가 형식이 맞지 않아요.");

  // The path is split into folder and last name; an item at the top gets "/" as its folder. The
  // root has no last name and is refused.
  auto top = normalize_panel_item_path("server.properties");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::pair<std::string, std::string>{"/", "server.properties"}));
  auto inner = normalize_panel_item_path("world/level.dat");
  ASSERT_TRUE(inner);
  EXPECT_EQ(*inner, (std::pair<std::string, std::string>{"/world", "level.dat"}));
  EXPECT_EQ(normalize_panel_item_path("/").error(), "서버 폴더 자체는 다룰 수 없어요.");
}

TEST(PanelRules, PassThroughPaths) {
  EXPECT_TRUE(check_panel_call_path("/api/client/servers/abc?page=2&x=1"));
  EXPECT_TRUE(check_panel_call_path("/api/application/users"));
  // The bytes C2 85 are U+0085 in UTF-8, a control character beyond ASCII.
  for (std::string_view bad : {"/api/client/../x", "/api/client/a b", "/api/client/a\tb", "/api/client\\x", "/api/",
                               "/api/client/x\xC2\x85", "/api/client/http://x"})
    EXPECT_FALSE(check_panel_call_path(bad)) << bad;
}

}  // namespace
}  // namespace ov::panel
