// Registered panels and their keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "json/json.hpp"
#include "panel/panel_store.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

namespace fs = std::filesystem;

// Saves panels and their keys into a temporary home, then checks them both through the store's own
// functions and in the raw files beneath. Keys travel as optionals: an absent one keeps what is
// stored, an empty one removes it, and any other text replaces it. What must be stored depends on
// the host's role. Reading a store whose keys are in the clear also rewrites it sealed, and
// deleting a host reaches into the server list as well.
class PanelStoreTest : public test::TempHomeTest {
 protected:
  static PanelHost host(std::string id, std::string url, PanelRole role = PanelRole::User) {
    return PanelHost{std::move(id), "", std::move(url), role, {}};
  }
  // Looks through the raw bytes of each regular file under the data folder, so a key left in a
  // temporary or backup copy would be found as well as one in the secrets file.
  bool any_file_holds(std::string_view text) {
    for (const auto& entry : fs::recursive_directory_iterator(data_home()))
      if (entry.is_regular_file() && test::read_file(entry.path()).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(PanelStoreTest, SavingStoresTheAddressAndSealsTheKeys) {
  EXPECT_EQ(save_panel_host(host("x", "http://panel.example.com"), "k", std::nullopt).error(),
            "밖에 있는 패널은 https로만 붙어요. API 키가 머리글로 매번 지나가서, 평문이면 인터넷에 그대로 샙니다. "
            "(192.168.… 같은 집 안 주소는 http도 돼요.)");
  // An administrator needs the Application key; the account key given here does not make up for
  // it.
  EXPECT_EQ(save_panel_host(host("x", "https://p.example.com", PanelRole::Admin), "k", std::nullopt).error(),
            "관리자는 Application API 키가 있어야 해요.");
  EXPECT_EQ(save_panel_host(host("x", "https://p.example.com"), std::nullopt, std::nullopt).error(),
            "사용자는 계정 API 키가 있어야 해요.");

  auto saved = save_panel_host(host("p1", "127.0.0.1:8123"), "acct-KEY-5521", std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  auto views = list_panel_hosts();
  ASSERT_TRUE(views) << views.error();
  ASSERT_EQ(views->size(), 1u);
  // Compared as text, so the member order counts too. The host was saved without a name and shows
  // its address without the scheme; of the keys, only their presence is told.
  EXPECT_EQ(json::to_compact((*views)[0]),
            R"({"id":"p1","name":"127.0.0.1:8123","url":"http://127.0.0.1:8123","role":"user","hidden":[],)"
            R"("hasKey":true,"hasAppKey":false})");
  EXPECT_FALSE(any_file_holds("acct-KEY-5521"));
  struct stat info {};
  ASSERT_EQ(::stat((app_dir() / "panel-secrets.json").c_str(), &info), 0);
  // The mask keeps the permission bits alone: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto api = panel_api_for_host("p1");
  ASSERT_TRUE(api) << api.error();
  EXPECT_EQ(api->account_key, "acct-KEY-5521");
  EXPECT_EQ(api->base_url, "http://127.0.0.1:8123");
  EXPECT_EQ(panel_api_for_host("nope").error(), "등록된 패널을 찾을 수 없어요.");
}

TEST_F(PanelStoreTest, AStoreLeftInTheClearIsReadAndSealedAtOnce) {
  fs::create_directories(app_dir());
  // This stored host has no role and is read as a user, so the bare key in the secrets file is its
  // account key.
  test::write_file(app_dir() / "panel-hosts.json",
                   R"([{"id":"p1","name":"n","url":"https://p.example.com","hidden":["s9"]}])");
  test::write_file(app_dir() / "panel-secrets.json", R"({"p1":"plain-secret-88"})");
  auto api = panel_api_for_host("p1");
  ASSERT_TRUE(api) << api.error();
  EXPECT_EQ(api->account_key, "plain-secret-88");
  EXPECT_FALSE(api->admin);
  // Nothing was saved in between: looking the host up was enough to replace the clear text.
  EXPECT_FALSE(any_file_holds("plain-secret-88"));
}

TEST_F(PanelStoreTest, EditsKeepStoredKeysAndTheHiddenList) {
  ASSERT_TRUE(save_panel_host(host("p1", "https://p.example.com", PanelRole::Admin), "acct", "app-1"));
  ASSERT_TRUE(hide_panel_server("p1", "s1"));
  // Hiding the same server twice succeeds and leaves one entry, which the comparison with a single
  // "s1" proves.
  ASSERT_TRUE(hide_panel_server("p1", "s1"));
  // an absent key keeps the stored one; the screen's hidden list is dropped
  PanelHost edited = host("p1", "https://p.example.com", PanelRole::Admin);
  edited.name = "Renamed";
  edited.hidden = {"other"};
  ASSERT_TRUE(save_panel_host(edited, std::nullopt, std::nullopt));
  auto stored = find_panel_host("p1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->hidden, std::vector<std::string>{"s1"});
  EXPECT_EQ(stored->name, "Renamed");
  EXPECT_EQ(stored_panel_keys("p1").value(), (std::pair<std::optional<std::string>, std::optional<std::string>>{"acct", "app-1"}));
  // an empty key removes it; turning the host into a user drops the Application key
  ASSERT_TRUE(save_panel_host(edited, "", std::nullopt));
  EXPECT_FALSE(stored_panel_keys("p1")->first);
  // The host() helper defaults to the user role. The absent Application key would normally be
  // kept, but the change of role drops it.
  ASSERT_TRUE(save_panel_host(host("p1", "https://p.example.com"), "acct-2", std::nullopt));
  EXPECT_EQ(stored_panel_keys("p1").value(),
            (std::pair<std::optional<std::string>, std::optional<std::string>>{"acct-2", std::nullopt}));
  ASSERT_TRUE(unhide_panel_server("p1", "s1"));
  EXPECT_TRUE(find_panel_host("p1")->hidden.empty());
}

TEST_F(PanelStoreTest, DeletingAHostTakesItsServersOffTheList) {
  App app;
  ASSERT_TRUE(save_panel_host(host("p1", "https://p.example.com"), "acct", std::nullopt));
  ServerInstance a, b, c;
  // Servers belong to a host by panelHost; b has none and is the one that stays.
  a.id = "a", a.panelHost = "p1", a.path = "panel:a";
  b.id = "b", b.path = "/srv/b";
  c.id = "c", c.panelHost = "p1", c.path = "panel:c";
  ASSERT_TRUE(test::add_instances({a, b, c}));
  auto removed = delete_panel_host(app, "p1");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(test::stored_instances().size(), 1u);
  EXPECT_TRUE(list_panel_hosts()->empty());
  EXPECT_FALSE(stored_panel_keys("p1")->first);
  // Deleting a host that is already gone is no error and removes nothing.
  EXPECT_EQ(*delete_panel_host(app, "p1"), 0u);
}

}  // namespace
}  // namespace ov::panel
