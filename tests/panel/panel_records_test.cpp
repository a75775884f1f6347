// Server, egg and marketplace rows, and the creation body.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_records.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

// Feeds hand-written panel answers to the parsers and compares the records that come out, with
// most of the weight on null, missing and wrongly typed members. The creation body is checked in
// the other direction, from a record to its exact JSON text. The marketplace test goes through the
// fake panel instead: it fixes the answer of one route, calls the list, add and remove functions,
// and then reads the requests back from the fake's log.
json::Value parse(std::string_view text) { return json::Value::parse(text); }

TEST(PanelRecords, ServerRowsTakeTheirDefaults) {
  // No allocation is marked as default here, so the port is that of the first one, 25565. The null
  // name becomes a fixed text, and the missing address stays empty.
  auto client = parse_panel_server(parse(R"({"attributes":{"identifier":"d3","name":null,"node":"N1",
      "limits":{"memory":2048},"is_suspended":true,"server_owner":true,
      "relationships":{"allocations":{"data":[{"attributes":{"port":25565,"is_default":false}},
                                               {"attributes":{"port":25566,"is_default":false}}]}}}})"));
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, (PanelServer{"d3", "이름 없는 서버", "N1", "", 2048, 25565, true, true}));
  // Without a text identifier, or without the "attributes" wrapper, there is no row at all.
  EXPECT_FALSE(parse_panel_server(parse(R"({"attributes":{"identifier":5}})")));
  EXPECT_FALSE(parse_panel_server(parse(R"({"identifier":"x"})")));

  // The application form has no wrapper. Its "allocation":9 picks the entry with id 9, so the port
  // is 2 and not the first entry's 1. A memory limit of -1 is stored as 0, the number 3 becomes
  // the node name "3", and a null name stays empty.
  auto app = parse_panel_app_server(parse(R"({"identifier":"e4","name":null,"node":3,"allocation":9,
      "limits":{"memory":-1},"suspended":false,
      "relationships":{"allocations":{"data":[{"attributes":{"id":8,"port":1}},{"attributes":{"id":9,"port":2}}]}}})"));
  ASSERT_TRUE(app);
  EXPECT_EQ(*app, (PanelServer{"e4", "", "3", "", 0, 2, false, false}));
}

TEST(PanelRecords, EggsAndTheCreationBody) {
  PanelEgg egg = parse_panel_eggs("Minecraft", parse(R"({"id":4,"name":"Paper","startup":"java -jar",
      "docker_images":{"Java 21":"ghcr.io/j:21","Java 17":"ghcr.io/j:17","bad":1},
      "relationships":{"variables":{"data":[{"attributes":{"name":"Port","env_variable":"PORT","default_value":25565}},
                                            {"nope":1},{"attributes":{"name":"Jar","default_value":null}}]}}})"));
  // Images come out ordered by label, Java 17 before Java 21, although the answer lists them the
  // other way. The "bad" entry is left out because its value is not text.
  EXPECT_EQ(egg.images, (std::vector<PanelImage>{{"Java 17", "ghcr.io/j:17"}, {"Java 21", "ghcr.io/j:21"}}));
  // Three entries go in and two come out: the one without "attributes" is skipped. Defaults become
  // text, so 25565 turns into "25565" and null into an empty string.
  ASSERT_EQ(egg.variables.size(), 2u);
  EXPECT_EQ(egg.variables[0].defaultValue, "25565");
  EXPECT_EQ(egg.variables[1].defaultValue, "");
  EXPECT_EQ(egg.nest, "Minecraft");
  // With an empty image map the single "docker_image" is used, as both label and value.
  PanelEgg single = parse_panel_eggs("n", parse(R"({"docker_images":{},"docker_image":"img:1"})"));
  EXPECT_EQ(single.images, (std::vector<PanelImage>{{"img:1", "img:1"}}));

  // The name is trimmed, but the image and startup keep their spaces. The variables given as B, A
  // leave as A, B. The limit of 3 backups and the io weight of 500 are not among the values given
  // here.
  PanelNewServer server{"  Survival ", 7, 4, " img ", " java ", {{"B", "2"}, {"A", "1"}}, 4096, 10240, 0, 12};
  EXPECT_EQ(create_panel_server(server).dump(),
            R"({"allocation":{"default":12},"docker_image":" img ","egg":4,"environment":{"A":"1","B":"2"},)"
            R"("feature_limits":{"allocations":1,"backups":3,"databases":0},)"
            R"("limits":{"cpu":0,"disk":10240,"io":500,"memory":4096,"swap":0},"name":"Survival",)"
            R"("start_on_completion":false,"startup":" java ","user":7})");
}

class MarketplaceTest : public test::TempHomeTest {
 protected:
  test::FakePanel fake;
  const std::string route = "/api/client/servers/abc123/marketplace/installed";
  // Fixes the answer for the route under any method, so one call serves listing, adding and
  // removing; the status stays 200 and only the body varies.
  void answer(std::string body) { fake.configure({{"forced", {{route, {{"status", 200}, {"body", body}}}}}}); }
};

TEST_F(MarketplaceTest, RecordsAreListedAddedAndRemoved) {
  Api api = fake.api();
  answer(R"({"installs":[{"type":"mod","source":"modrinth","project_id":"P","filename":"a.jar"},{"filename":null}]})");
  auto rows = marketplace_installed(api, "abc123");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].filename, "a.jar");
  EXPECT_EQ(rows[1].project_id, "");
  EXPECT_FALSE(rows[1].filename);
  // One row with a project_id that is not text empties the whole list, the good row beside it
  // included. A wrong container, a missing one and text that is not JSON give an empty list too.
  for (std::string body : {R"({"installs":[{"project_id":"P"},{"project_id":5}]})", R"({"installs":{}})", "{}", "nope"}) {
    answer(body);
    EXPECT_TRUE(marketplace_installed(api, "abc123").empty()) << body;
  }
  // Adding and removing succeed on a 200 with an empty body.
  answer("");
  MarketInstall install{"mod", "modrinth", "P", std::nullopt, "v1", "1.0", "a.jar"};
  ASSERT_TRUE(send_market_install(api, "abc123", install));
  ASSERT_TRUE(remove_market_install(api, "abc123", install));
  auto seen = fake.requests_to(route);
  // One listing, four malformed ones, one addition and one removal make seven, so the last two sit
  // at indexes 5 and 6.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[5]["method"], "POST");
  EXPECT_EQ(nlohmann::json::parse(seen[5]["body"].get<std::string>()),
            nlohmann::json::parse(R"({"type":"mod","source":"modrinth","project_id":"P","project_title":null,)"
                                  R"("version_id":"v1","version_name":"1.0","filename":"a.jar"})"));
  EXPECT_EQ(seen[6]["method"], "DELETE");
  // Removal sends just the three members that identify the record; title, version and file name
  // stay out.
  EXPECT_EQ(seen[6]["body"], R"({"project_id":"P","source":"modrinth","type":"mod"})");
  EXPECT_EQ(send_market_install(fake.api(std::nullopt), "abc123", install).error(),
            "계정 API 키가 없어요. 켜기·정지·콘솔은 계정 키로만 돼요 — 패널 등록에서 계정 키도 넣어주세요.");
}

}  // namespace
}  // namespace ov::panel
