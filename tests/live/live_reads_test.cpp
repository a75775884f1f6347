// read_live, the event days, the performance history and the command book
// on each place.
#include <gtest/gtest.h>

#include "console/line_handler.hpp"
#include "core/helpers.hpp"
#include "files/fake_places.hpp"
#include "json/json.hpp"
#include "live/live_reads.hpp"
#include "live/monitoring.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

using files::Place;

// Builds the text of a live.json with one player. The extra text goes straight after the number of
// "at", so it must be empty or start with a comma: live_text(5, R"(,"tps":20)") gives
// {"at":5,"tps":20,"players":[...]}.
std::string live_text(uint64_t at, const std::string& extra = "") {
  return "{\"at\":" + std::to_string(at) + extra + ",\"players\":[{\"name\":\"Steve\",\"x\":1,\"y\":2,\"z\":3}]}";
}

class LiveReads : public test::ServerFolderTest {
 protected:
  test::FakeFolder ssh_folder, panel_folder;
  // The providers set in SetUp look at this on every call, so a test can cut both remote places
  // off halfway through.
  bool unreachable = false;
  files::FilesProvider saved_ssh, saved_panel;

  void SetUp() override {
    ServerFolderTest::SetUp();
    ServerInstance local, ssh, panel;
    local.id = "local", local.name = "L", local.path = folder.string();
    ssh.id = "ssh", ssh.name = "S", ssh.path = "/srv/mc", ssh.remoteHost = "host-1", ssh.core = "Fabric";
    panel.id = "panel", panel.name = "P", panel.path = "panel:abc", panel.panelHost = "panel-1", panel.core = "Forge";
    ASSERT_TRUE(test::add_instances({local, ssh, panel}));
    // Each call of the provider builds a new FakePlace over the same FakeFolder, so files a test
    // adds later are seen by the next read. The folder is captured by reference and has to outlive
    // the provider.
    auto fake = [this](Place place, test::FakeFolder& f) {
      return [this, place, &f](App&, const ServerInstance&) -> Result<std::unique_ptr<files::InstanceFiles>> {
        if (unreachable) return fail("패널에 연결할 수 없어요.");
        return std::unique_ptr<files::InstanceFiles>(std::make_unique<test::FakePlace>(place, f));
      };
    };
    saved_ssh = files::provide_instance_files(Place::Ssh, fake(Place::Ssh, ssh_folder));
    saved_panel = files::provide_instance_files(Place::Panel, fake(Place::Panel, panel_folder));
    fs::create_directories(folder / "plugins");
  }
  void TearDown() override {
    // The fakes hold pointers into this fixture. They must be replaced before it is destroyed, or
    // a later test would call into a dead object.
    files::provide_instance_files(Place::Ssh, saved_ssh);
    files::provide_instance_files(Place::Panel, saved_panel);
    ServerFolderTest::TearDown();
  }
  // Looks into the table itself and not through get_tps_snapshot, so the age of an entry does not
  // hide it.
  std::optional<TpsSnapshot> stored(const std::string& id) {
    return app.measurements().tps.with([&](auto& t) -> std::optional<TpsSnapshot> {
      auto it = t.find(id);
      return it == t.end() ? std::nullopt : std::optional<TpsSnapshot>(it->second);
    });
  }
};

TEST_F(LiveReads, LocalLiveStateMarksTheTables) {
  // The star opens the Result and leaves the optional inside: the call succeeded and found no
  // state. An error is a different outcome, as the unknown id below shows.
  EXPECT_EQ(*read_live(app, "local"), std::nullopt) << "no add-on";
  EXPECT_TRUE(addon_data_missing("local"));
  EXPECT_FALSE(stored("local"));

  fs::path live = folder / "plugins" / "Ostrivelkane" / "live.json";
  test::write_file(live, live_text(unix_time_millis(), R"(,"memoryMib":900)"));
  auto without_tps = read_live(app, "local");
  ASSERT_TRUE(without_tps && *without_tps);
  EXPECT_FALSE(addon_data_missing("local"));
  EXPECT_FALSE(stored("local")) << "a state without tps leaves the snapshot";

  test::write_file(live, live_text(unix_time_millis(), R"(,"tps":19.5,"mspt":51.2,"memoryMib":2048)"));
  ASSERT_TRUE(read_live(app, "local")->has_value());
  auto snapshot = stored("local");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->tps, 19.5f);
  EXPECT_EQ(snapshot->mspt, 51.2f);
  EXPECT_EQ(snapshot->heapMib, 2048u);
  EXPECT_LE(unix_time_secs() - snapshot->updatedAt, 1u);

  // The old state is dropped as a whole: its tps of 5 does not reach the table, and the 19.5 of
  // the earlier read stays.
  test::write_file(live, live_text(unix_time_millis() - 20000, R"(,"tps":5)"));
  EXPECT_EQ(*read_live(app, "local"), std::nullopt) << "20 seconds old";
  EXPECT_TRUE(addon_data_missing("local"));
  EXPECT_EQ(stored("local")->tps, 19.5f);

  // Twenty characters are {"at": with its 6, the 13 digits of the time in milliseconds and one
  // comma, so the time is fresh but the JSON is broken off.
  test::write_file(live, live_text(unix_time_millis()).substr(0, 20));
  EXPECT_EQ(*read_live(app, "local"), std::nullopt) << "half written";
  EXPECT_EQ(read_live(app, "nobody").error(), "서버를 찾을 수 없어요.");
  EXPECT_FALSE(addon_data_missing("nobody"));
}

TEST_F(LiveReads, RemoteLiveStateIsFoundByTheCore) {
  // The Fabric server has its state under config/ostrivelkane, the panel server under
  // plugins/Ostrivelkane.
  ssh_folder.file("config/ostrivelkane/live.json", live_text(unix_time_millis(), R"(,"tps":20)"));
  panel_folder.file("plugins/Ostrivelkane/live.json", live_text(unix_time_millis()));
  EXPECT_TRUE(read_live(app, "ssh")->has_value());
  EXPECT_TRUE(read_live(app, "panel")->has_value());
  EXPECT_EQ(stored("ssh")->tps, 20.0f);

  // The read just before found a state, so the missing mark checked below has to be set anew by
  // this one.
  panel_folder.file("plugins/Ostrivelkane/live.json", std::string(5 * 1024 * 1024, ' '));
  EXPECT_EQ(*read_live(app, "panel"), std::nullopt) << "too large to read";
  EXPECT_TRUE(addon_data_missing("panel"));
  unreachable = true;
  EXPECT_EQ(*read_live(app, "ssh"), std::nullopt) << "unreachable is no error";
  EXPECT_TRUE(addon_data_missing("ssh"));
}

TEST_F(LiveReads, EventDaysAndPerformanceHistory) {
  fs::path data = folder / "plugins" / "Ostrivelkane";
  test::write_file(data / "events-2025-01-02.jsonl", R"({"at":1,"kind":"perf"})" "\n");
  test::write_file(data / "events-2025-01-10.jsonl",
                   R"({"at":10,"kind":"perf","tps":19})" "\n" R"({"at":11,"kind":"join","player":"a"})" "\n"
                   R"({"at":12,"kind":"perf","tps":18})" "\n");
  // junk that would sort before the real days
  test::write_file(data / "events-x.jsonl", R"({"at":99,"kind":"perf"})" "\n");
  test::write_file(data / "events-\xff\xfe.jsonl", R"({"at":98,"kind":"perf"})" "\n");
  test::write_file(data / "events-.jsonl", "");
  // Newest day first. The three junk names, one of them not valid UTF-8, are passed over without
  // failing the list.
  EXPECT_EQ(*list_event_days("local"), (std::vector<std::string>{"2025-01-10", "2025-01-02"}));
  // A blank day stands for the newest one, here 2025-01-10. Its join line is left out and the rest
  // is turned round, so 10, 11, 12 in the file comes back as 12, 10.
  auto newest = perf_history("local", "   ");
  ASSERT_TRUE(newest);
  EXPECT_EQ(json::to_compact(*newest), R"([{"at":12,"kind":"perf","tps":18.0},{"at":10,"kind":"perf","tps":19.0}])");
  EXPECT_EQ(perf_history("local", "2025-01-02")->size(), 1u);
  EXPECT_TRUE(perf_history("local", "2025/01/02")->empty());
  EXPECT_TRUE(perf_history("local", " 2025-01-02")->empty()) << "a day that is not blank is used as given";
  // Event files give empty lists for remote servers, while an unknown id is an error.
  for (const char* id : {"ssh", "panel"}) {
    EXPECT_TRUE(list_event_days(id)->empty());
    EXPECT_TRUE(perf_history(id, "")->empty());
  }
  EXPECT_EQ(list_event_days("nobody").error(), "서버를 찾을 수 없어요.");
  EXPECT_EQ(perf_history("nobody", "").error(), "서버를 찾을 수 없어요.");
}

TEST_F(LiveReads, CommandBooksOnEveryPlace) {
  const std::string book = R"({"nodes":[{"kind":"root","children":["1"]},{"kind":"literal","name":"help","run":true}]})";
  test::write_file(folder / "plugins" / "Ostrivelkane" / "commands.json", book);
  ssh_folder.file("config/ostrivelkane/commands.json", book);
  EXPECT_EQ(server_commands(app, "local")->nodes.size(), 2u);
  EXPECT_EQ(server_commands(app, "ssh")->nodes.size(), 2u);
  EXPECT_EQ(*server_commands(app, "panel"), CommandBook{}) << "no file is an empty book";
  // The book still lies in the SSH folder, so the empty result comes from the failed connection.
  unreachable = true;
  EXPECT_EQ(*server_commands(app, "ssh"), CommandBook{});
  EXPECT_EQ(server_commands(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov::live
