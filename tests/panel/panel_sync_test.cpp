// The sync and detection against the loopback panel.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "commands/registry.hpp"
#include "core/audit_log.hpp"
#include "panel/fake_panel.hpp"
#include "panel/panel_detect.hpp"
#include "panel/panel_sync.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::panel {
namespace {

using test::FakePanel;
using Json = nlohmann::json;

// Runs the sync against listings served by the fake panel and compares the stored server list
// before and after. Rows built here share 2048 MiB and port 25565, so the tests can expect these
// values on each server that comes in. A run adds servers not yet known, follows renamed ones and
// removes those gone from a complete listing; hidden servers and those of other owners stay out.
// The later tests cover detection of a server's core, version and jar, and two text rules.
Json listed(const std::string& identifier, const std::string& name, bool owner = true) {
  return {{"identifier", identifier}, {"name", name}, {"server_owner", owner}, {"limits", {{"memory", 2048}}},
          {"relationships", {{"allocations", {{"data", {{{"attributes", {{"port", 25565}, {"is_default", true}}}}}}}}}}};
}

class PanelSyncTest : public test::TempHomeTest {
 protected:
  FakePanel fake;
  App app;

  // An administrator is given an Application key as well, because the store refuses the role
  // without one. A failed ASSERT in here leaves this helper only; the calling test goes on.
  void register_host(PanelRole role = PanelRole::User) {
    PanelHost host{"p1", "Test panel", fake.url(), role, {}};
    ASSERT_TRUE(save_panel_host(host, "acct-KEY-5521", role == PanelRole::Admin ? std::optional<std::string>("app") : std::nullopt));
  }
  // Reads the stored list rather than the views, keeping the servers of host p1 in their stored
  // order.
  std::vector<ServerInstance> panel_servers() {
    auto list = load_instances();
    EXPECT_TRUE(list);
    std::vector<ServerInstance> out;
    for (auto& s : *list)
      if (s.panelHost == "p1") out.push_back(s);
    return out;
  }
};

TEST_F(PanelSyncTest, ThreeServersComeInOnceAndAFailingListingChangesNothing) {
  register_host();
  fake.configure({{"servers", {listed("aaa11111", "Alpha"), listed("bbb22222", "Beta"), listed("ccc33333", "Gamma")}}});
  auto first = window_invoke(app, "sync_panel_servers", Json::object());
  ASSERT_TRUE(first) << first.error();
  // The first comparison ignores member order; the next one takes the raw text and so fixes it.
  EXPECT_EQ(Json::parse(*first), Json::parse(R"({"added":3,"failed":[],"removed":0})"));
  EXPECT_EQ(*first, R"({"added":3,"removed":0,"failed":[]})") << "the record's own member order";

  auto views = list_instances(app);
  ASSERT_TRUE(views);
  ASSERT_EQ(views->size(), 3u);
  std::set<std::string> ids;
  for (const InstanceView& view : *views) {
    // The path is no folder on this computer but a marker made from the panel's identifier.
    EXPECT_EQ(view.instance.path, "panel:" + view.instance.panelServer);
    EXPECT_TRUE(view.instance.linked);
    // The one memory limit of the panel fills both the upper and the lower bound.
    EXPECT_EQ(view.instance.maxMemoryMib, 2048u);
    EXPECT_EQ(view.instance.minMemoryMib, 2048u);
    EXPECT_EQ(view.instance.port, 25565);
    EXPECT_EQ(view.instance.panelDaemon, "wings");
    EXPECT_TRUE(view.instance.id.starts_with("instance-"));
    ids.insert(view.instance.id);
  }
  EXPECT_EQ(ids.size(), 3u) << "ids made within one millisecond stay apart";

  // Servers already in the list are recognised, so a second run adds nothing.
  EXPECT_EQ(sync_panel_servers(app)->added, 0u);

  // two runs at once: still three
  auto again = std::async(std::launch::async, [&] { return run_panel_sync(app); });
  auto other = run_panel_sync(app);
  // Just the sum is checked, since which run does what is not fixed.
  EXPECT_EQ(again.get().added + other.added, 0u);
  EXPECT_EQ(panel_servers().size(), 3u);

  auto before = load_instances();
  fake.configure({{"forced", {{"/api/client", {{"status", 500}, {"body", R"({"errors":[{"detail":"down"}]})"}}}}}});
  // The call itself succeeds and reports the host under "failed", prefixed with its name. A
  // listing that failed must not be taken for an empty one, or the three servers would be removed.
  auto failing = sync_panel_servers(app);
  ASSERT_TRUE(failing);
  ASSERT_EQ(failing->failed.size(), 1u);
  EXPECT_TRUE(failing->failed[0].starts_with("Test panel: ")) << failing->failed[0];
  EXPECT_EQ(failing->added + failing->removed, 0u);
  EXPECT_EQ(*load_instances(), *before);
  auto said = window_invoke(app, "sync_panel_servers", Json::object());
  ASSERT_TRUE(said) << said.error();
  EXPECT_EQ(Json::parse(*said), Json({{"added", 0}, {"failed", {failing->failed[0]}}, {"removed", 0}}));
}

TEST_F(PanelSyncTest, ConcurrentFirstRunsAddEachServerOnce) {
  register_host();
  // The stall keeps the first listing open so that the two runs overlap while the list is still
  // empty. If each stored what it saw without regard to the other, the sum would be 6 and not 3.
  fake.configure({{"servers", {listed("aaa11111", "Alpha"), listed("bbb22222", "Beta"), listed("ccc33333", "Gamma")}},
                  {"list_stall", 0.2}});
  auto one = std::async(std::launch::async, [&] { return run_panel_sync(app); });
  auto two = run_panel_sync(app);
  EXPECT_EQ(one.get().added + two.added, 3u);
  EXPECT_EQ(panel_servers().size(), 3u);
}

TEST_F(PanelSyncTest, GoneServersLeaveWithAnAuditEntryButNotFromACutListing) {
  register_host();
  fake.configure({{"servers", {listed("aaa11111", "Alpha"), listed("bbb22222", "Beta")}}});
  ASSERT_EQ(run_panel_sync(app).added, 2u);

  // the panel says 30 pages: the listing is cut at 20 and nothing is taken as gone
  fake.configure({{"servers", {listed("aaa11111", "Alpha renamed")}}, {"total_pages", 30}, {"every_page_full", true}});
  auto cut = run_panel_sync(app);
  EXPECT_EQ(cut.removed, 0u);
  EXPECT_EQ(panel_servers().size(), 2u);
  EXPECT_EQ(panel_servers()[0].name, "Alpha renamed") << "names still follow the panel";
  EXPECT_EQ(fake.requests_to("/api/client").size(), 1u + 20u) << "pages 1 to 20, after the first run's one";

  // Only the paging values change; the servers set before still stand. The listing is now
  // complete, so Beta counts as gone.
  fake.configure({{"total_pages", nullptr}, {"every_page_full", false}});
  auto whole = run_panel_sync(app);
  EXPECT_EQ(whole.removed, 1u);
  auto left = panel_servers();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Alpha renamed");
  auto audit = read_audit_entries().value();
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.back().action, "목록에서 제거 (패널에 없음)");
  // The audit entry gives the host's name as its detail.
  EXPECT_EQ(audit.back().detail, "Test panel");
}

TEST_F(PanelSyncTest, AnIdAlreadyTakenMovesOnByAMillisecondUntilFree) {
  register_host();
  // every id of the next two seconds is taken by a server of this computer
  uint64_t now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  std::vector<ServerInstance> taken;
  std::set<std::string> taken_ids;
  // Takes 2000 ids, from now to now + 1999. A run that begins at now + 300 has 1700 taken ids
  // ahead of it and meets the first free one at now + 2000.
  for (uint64_t ms = now; ms < now + 2000; ++ms) {
    ServerInstance& s = taken.emplace_back();
    s.id = "instance-" + std::to_string(ms);
    s.name = s.id;
    s.path = (home() / s.id).string();
    taken_ids.insert(s.id);
  }
  ASSERT_TRUE(save_instances(taken));
  fake.configure({{"servers", {listed("aaa11111", "Alpha"), listed("bbb22222", "Beta"), listed("ccc33333", "Gamma")}}});
  EXPECT_EQ(run_panel_sync(app).added, 3u);
  auto all = load_instances();
  ASSERT_TRUE(all);
  // The 2000 servers saved beforehand plus three new ones; the set of ids below must be just as
  // large.
  EXPECT_EQ(all->size(), 2003u);
  std::set<std::string> ids;
  for (const ServerInstance& s : *all) ids.insert(s.id);
  EXPECT_EQ(ids.size(), 2003u) << "no id twice";
  for (const ServerInstance& s : panel_servers()) EXPECT_FALSE(taken_ids.contains(s.id)) << s.id;
}

TEST_F(PanelSyncTest, AHostIsSkippedWhileTheServerListCannotBeRead) {
  register_host();
  fake.configure({{"servers", {listed("aaa11111", "Alpha")}}});
  auto file = instances_path();
  ASSERT_TRUE(file);
  // Broken on purpose, so that the list cannot be parsed. Treating it as empty would let the sync
  // write a new list over the user's servers.
  test::write_file(*file, "[{not a list");
  auto result = run_panel_sync(app);
  EXPECT_EQ(result.added, 0u);
  EXPECT_EQ(result.removed, 0u);
  // Read as raw text, because the store's own loader cannot read this content.
  EXPECT_EQ(test::read_file(*file), "[{not a list") << "nothing written over it";
}

TEST_F(PanelSyncTest, AnAdministratorHostTakesOnlyTheServersItsAccountOwns) {
  register_host(PanelRole::Admin);
  // The second row has server_owner false, so only the first may come in.
  fake.configure({{"servers", {listed("mine0001", "Mine"), listed("else0002", "Someone else's", false)}}});
  EXPECT_EQ(run_panel_sync(app).added, 1u);
  auto servers = panel_servers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].panelServer, "mine0001");
}

TEST_F(PanelSyncTest, UnhideBringsAHiddenServerBack) {
  register_host();
  ASSERT_TRUE(hide_panel_server("p1", "aaa11111"));
  fake.configure({{"servers", {listed("aaa11111", "Alpha")}}});
  // The server is in the listing, but its identifier is on the host's hidden list.
  EXPECT_EQ(run_panel_sync(app).added, 0u);
  // Unhiding also runs a sync and returns its result, so the server is back without a further
  // call.
  auto shown = panel_unhide(app, "p1", "aaa11111");
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(shown->added, 1u);
}

TEST_F(PanelSyncTest, DetectionReadsVariablesAndRootJarsInTwoRequests) {
  // The version and the jar name come from the startup variables, and the jar is also present in
  // the root folder.
  Json version = {{"attributes", {{"env_variable", "MINECRAFT_VERSION"}, {"server_value", "1.21.4"}}}};
  Json jar = {{"attributes", {{"env_variable", "SERVER_JARFILE"}, {"server_value", "paper-1.21.4.jar"}}}};
  Json startup = {{"data", Json::array({version, jar})}, {"meta", Json::object()}};
  fake.configure({{"startup", {{"abc123", startup}}}, {"files", {{"/paper-1.21.4.jar", "PK"}}}});
  DetectedPanelServer found = detect_panel_server(fake.api(), ServerRef{"abc123", "wings"});
  EXPECT_EQ(found.core, "Paper");
  EXPECT_EQ(found.version, "1.21.4");
  EXPECT_EQ(found.jar, "paper-1.21.4.jar");
  auto log = fake.log();
  // Two requests are enough: the startup variables, then the root listing. No file is opened,
  // neither the jar nor a log.
  ASSERT_EQ(log.size(), 2u) << log.dump();
  EXPECT_EQ(log[0]["path"], "/api/client/servers/wings/abc123/startup");
  EXPECT_EQ(log[1]["path"], "/api/client/servers/wings/abc123/files/list");
}

TEST_F(PanelSyncTest, DetectionFallsBackToTheHeadOfTheLatestLog) {
  std::string log_text = "[00:00:00] [Server thread/INFO]: Starting minecraft server version 1.21.4\n";
  // The version stands in the first line, followed by 200 KiB of filler, so the file is longer
  // than the 128 KiB head read below.
  log_text += std::string(200 * 1024, 'x');
  fake.configure({{"files", {{"/logs/latest.log", log_text}}}});
  DetectedPanelServer found = detect_panel_server(fake.api(), ServerRef{"abc123", "wings"});
  // With neither variables nor a jar the core falls back to the text for servers registered by
  // hand; the version still comes from the log.
  EXPECT_EQ(found.core, "직접 등록");
  EXPECT_EQ(found.version, "1.21.4");
  EXPECT_EQ(found.jar, "");

  auto head = fake.api().read_file_head(ServerRef{"abc123", "wings"}, "logs/latest.log", 131072);
  ASSERT_TRUE(head) << head.error();
  // 131072 is 128 × 1024; the longer file is cut at exactly the size asked for.
  EXPECT_EQ(head->size(), 131072u);
  // A missing file is an error that carries the daemon's status, not an empty head.
  EXPECT_EQ(fake.api().read_file_head(ServerRef{"abc123", "wings"}, "nothing.log", 10).error(),
            "데몬이 파일을 주지 않았어요 (404 Not Found).");
}

TEST(PanelSyncRules, VersionNeedsCheck) {
  // A hand-registered core needs checking even with a version such as 1.21.4. For other cores the
  // version decides: "0.1.0-dev" is accepted, while "latest" and the text for an unconfirmed
  // version are not.
  struct Case {
    std::string core, version;
    bool needs;
  } cases[] = {
      {"Paper", "1.21.4", false}, {"직접 등록", "1.21.4", true}, {"Pumpkin", "확인 필요", true},
      {"Pumpkin", "0.1.0-dev", false}, {"Paper", "확인 필요", true}, {"Vanilla", "latest", true},
  };
  for (const Case& c : cases) {
    ServerInstance server;
    server.core = c.core;
    server.version = c.version;
    EXPECT_EQ(version_needs_check(server), c.needs) << c.core << " " << c.version;
  }
}

TEST(PanelDetectRules, CleanVersionText) {
  // Outer spaces go first, then all from the first "-", "+" or "@" on: "1.21.4-123-main" loses
  // both its suffixes at once.
  EXPECT_EQ(clean_version_text(" 1.21.4-123-main "), "1.21.4");
  EXPECT_EQ(clean_version_text("1.20.1+build"), "1.20.1");
  EXPECT_EQ(clean_version_text("1.19@x"), "1.19");
  EXPECT_EQ(clean_version_text("1.18"), "1.18");
}

}  // namespace
}  // namespace ov::panel
