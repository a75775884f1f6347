// The add-on's live data and server.properties on the three places: the same
// files here, on a real sshd and on the fake panel read alike, and a save
// leaves the same file on every host.
#include <nlohmann/json.hpp>

#include "core/helpers.hpp"
#include "servers/three_places.hpp"

namespace ov {
namespace {

using Where = files::Place;
using Json = nlohmann::json;

class LivePlaces : public test::ThreePlacesTest {};

TEST_F(LivePlaces, LiveStateCommandBookAndPropertiesReadAndSaveAlike) {
  seed({
      {"plugins/Ostrivelkane/live.json",
       "{\"at\":" + std::to_string(unix_time_millis()) +
           ",\"tps\":19.5,\"players\":[{\"name\":\"Steve\",\"x\":1,\"y\":2,\"z\":3}]}"},
      {"plugins/Ostrivelkane/commands.json", R"({"commands":[{"name":"home","description":"go home"}]})"},
      {"plugins/Ostrivelkane/events-2024-01-15.jsonl", "{\"kind\":\"perf\",\"at\":1}\n"},
      {"server.properties", "motd=hello\nmax-players=5\n"},
  });
  Json live = Json::parse(call(Where::Local, "read_live"));
  ASSERT_TRUE(live.is_object()) << live;
  EXPECT_EQ(live["tps"], 19.5);
  std::string book = call(Where::Local, "server_commands");
  std::string rows = call(Where::Local, "read_server_properties");
  ASSERT_FALSE(rows.starts_with("error: ")) << rows;
  Json saved = {{"properties", {{{"key", "motd"}, {"value", "bye"}}, {{"key", "max-players"}, {"value", "7"}}}}};
  for (Where place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(Json::parse(call(place, "read_live")), live);
    EXPECT_EQ(call(place, "server_commands"), book);
    EXPECT_EQ(call(place, "read_server_properties"), rows);
    EXPECT_EQ(call(place, "save_server_properties", saved), "null");
    EXPECT_EQ(test::last_audit(app, id_of(place))->action,
              place == Where::Local  ? "server.properties 저장"
              : place == Where::Ssh ? "server.properties 저장 (SSH)"
                                    : "server.properties 저장 (패널)");
  }
  for (Where place : {Where::Ssh, Where::Panel}) {
    // event logs are read on this computer only
    EXPECT_EQ(call(place, "list_event_days"), "[]");
    // a remote save writes the keys in its own order; the rows are the same
    auto by_key = [](Json rows) {
      std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return a["key"] < b["key"]; });
      return rows;
    };
    EXPECT_EQ(by_key(Json::parse(call(place, "read_server_properties"))),
              by_key(Json::parse(call(Where::Local, "read_server_properties"))));
  }
  std::string written = tree(Where::Local).at("server.properties");
  EXPECT_NE(written.find("motd=bye"), std::string::npos);
  for (Where place : {Where::Ssh, Where::Panel})
    EXPECT_NE(tree(place).at("server.properties").find("max-players=7"), std::string::npos);
}

}  // namespace
}  // namespace ov
