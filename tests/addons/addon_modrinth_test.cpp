// The add-on commands that ask Modrinth, on local servers, against the
// loopback stand-in of the service: inspection with conflicts, cards,
// update check and apply with rollback, single-version installs, install
// plans with dependencies, and the catalog search.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addon_fixtures.hpp"
#include "addons/addon_catalog.hpp"
#include "addons/addon_fetch.hpp"
#include "addons/addon_inspect.hpp"
#include "addons/addon_notes.hpp"
#include "addons/addon_updates.hpp"
#include "addons/modrinth_install.hpp"
#include "addons/pending_queue.hpp"
#include "core/http_client.hpp"
#include "core/web_events.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "support/modrinth_fake.hpp"

namespace ov::addons {
namespace {

namespace fs = std::filesystem;
using test::ModrinthFake;


// Each test builds its own world from three parts: a server folder under `root`, jars written into
// it, and the versions and projects registered with the fake `modrinth`. The add-on functions are
// then called directly or through the window and web commands, and the outcome is read from the
// returned value, the folder contents, the audit lines, the captured events and the requests the
// fake recorded. Installed jars are matched to the service by SHA-512, so a jar has to be written
// before its version is registered from the same bytes.
class AddonModrinth : public test::LocalServerTest {
 protected:
  ModrinthFake modrinth;
  fs::path root;
  void SetUp() override {
    test::LocalServerTest::SetUp();
    root = home() / "servers";
  }
  // Creates `root`/id and registers the server, so the functions under test can find it by id
  // alone. No mods or plugins folder is made here; a test that needs one gets it by writing a jar.
  ServerInstance server(const std::string& id, const std::string& core, const std::string& version) {
    return test::addon_server(root, id, core, version);
  }
  // A fabric jar and the version Modrinth knows it by.
  std::string known_jar(const fs::path& file, const std::string& mod_id, const std::string& project,
                        const std::string& version, std::vector<std::string> loaders = {"fabric"},
                        std::vector<std::string> games = {"1.21.1"}) {
    // The jar is written first and read back, so the version registered with the fake holds
    // exactly the bytes on disk. Registering other bytes would make the jar an unknown one.
    // `mod_id` serves as both id and display name, and the version id becomes project-version,
    // such as "lith-1.0". The returned hash is the key `set_update` takes.
    test::write_fabric_jar(file, mod_id, mod_id, version);
    std::string bytes = test::read_file(file);
    modrinth.add_version(project, project + "-" + version, version, games, loaders,
                         {{file.filename().string(), bytes}});
    return test::sha512_hex(bytes);
  }
};

// One jar is known to the service and two are not, yet the clash is between a known and an unknown
// one. That shows the duplicate is found from the mod id inside the jars, not from the service's
// answer.
TEST_F(AddonModrinth, InspectionIdentifiesJarsAndReportsTheSameModTwice) {
  ServerInstance s = server("fab", "Fabric", "1.21.1");
  fs::path mods = fs::path(s.path) / "mods";
  modrinth.add_project("AANobbMI", "Sodium");
  known_jar(mods / "sodium-a.jar", "sodium", "AANobbMI", "0.6.0");
  test::write_fabric_jar(mods / "sodium-b.jar", "sodium", "sodium", "0.5.0");
  test::write_fabric_jar(mods / "own.jar", "own", "own", "1.0");

  auto report = inspect_addons(app, "fab");
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->conflicts.size(), 1u);
  EXPECT_EQ(report->conflicts[0].message, "sodium이(가) 2개 켜져 있어요. 하나만 남겨주세요.");
  // Sorted in a copy, so the test does not depend on the order of files within a conflict.
  std::vector<std::string> files = report->conflicts[0].files;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"sodium-a.jar", "sodium-b.jar"}));
  EXPECT_EQ(report->unknown, 2u);
  EXPECT_FALSE(report->offline);
  // Hashes are collected in the order of the reported add-ons and compared with the raw request
  // body below. This pins two things: one request covers all three jars, and its hashes follow the
  // list order.
  json::Value hashes = json::Value::array();
  for (const InstalledAddon& a : report->addons) {
    hashes.push_back(a.sha512);
    if (a.fileName == "sodium-a.jar") {
      EXPECT_EQ(a.projectTitle, "Sodium");
    }
  }
  auto posts = modrinth.requests("/v2/version_files");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"algorithm":"sha512","hashes":)" + hashes.dump() + "}");

  // With the service gone, all three jars count as unknown, the one identified a moment ago
  // included, so the earlier answer is not reused. The conflict remains because it needs nothing
  // but the jars' own metadata.
  modrinth.https.stop();
  report = inspect_addons(app, "fab");
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->offline);
  EXPECT_EQ(report->unknown, 3u);
  EXPECT_EQ(report->conflicts.size(), 1u);
  EXPECT_EQ(enrich_addons(app, "fab"), std::vector<AddonCard>{}) << "offline: no cards, no error";
  EXPECT_EQ(inspect_addons(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

// The server has no plugins folder at all, so a missing folder has to count as an empty one in all
// three calls. An empty hash list must not be sent to the service either.
TEST_F(AddonModrinth, EmptyFoldersAskNothing) {
  server("paper", "Paper", "1.21.4");
  auto report = inspect_addons(app, "paper");
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, AddonReport{});
  EXPECT_EQ(*check_addon_updates(app, "paper"), std::vector<AddonUpdate>{});
  EXPECT_EQ(*enrich_addons(app, "paper"), std::vector<AddonCard>{});
  EXPECT_TRUE(modrinth.requests().empty());
}

TEST_F(AddonModrinth, ConflictRules) {
  // The project title is set together with the project id, as for a jar the service recognised.
  // The display name is the file name, so a message that took it instead of the mod id would show
  // up.
  auto addon = [](std::string file, std::string mod, bool on, std::optional<std::string> project = std::nullopt) {
    InstalledAddon a;
    a.fileName = file;
    a.modId = mod;
    a.displayName = file;
    a.enabled = on;
    a.projectId = project;
    if (project) a.projectTitle = "Title of " + *project;
    return a;
  };
  // The rules, case by case: a disabled copy does not count; different mod ids under one project
  // are reported by project title; when mod id and project both match, there is one report, by mod
  // id; a blank or empty mod id is no id, so the project decides; ids are case-sensitive, so
  // Sodium and sodium do not clash; conflicts come out sorted, alpha before zeta although zeta is
  // listed first; no add-ons give no conflicts.
  struct Case {
    std::vector<InstalledAddon> addons;
    std::vector<std::string> messages;
  } cases[] = {
      {{addon("a.jar", "sodium", true), addon("b.jar", "sodium", false)}, {}},
      {{addon("a.jar", "x", true, "p"), addon("b.jar", "y", true, "p")}, {"Title of p의 파일이 2개 켜져 있어요."}},
      {{addon("a.jar", "x", true, "p"), addon("b.jar", "x", true, "p")}, {"x이(가) 2개 켜져 있어요. 하나만 남겨주세요."}},
      {{addon("a.jar", " ", true, "p"), addon("b.jar", "", true, "p")}, {"Title of p의 파일이 2개 켜져 있어요."}},
      {{addon("a.jar", "Sodium", true), addon("b.jar", "sodium", true)}, {}},
      {{addon("b.jar", "zeta", true), addon("c.jar", "zeta", true), addon("a.jar", "alpha", true),
        addon("d.jar", "alpha", true)},
       {"alpha이(가) 2개 켜져 있어요. 하나만 남겨주세요.", "zeta이(가) 2개 켜져 있어요. 하나만 남겨주세요."}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    for (const AddonConflict& conflict : find_addon_conflicts(c.addons)) {
      EXPECT_EQ(conflict.kind, "중복");
      messages.push_back(conflict.message);
    }
    // The last case has no first add-on, hence the check before one is used as the label.
    EXPECT_EQ(messages, c.messages) << (c.addons.empty() ? "" : c.addons[0].modId);
  }
}

TEST_F(AddonModrinth, CompatibilityNotes) {
  auto addon = [](std::vector<std::string> loaders, std::vector<std::string> games) {
    InstalledAddon a;
    a.loaders = std::move(loaders);
    a.gameVersions = std::move(games);
    return a;
  };
  auto at = [](std::string core, std::string version) {
    ServerInstance s;
    s.core = core;
    s.version = version;
    return s;
  };
  // The second field is the project's `server_side` value. "unsupported" is what makes a mod
  // client-only; the loaders and versions in that case fit the server, so nothing else can cause
  // its note.
  ProjectRow server_side{"T", "required", std::nullopt}, client_only{"T", "unsupported", std::nullopt};
  // Loader notes capitalise known names and leave others as they are, like "odd". Version notes
  // show the first three as a range and count the rest: four versions give "1.20.1 ~ 1.20.4" plus
  // 1 more, three give the range alone, and one is named by itself. The Vanilla case gets a
  // version note but no loader note, and an add-on with no loaders or versions listed gets none.
  struct Case {
    InstalledAddon addon;
    ProjectRow project;
    ServerInstance server;
    std::string note;
  } cases[] = {
      {addon({"fabric"}, {"1.21.1"}), client_only, at("Fabric", "1.21.1"), "클라이언트 전용"},
      {addon({"fabric"}, {"1.21.1"}), server_side, at("Quilt", "1.21.1"), "Fabric 전용 · Quilt 미지원"},
      {addon({"bukkit", "spigot", "odd"}, {"1.21.4"}), server_side, at("Paper", "1.21.4"),
       "Bukkit·Spigot·odd 전용 · Paper 미지원"},
      {addon({"fabric"}, {"1.20.1", "1.20.2", "1.20.4", "1.20.6"}), server_side, at("Fabric", "1.21.1"),
       "1.20.1 ~ 1.20.4 외 1개 지원 · 1.21.1 미지원"},
      {addon({"fabric"}, {"1.20.1", "1.20.2", "1.20.4"}), server_side, at("Fabric", "1.21.1"),
       "1.20.1 ~ 1.20.4 지원 · 1.21.1 미지원"},
      {addon({"paper"}, {"1.20"}), server_side, at("Vanilla", "1.21"), "1.20 지원 · 1.21 미지원"},
      {addon({}, {}), server_side, at("Fabric", "1.21.1"), ""},
  };
  for (const Case& c : cases) {
    auto [note, warn] = detect_client_only_mods(c.addon, c.project, c.server);
    EXPECT_EQ(note, c.note);
    // The warning flag must agree with the text: set with a note, clear without one.
    EXPECT_EQ(warn, !c.note.empty());
  }
}

// The middle jar is unknown to the service and gets no card, while the other two keep their file
// order. The second card shows that "optional" on the server side causes no note, that a missing
// icon stays empty, and that the id carried is the project's ("lith"), not the mod's ("lithium").
TEST_F(AddonModrinth, CardsCarryTitlesIconsAndNotesInListOrder) {
  ServerInstance s = server("fab", "Fabric", "1.21.1");
  fs::path mods = fs::path(s.path) / "mods";
  modrinth.add_project("iris", "Iris Shaders", {{"server_side", "unsupported"}, {"icon_url", "https://x/iris.png"}});
  modrinth.add_project("lith", "Lithium", {{"server_side", "optional"}});
  known_jar(mods / "a-iris.jar", "iris", "iris", "1.8");
  test::write_fabric_jar(mods / "b-own.jar", "own", "own", "1.0");
  known_jar(mods / "c-lith.jar", "lithium", "lith", "0.14");
  auto cards = enrich_addons(app, "fab");
  ASSERT_TRUE(cards) << cards.error();
  EXPECT_EQ(*cards, (std::vector<AddonCard>{{"a-iris.jar", "iris", "Iris Shaders", "https://x/iris.png", "클라이언트 전용", true},
                                            {"c-lith.jar", "lith", "Lithium", std::nullopt, "", false}}));
}

TEST_F(AddonModrinth, UpdatesAreFoundAppliedAndRolledBack) {
  server("vanilla", "Vanilla", "1.21.1");
  EXPECT_EQ(check_addon_updates(app, "vanilla").error(), "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.");

  ServerInstance s = server("fab", "Fabric", "1.21.1");
  fs::path mods = fs::path(s.path) / "mods";
  std::string old_hash = known_jar(mods / "lithium-1.0.jar", "lithium", "lith", "1.0");
  std::string same_hash = known_jar(mods / "same.jar", "same", "same", "3.0");
  // The fake's answer is keyed by the hash of the installed file, so the new version is found from
  // the jar's content and not from its name.
  modrinth.set_update(old_hash, modrinth.add_version("lith", "lith-1.1", "1.1", {"1.21.1"}, {"fabric"},
                                                     {{"lithium-1.1.jar", "LITHIUM 1.1"}}));
  // The service does answer for this jar, but with the same version number and the same bytes
  // under another version id. Such an answer must not be offered as an update.
  modrinth.set_update(same_hash, modrinth.add_version("same", "same-3.0b", "3.0", {"1.21.1"}, {"fabric"},
                                                      {{"same.jar", test::read_file(mods / "same.jar")}}));
  auto updates = check_addon_updates(app, "fab");
  ASSERT_TRUE(updates) << updates.error();
  ASSERT_EQ(updates->size(), 1u) << "the up-to-date file is left out";
  EXPECT_EQ((*updates)[0].fileName, "lithium-1.0.jar");
  EXPECT_EQ((*updates)[0].newFileName, "lithium-1.1.jar");
  std::string body = modrinth.requests("/v2/version_files/update").back().body;
  // Only the start and the end of the body are compared, which leaves the order of the two hashes
  // open. The game version and loader come from the server, the loader in lower case.
  EXPECT_TRUE(body.starts_with(R"({"algorithm":"sha512","game_versions":["1.21.1"],"hashes":[)")) << body;
  EXPECT_TRUE(body.ends_with(R"(],"loaders":["fabric"]})")) << body;

  auto applied = window_invoke(app, "apply_addon_updates", {{"id", "fab"}, {"fileNames", {"lithium-1.0.jar"}}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, R"({"applied":1,"queued":0})");
  EXPECT_EQ(test::names_in(mods), (std::vector<std::string>{"lithium-1.1.jar", "same.jar"}));
  EXPECT_EQ(test::read_file(mods / "lithium-1.1.jar"), "LITHIUM 1.1");
  // The replaced jar is moved here under a stored name that ends in its old file name. That stored
  // name, not the plain file name, is what a rollback takes.
  fs::path restore = app_dir() / "server-data" / "fab" / "restore" / "addons";
  std::vector<std::string> kept = test::names_in(restore);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with("-lithium-1.0.jar"));
  EXPECT_EQ(test::audit_of("fab").back(), "업데이트 적용|lithium 1.0 -> 1.1");
  EXPECT_EQ(test::names_in(app_dir() / "server-data" / "fab"), (std::vector<std::string>{"restore"})) << "no download left";

  auto rollbacks = list_addon_rollbacks("fab");
  ASSERT_TRUE(rollbacks);
  ASSERT_EQ(rollbacks->size(), 1u);
  EXPECT_EQ((*rollbacks)[0].fileName, "lithium-1.0.jar");
  // Names with a separator, a colon or "..", and the empty name, are turned down for their form.
  // "1-none.jar" below is well formed but not stored, so it gets the other message. The two must
  // stay distinct, since the name ends up in a path.
  for (std::string bad : {"../x", "a/b", "a\\b", "c:d", "..", ""})
    EXPECT_EQ(rollback_addon_update(app, "fab", bad).error(), "보관 파일 이름이 형식이 맞지 않아요.") << bad;
  EXPECT_EQ(rollback_addon_update(app, "fab", "1-none.jar").error(), "보관된 이전 파일을 찾을 수 없어요.");
  auto back = rollback_addon_update(app, "fab", (*rollbacks)[0].storedName);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, "lithium-1.0.jar");
  // A rollback puts the old jar back and empties its place in the restore folder, but does not
  // take out the newer jar. The two have different file names, so both are in the folder
  // afterwards.
  EXPECT_EQ(test::names_in(mods), (std::vector<std::string>{"lithium-1.0.jar", "lithium-1.1.jar", "same.jar"}));
  EXPECT_EQ(test::names_in(restore), std::vector<std::string>{});
  EXPECT_EQ(test::audit_of("fab").back(), "업데이트 복원|lithium-1.0.jar");
}

TEST_F(AddonModrinth, ARunningServerQueuesItsUpdatesFromTheRepository) {
  ServerInstance s = add_server("live", "boot\ndone\n");
  fs::path plugins = fs::path(s.path) / "plugins";
  test::write_jar(plugins / "chunky-1.0.jar", {{test::ZipItem::File, "plugin.yml", "name: Chunky\nversion: 1.0\n"}});
  std::string bytes = test::read_file(plugins / "chunky-1.0.jar");
  modrinth.add_version("chunky", "c10", "1.0", {"1.21.1"}, {"paper"}, {{"chunky-1.0.jar", bytes}});
  modrinth.set_update(test::sha512_hex(bytes), modrinth.add_version("chunky", "c11", "1.1", {"1.21.1"}, {"paper"},
                                                                    {{"chunky-1.1.jar", "CHUNKY 1.1"}}));
  // The update is asked for only once the server is up, because a running server is what turns an
  // apply into a queued one. On the stopped server of the test above, the same call replaced the
  // jar at once.
  ASSERT_TRUE(start_instance(app, Road::Window, "live"));
  ASSERT_TRUE(ready("live"));
  auto applied = apply_addon_updates(app, "live", {"chunky-1.0.jar"});
  ASSERT_TRUE(applied) << applied.error();
  // Nothing applied, one queued. The plugins folder still holds only the old jar, and the new one
  // is listed as waiting together with the name of the file it will replace.
  EXPECT_EQ(*applied, (AddonUpdateResult{0, 1}));
  EXPECT_EQ(test::names_in(plugins), std::vector<std::string>{"chunky-1.0.jar"});
  auto waiting = web_invoke(app, "list_pending_addons", {{"id", "live"}});
  ASSERT_TRUE(waiting) << waiting.error();
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ((*waiting)[0]["source"], "저장소");
  EXPECT_EQ((*waiting)[0]["replaces"], "chunky-1.0.jar");
  EXPECT_EQ((*waiting)[0]["fileName"], "chunky-1.1.jar");
  EXPECT_TRUE((*waiting)[0]["id"].get<std::string>().ends_with("-0"));
  EXPECT_EQ(test::audit_of("live").back(), "업데이트 대기|Chunky 1.0 -> 1.1 (재시작하면 적용)");
  // No such file is stored, yet the answer is about the running server: that check comes before
  // the lookup.
  EXPECT_EQ(rollback_addon_update(app, "live", "1-x.jar").error(), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
}

TEST_F(AddonModrinth, InstallingOneVersion) {
  ServerInstance s = server("fab", "Fabric", "1.21.1");
  fs::path mods = fs::path(s.path) / "mods";
  // At first the project has only a NeoForge file, so a Fabric server finds nothing compatible.
  // Asking for a version id that does not exist gives a different message.
  modrinth.add_version("sodium", "neo", "0.6", {"1.21.1"}, {"neoforge"}, {{"sodium-neo.jar", "NEO"}});
  EXPECT_EQ(install_modrinth(app, "fab", "sodium", "mod", std::nullopt).error(),
            "선택한 서버 버전·코어와 호환되는 Modrinth 파일을 찾지 못했어요.");
  EXPECT_EQ(install_modrinth(app, "fab", "sodium", "mod", "gone").error(), "선택한 버전을 찾지 못했어요.");

  std::string big(300 * 1024, 'j');
  // The file name carries a folder, "sub/", which must be dropped: the jar lands directly in mods.
  // The size of 300 KiB makes the download report progress more than once, ending at 307200 of
  // 307200 bytes.
  modrinth.add_version("sodium", "fab", "0.6", {"1.21.1"}, {"fabric"}, {{"sub/sodium-fabric.jar", big}});
  // An empty version id means the same as none: the compatible version is picked, here the Fabric
  // one and not the NeoForge one registered before it.
  ASSERT_TRUE(install_modrinth(app, "fab", "sodium", "mod", ""));
  EXPECT_EQ(test::read_file(mods / "sodium-fabric.jar"), big);
  auto progress = events.all("addon-download");
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(progress.back().payload.starts_with(R"({"serverId":"fab","projectId":"sodium","file":"sodium-fabric.jar",)"
                                                  R"("received":307200,"total":307200})"))
      << progress.back().payload;
  EXPECT_EQ(test::audit_of("fab").back(), "Modrinth 설치|sodium-fabric.jar을(를) 설치했어요.");
  ASSERT_TRUE(install_modrinth(app, "fab", "sodium", "mod", "neo")) << "a picked version need not fit";
  EXPECT_EQ(test::read_file(mods / "sodium-neo.jar"), "NEO");

  // The last argument replaces the hash the service gives for the file, so it does not match the
  // bytes that arrive. The install must then fail with neither the jar in mods nor a download left
  // behind.
  modrinth.add_version("tampered", "t1", "1", {"1.21.1"}, {"fabric"}, {{"tampered.jar", "BYTES"}},
                       json::Value::array(), std::string(128, '0'));
  EXPECT_EQ(install_modrinth(app, "fab", "tampered", "mod", std::nullopt).error(),
            "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
  EXPECT_FALSE(fs::exists(mods / "tampered.jar"));
  EXPECT_EQ(test::names_in(app_dir() / "server-data" / "fab"), std::vector<std::string>{}) << "no download left";

  ServerInstance quilt = server("quilt", "Quilt", "1.21.1");
  modrinth.add_version("qmod", "q1", "1", {"1.21.1"}, {"quilt"}, {{"qmod.jar", "Q"}});
  ASSERT_TRUE(install_modrinth(app, "quilt", "qmod", "mod", std::nullopt));
  EXPECT_TRUE(fs::exists(fs::path(quilt.path) / "mods" / "qmod.jar"));
  server("vanilla", "Vanilla", "1.21.1");
  EXPECT_EQ(install_modrinth(app, "vanilla", "qmod", "mod", std::nullopt).error(),
            "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.");
}

TEST_F(AddonModrinth, DownloadsLandInAPrivateFolderThatLeavesWithThem) {
  modrinth.add_version("p", "v1", "1", {"1.21.1"}, {"fabric"}, {{"good.jar", "GOOD"}});
  std::string url = ModrinthFake::cdn_url("p", "v1", "good.jar"), sha = test::sha512_hex("GOOD");
  http::Client client = *http::http_client();
  test::write_file(home() / "victim.jar", "KEEP");
  // Declared outside the block so the path can still be checked after `fetched` is destroyed. The
  // block's end is what removes the folder, so files that are to be kept have to be moved out
  // before then.
  fs::path folder;
  {
    auto fetched = FetchedFiles::open("fab");
    ASSERT_TRUE(fetched) << fetched.error();
    auto file = fetched->fetch(client, url, sha, "good.jar", {});
    ASSERT_TRUE(file) << file.error();
    folder = file->parent_path();
    EXPECT_EQ(folder.parent_path(), app_dir() / "server-data" / "fab");
    EXPECT_TRUE(folder.filename().string().starts_with("download-")) << folder;
    // Owner rights only: other accounts on the machine can neither list the folder nor put files
    // into it.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::read_file(*file), "GOOD");

    // links planted at a download's name and its part name are replaced, never followed
    fs::create_symlink(home() / "victim.jar", folder / "planted.jar");
    fs::create_symlink(home() / "victim.jar", folder / "planted.part");
    auto planted = fetched->fetch(client, url, sha, "planted.jar", {});
    ASSERT_TRUE(planted) << planted.error();
    EXPECT_FALSE(fs::is_symlink(*planted));
    EXPECT_EQ(test::read_file(*planted), "GOOD");
    EXPECT_EQ(test::read_file(home() / "victim.jar"), "KEEP");

    // After a hash mismatch, neither the final name nor the part name, which has .part in place of
    // .jar, may remain.
    EXPECT_EQ(fetched->fetch(client, url, std::string(128, '0'), "bad.jar", {}).error(),
              "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
    EXPECT_FALSE(fs::exists(folder / "bad.jar"));
    EXPECT_FALSE(fs::exists(folder / "bad.part"));
  }
  EXPECT_FALSE(fs::exists(folder)) << "the folder goes with the downloads";
}

TEST_F(AddonModrinth, BrowsersGetTheDownloadAtMostOncePerPercent) {
  app.set_web_panel_running(true);
  // Taken before the download starts, so that `after(before)` returns this download's events and
  // no earlier ones.
  uint64_t before = app.web_events().newest_id();
  DownloadProgress progress = addon_download_progress(app, "fab", "sodium", "big.jar");
  // The total makes one percent exactly 65536 bytes, and each step is a quarter of that. The 400
  // steps therefore give the window 400 events, while a browser gets one for each new whole
  // percent: 0 at the first step, 1 at the fourth, and so on to 100, which makes 101.
  constexpr uint64_t kTotal = 100 * 65536;
  for (uint64_t received = 65536 / 4; received <= kTotal; received += 65536 / 4) progress(received, kTotal);
  EXPECT_EQ(events.count("addon-download"), 400u) << "the window gets every block";
  std::vector<WebEvent> queued = app.web_events().after(before);
  EXPECT_EQ(queued.size(), 101u) << "0 % to 100 %";
  EXPECT_EQ(json::Value::parse(queued.back().payload())["received"], kTotal);
}

TEST_F(AddonModrinth, PlansListDependenciesAndInstallsCheckEveryFileFirst) {
  ServerInstance s = server("fab", "Fabric", "1.21.1");
  fs::path mods = fs::path(s.path) / "mods";
  known_jar(mods / "modmenu.jar", "modmenu", "modmenu", "11.0");
  // The three dependencies cover the cases the plan must tell apart: required and absent, optional
  // and already in mods, and required with a file whose hash will not match. The plan keeps them
  // in this order, which the index checks below rely on.
  json::Value deps = json::Value::array({{{"project_id", "fabric-api"}, {"dependency_type", "required"}},
                                         {{"project_id", "modmenu"}, {"dependency_type", "optional"}},
                                         {{"project_id", "cloth"}, {"dependency_type", "required"}}});
  modrinth.add_version("mymod", "m1", "1.0", {"1.21.1"}, {"fabric"}, {{"mymod.jar", "MYMOD"}}, deps);
  modrinth.add_version("fabric-api", "f1", "0.100", {"1.21.1"}, {"fabric"}, {{"fabric-api.jar", "FAPI"}});
  modrinth.add_version("cloth", "c1", "15", {"1.21.1"}, {"fabric"}, {{"cloth.jar", "CLOTH"}}, json::Value::array(),
                       std::string(128, 'f'));

  auto plan = plan_addon_install("fab", "mymod", std::nullopt);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->dependencies.size(), 3u);
  EXPECT_FALSE(plan->dependencies[0].alreadyInstalled);
  EXPECT_TRUE(plan->dependencies[1].alreadyInstalled) << "found among the jars";
  EXPECT_FALSE(plan->dependencies[1].required);
  // The last argument names projects to be treated as installed. No cloth jar is on disk, yet it
  // is now marked as installed.
  EXPECT_TRUE(plan_addon_install("fab", "mymod", std::vector<std::string>{"cloth"})->dependencies[2].alreadyInstalled);

  std::vector<std::string> before = test::names_in(mods);
  EXPECT_EQ(install_addon_with_dependencies(app, "fab", "mymod", {"fabric-api", "modmenu", "cloth"}, std::nullopt)
                .error(),
            "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
  EXPECT_EQ(test::names_in(mods), before) << "the third file failed: none is put in place";
  EXPECT_EQ(test::names_in(app_dir() / "server-data" / "fab"), std::vector<std::string>{});

  // "elsewhere" is not a dependency of mymod and is passed over without an error, and cloth is
  // left out although it is required, because it was not asked for. The count of 2 is mymod plus
  // fabric-api, which the audit line words as mymod and 1 more.
  auto count = install_addon_with_dependencies(app, "fab", "mymod", {"fabric-api", "modmenu", "elsewhere"},
                                               std::nullopt);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 2u) << "modmenu is there already";
  EXPECT_EQ(test::names_in(mods), (std::vector<std::string>{"fabric-api.jar", "modmenu.jar", "mymod.jar"}));
  EXPECT_EQ(test::audit_of("fab").back(), "의존성 포함 설치|mymod 1.0 외 1개");
  // Progress for a dependency's file is reported under the project the user asked for, so one
  // progress display can follow the whole install.
  for (const auto& e : events.all("addon-download"))
    EXPECT_NE(e.payload.find(R"("projectId":"mymod")"), std::string::npos) << e.payload;

  // Quilt is refused here, although a single-version install accepts it in an earlier test.
  server("quilt", "Quilt", "1.21.1");
  EXPECT_EQ(plan_addon_install("quilt", "mymod", std::nullopt).error(),
            "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.");
}

TEST_F(AddonModrinth, CatalogSearchAsksForWhatFitsTheServer) {
  server("paper", "Paper", "1.21.4");
  json::Value hits = json::Value::array();
  // Twenty hits are exactly one full page, the limit sent in the query. Whether there is another
  // page is judged by this raw count, so dropping the broken hit must not make the page look like
  // the last one.
  for (int i = 0; i < 20; ++i) {
    json::Value hit = {{"project_id", "p" + std::to_string(i)}, {"title", "Plugin " + std::to_string(i)},
                       {"categories", {"paper", "utility"}}, {"versions", {"1.21.4"}}};
    if (i == 7) hit.erase("title");
    hits.push_back(hit);
  }
  modrinth.set_search({{"hits", hits}});
  auto page = search_addon_catalog("paper", "  chunky ", 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->hits.size(), 19u) << "the hit without a title is dropped";
  EXPECT_TRUE(page->hasMore) << "20 raw hits: another page";
  EXPECT_EQ(page->page, 3u);
  EXPECT_EQ(page->hits[0].pageUrl, "https://modrinth.com/project/p0");
  // Of the hit's categories only the loader names are kept as loaders; "utility" is not one.
  EXPECT_EQ(page->hits[0].loaders, std::vector<std::string>{"paper"});
  test::FakeRequest sent = modrinth.requests("/v2/search").back();
  // Pages count from 0, so page 3 starts at offset 3 * 20 = 60. The spaces around the search text
  // are trimmed before it is sent.
  EXPECT_TRUE(sent.query.starts_with("query=chunky&limit=20&offset=60&facets=")) << sent.query;
  EXPECT_TRUE(sent.query.ends_with("&index=downloads")) << sent.query;
  EXPECT_EQ(ModrinthFake::query_value(sent.query, "facets"),
            R"([["project_type:plugin"],["categories:paper"],["versions:1.21.4"]])");

  // One hit is less than a full page, so there is no next one.
  modrinth.set_search({{"hits", json::Value::array({{{"project_id", "x"}, {"title", "X"}}})}});
  page = search_addon_catalog("paper", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(page->hasMore);
  EXPECT_EQ(search_addon_catalog("nobody", "", {}, {}, {}, {}, {}).error(), "서버를 찾을 수 없어요.");
}

TEST_F(AddonModrinth, CatalogFacets) {
  using Groups = std::vector<std::vector<std::string>>;
  // Alternatives share an inner list and the lists must all hold, as Modrinth reads facets. No
  // loader given means the server core's own; " fabric " is trimmed; "all" drops the loader facet,
  // but "All" is taken as a name. Of the versions only "1.20.1" passes; "latest", the empty one
  // and "1.20 pre" are left out. Vanilla gets no loader facet, and Mohist takes mods and plugins
  // alike.
  struct Case {
    std::string core, loader;
    std::vector<std::string> versions;
    std::string environment;
    std::vector<std::string> categories;
    Groups groups;
  } cases[] = {
      {"Paper", "", {"1.21.4"}, "", {}, {{"project_type:plugin"}, {"categories:paper"}, {"versions:1.21.4"}}},
      {"Fabric", "all", {}, "", {}, {{"project_type:mod"}}},
      {"Fabric", " fabric ", {"latest", "", "1.20 pre", "1.20.1"}, "", {},
       {{"project_type:mod"}, {"categories:fabric"}, {"versions:1.20.1"}}},
      {"Fabric", "All", {}, "client", {"a", "b"},
       {{"project_type:mod"}, {"categories:All"}, {"client_side:required", "client_side:optional"},
        {"categories:a", "categories:b"}}},
      {"Vanilla", "", {"1.21"}, "", {}, {{"project_type:mod"}, {"versions:1.21"}}},
      {"Quilt", "", {}, "", {}, {{"project_type:mod"}, {"categories:quilt"}}},
      {"Mohist", "", {}, "", {}, {{"project_type:mod", "project_type:plugin"}}},
  };
  // The lists are compared whole, so the order of the groups counts too: project type, loader,
  // versions or environment, then categories.
  for (const Case& c : cases)
    EXPECT_EQ(catalog_facets(c.core, c.loader, c.versions, c.environment, c.categories), c.groups) << c.core;
}

}  // namespace
}  // namespace ov::addons
