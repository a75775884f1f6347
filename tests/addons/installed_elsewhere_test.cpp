// Installed add-ons of a server on an SSH host, listed with their SHA-512
// computed on the host (a real sshd on loopback), then identified at the
// loopback stand-in of Modrinth like those of a local server.
#include <gtest/gtest.h>

#include "addon_fixtures.hpp"
#include "addons/addon_inspect.hpp"
#include "addons/addon_updates.hpp"
#include "addons/modrinth_install.hpp"
#include "addons/installed_elsewhere.hpp"
#include "panel/fake_panel.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/modrinth_fake.hpp"
#include "support/working_folder.hpp"

namespace ov::addons {
namespace {

namespace fs = std::filesystem;

class RemoteAddons : public test::TempHomeTest {
 protected:
  test::Sshd sshd;
  test::ModrinthFake modrinth;
  App app;
  fs::path srv;

  void SetUp() override {
    TempHomeTest::SetUp();
    // The server below refers to this host by its id "h1", so the host has to be stored for the
    // connection to be found.
    auto saved = save_ssh_host(sshd.host("h1"), std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
    // The space and the single quotes in the folder name are deliberate: a command sent to the
    // host's shell works only if the path is quoted correctly.
    srv = sshd.dir() / "root" / "srv 'one'";
    fs::create_directories(srv);
    ServerInstance s;
    s.id = "remote", s.name = "Remote", s.path = srv.string(), s.remoteHost = "h1", s.core = "Fabric",
    s.version = "1.21.1";
    ASSERT_TRUE(test::add_instances({s}));
  }
};

TEST_F(RemoteAddons, TheHostHashesItsJarsAndModrinthIdentifiesThem) {
  // The jar says 0.14 and Modrinth says 0.14.2. The difference shows below which of the two
  // sources the report used.
  test::write_fabric_jar(srv / "mods" / "lithium.jar", "lithium", "Lithium", "0.14");
  test::write_file(srv / "mods" / "Foo.jar.disabled", "FOO");
  test::write_file(srv / "mods" / "notes.txt", "not a jar");
  test::write_file(srv / "plugins" / "x.jar", "X");
  // The finished jar is read back, so that Modrinth knows the hash of exactly the bytes the host
  // will hash.
  std::string lithium = test::read_file(srv / "mods" / "lithium.jar");
  modrinth.add_project("lith", "Lithium");
  modrinth.add_version("lith", "l1", "0.14.2", {"1.21.1"}, {"fabric"}, {{"lithium.jar", lithium}});

  auto report = inspect_addons(app, "remote");
  ASSERT_TRUE(report) << report.error();
  // lithium.jar, Foo.jar.disabled and x.jar make three; notes.txt is not an add-on.
  ASSERT_EQ(report->addons.size(), 3u);
  const InstalledAddon& first = report->addons[0];
  const InstalledAddon& second = report->addons[1];
  // the shell lists in its own collation order within a folder, mods first
  const InstalledAddon& lith = first.fileName == "lithium.jar" ? first : second;
  const InstalledAddon& foo = first.fileName == "lithium.jar" ? second : first;
  EXPECT_EQ(lith.sha512, test::sha512_hex(lithium));
  EXPECT_EQ(lith.projectId, "lith");
  EXPECT_EQ(lith.projectTitle, "Lithium");
  EXPECT_EQ(lith.version, "0.14.2") << "the listing has no version: Modrinth's";
  EXPECT_EQ(foo.fileName, "Foo.jar.disabled");
  EXPECT_EQ(foo.displayName, "Foo");
  EXPECT_FALSE(foo.enabled);
  EXPECT_EQ(foo.sha512, test::sha512_hex("FOO"));
  EXPECT_EQ(report->addons[2].fileName, "x.jar");
  // Foo.jar.disabled and x.jar were never registered at Modrinth. They stay in the report with
  // their hashes and are counted as unknown.
  EXPECT_EQ(report->unknown, 2u);
  EXPECT_FALSE(report->offline);
}

TEST_F(RemoteAddons, AnUnreachableHostGivesNoAddOnsAndNoError) {
  test::write_file(srv / "mods" / "a.jar", "A");
  // The jar is in place before the host goes away, so an empty report comes from the lost
  // connection and not from an empty folder.
  sshd.stop();
  auto report = inspect_addons(app, "remote");
  ASSERT_TRUE(report) << report.error();
  // The report equals a default one in all fields, so its offline flag is not set either.
  EXPECT_EQ(*report, AddonReport{});
  auto updates = check_addon_updates(app, "remote");
  ASSERT_TRUE(updates) << updates.error();
  EXPECT_TRUE(updates->empty());
  // Without hashes from the host there is nothing to ask about.
  EXPECT_TRUE(modrinth.requests().empty());
}

// The server is known only through the fake panel, so reading a jar means a download that the
// panel logs. The tests count those downloads to see what was fetched.
class PanelAddons : public test::TempHomeTest {
 protected:
  test::FakePanel panel;
  test::ModrinthFake modrinth;
  App app;
  std::string id;
  std::optional<test::WorkingFolder> working;
  void SetUp() override {
    TempHomeTest::SetUp();
    // Starts in an empty folder below the temporary home, where a path wrongly taken as relative
    // would leave a visible entry. It is optional because the home exists only after the base
    // SetUp.
    working.emplace(home() / "working");
    id = panel.register_server();
  }
  // the panel server's "panel:…" path never becomes a folder of this computer
  void TearDown() override {
    // Both checks must run before the base TearDown, which ends the life of the temporary home.
    // Comparing lists and not sizes makes a failure print the names found.
    EXPECT_EQ(test::entries_named(home() / "working", "panel:"), std::vector<std::string>{});
    EXPECT_EQ(test::entries_named(app_dir(), "panel:"), std::vector<std::string>{});
    // Gives up the working folder before the base class takes down the home that contains it.
    working.reset();
    TempHomeTest::TearDown();
  }
  // The count covers the whole log since the panel started, so later expectations are running
  // totals and not the downloads of one scan.
  size_t downloads() const {
    size_t n = 0;
    for (const auto& entry : panel.log())
      if (entry["path"].get<std::string>().ends_with("/files/download")) ++n;
    return n;
  }
};

TEST_F(PanelAddons, UnrecordedJarsAreHashedThirtyAScanAndRecordedWithThePanel) {
  nlohmann::json files = nlohmann::json::object();
  // Starting at 100 keeps the numbers at three digits, so the order by name is also the order by
  // number: m100 to m139.
  for (int i = 0; i < 40; ++i) files["/mods/m" + std::to_string(100 + i) + ".jar"] = "mod " + std::to_string(i);
  for (int i = 0; i < 5; ++i) files["/plugins/p" + std::to_string(i) + ".jar"] = "plugin " + std::to_string(i);
  files["/mods/off.jar.disabled"] = "switched off";
  files["/mods/readme.txt"] = "not a jar";
  // The panel already records off.jar, while the file is called off.jar.disabled. The record must
  // match without the suffix, which leaves 40 mods and 5 plugins to be hashed.
  panel.configure({{"files", files},
                   {"market", {{{"type", "mod"}, {"source", "modrinth"}, {"project_id", "offp"},
                                {"project_title", "Off Mod"}, {"version_name", "2.0"}, {"filename", "off.jar"}}}}});
  // m100.jar falls into the first 30 files and p4.jar into the rest, so each scan has one file to
  // identify. No title is registered for p4p.
  modrinth.add_project("m100p", "First Mod");
  modrinth.add_version("m100p", "v1", "1.0", {"1.21.1"}, {"fabric"}, {{"m100.jar", "mod 0"}});
  modrinth.add_version("p4p", "v4", "4.0", {"1.21.1"}, {"paper"}, {{"p4.jar", "plugin 4"}});

  auto report = inspect_addons(app, id);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(downloads(), 30u) << "the first 30 in listing order";
  // 40 mods, 5 plugins and the switched-off jar; the text file is left out. Jars not hashed yet
  // are listed all the same.
  ASSERT_EQ(report->addons.size(), 46u);
  const InstalledAddon& first = report->addons[0];
  EXPECT_EQ(first.fileName, "m100.jar");
  EXPECT_EQ(first.projectId, "m100p");
  EXPECT_EQ(first.displayName, "First Mod");
  // The hash served to identify the file but is not passed on in the report.
  EXPECT_EQ(first.sha512, "");
  auto off = std::find_if(report->addons.begin(), report->addons.end(),
                          [](const InstalledAddon& a) { return a.fileName == "off.jar.disabled"; });
  ASSERT_NE(off, report->addons.end());
  EXPECT_FALSE(off->enabled);
  // The project and version come from the panel's record, as Modrinth was never told of this
  // project.
  EXPECT_EQ(off->projectId, "offp");
  EXPECT_EQ(off->version, "2.0");
  auto recorded = panel.fetch("GET", "/__log");
  size_t posts = 0;
  for (const auto& entry : recorded)
    if (entry["method"] == "POST" && entry["path"].get<std::string>().ends_with("/marketplace/installed")) ++posts;
  // Of the 30 hashed files, m100.jar is the one Modrinth knows.
  EXPECT_EQ(posts, 1u) << "only what Modrinth knows is recorded";

  report = inspect_addons(app, id);
  ASSERT_TRUE(report) << report.error();
  // m130 to m139 and the five plugins are left, so 30 + 15 = 45. The 29 files that Modrinth did
  // not know are not fetched again.
  EXPECT_EQ(downloads(), 45u) << "the other 15 on the next scan";
  auto plugin = std::find_if(report->addons.begin(), report->addons.end(),
                             [](const InstalledAddon& a) { return a.fileName == "p4.jar"; });
  ASSERT_NE(plugin, report->addons.end());
  EXPECT_EQ(plugin->projectId, "p4p");
  EXPECT_EQ(plugin->displayName, "p4") << "no title known: the file name";

  ASSERT_TRUE(inspect_addons(app, id));
  EXPECT_EQ(downloads(), 45u) << "every file was hashed once in this run";
}

TEST_F(PanelAddons, AVersionIsUploadedToThePanelAndRecordedThere) {
  // The install picks a version by core and game version, so the server needs values that match
  // the registered one.
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    for (ServerInstance& s : list) s.core = "Fabric", s.version = "1.21.1";
    return {};
  }));
  panel.configure({{"folders", {"/mods"}}});
  modrinth.add_project("sodium", "Sodium");
  modrinth.add_version("sodium", "s1", "0.6.0", {"1.21.1"}, {"fabric"}, {{"sodium-0.6.0.jar", "SODIUM"}});
  auto installed = install_modrinth(app, id, "sodium", "mod", std::nullopt);
  ASSERT_TRUE(installed) << installed.error();
  auto files = panel.fetch("GET", "/__files");
  // The fake lists files with their sizes; 6 is the length of "SODIUM".
  EXPECT_EQ(files["/mods/sodium-0.6.0.jar"], 6);
  auto report = inspect_addons(app, id);
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->addons.size(), 1u);
  EXPECT_EQ(report->addons[0].projectId, "sodium");
  EXPECT_EQ(report->addons[0].displayName, "Sodium");
  EXPECT_EQ(report->addons[0].version, "0.6.0");
  // A second install of the same version finds its file name taken and refuses, where an upload
  // would have overwritten the file.
  EXPECT_EQ(install_modrinth(app, id, "sodium", "mod", std::nullopt).error(),
            "sodium-0.6.0.jar이(가) 이미 있어요. 먼저 삭제하거나 버전 변경을 써주세요.");
  // Updates on a panel are refused while its server runs, so it is set to offline before the empty
  // selection is tried.
  panel.configure({{"states", {{"abc123", "offline"}}}});
  auto applied = apply_addon_updates(app, id, {});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, (AddonUpdateResult{0, 0})) << "nothing picked, nothing changed";
  EXPECT_EQ(panel.fetch("GET", "/__files")["/mods/sodium-0.6.0.jar"], 6);
}

}  // namespace
}  // namespace ov::addons
