// The add-on commands on local servers: the companion add-on's status,
// install and removal; the installed list, switching and deleting; and
// adding files, with the queue a running server fills and its next start
// applies.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "addon_fixtures.hpp"
#include "addons/addon_adding.hpp"
#include "addons/addon_files.hpp"
#include "addons/addon_updates.hpp"
#include "addons/companion.hpp"
#include "addons/pending_queue.hpp"
#include "core/base64.hpp"
#include "files/uploads.hpp"
#include "support/modrinth_fake.hpp"
#include "support/tiny_zip.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"

namespace ov::addons {
namespace {

using test::ZipItem;
namespace fs = std::filesystem;

using test::names_in;

// Drives the add-on commands against server folders built on disk and checks replies, error texts,
// audit lines and the files left behind. The fixture writes bundled builds numbered 22 into a
// resources folder and registers that folder before a test body runs, so status and install have
// something to compare and copy. Tests then make a server record, seed its plugins or mods folder,
// and call the commands directly or through the window and web entry points. What happens outside
// the add-on folder is read from the app folder: trash, restore, pending and uploads. The queue
// tests depend on order: start, add while running, stop, wait for the end, start again.
class AddonCommands : public test::LocalServerTest {
 protected:
  fs::path root;
  fs::path resources;
  void SetUp() override {
    test::LocalServerTest::SetUp();
    root = home() / "servers";
    resources = home() / "resources";
    // The content of a bundled file repeats its own name, so a test that reads an installed jar
    // can tell which build was copied. The number 22 before the extension is what the status later
    // reports as the latest version.
    for (const char* name : {"Ostrivelkane-22.jar", "Ostrivelkane-mod-mc1_21_1-22.jar",
                             "Ostrivelkane-fabric-1.21.4-22.jar", "Ostrivelkane-pumpkin-26.45-22.wasm"})
      test::write_file(resources / name, std::string("build of ") + name);
    // Must come after the files are written and before any status or install call, since those
    // commands look for their builds in this folder.
    set_bundled_addon_dir(resources);
  }
  ServerInstance server(const std::string& id, const std::string& core, const std::string& version) {
    return test::addon_server(root, id, core, version);
  }
  // Folds success and failure into one string, so a test can compare the whole reply text and a
  // failed call shows its error in the mismatch.
  std::string window(std::string_view command, json::Value args) {
    auto reply = window_invoke(app, command, args);
    return reply ? *reply : "error: " + reply.error();
  }
};

TEST_F(AddonCommands, TheStatusSaysWhyAServerCannotTakeTheAddOnAndWhichBuildItHas) {
  server("vanilla", "Vanilla", "1.21.4");
  // The whole JSON text is compared, so the order of the fields and the nulls count as well as the
  // values. The folder path is pasted in unescaped, which holds as long as the test path needs no
  // JSON escaping.
  EXPECT_EQ(window("addon_status", {{"id", "vanilla"}}),
            R"({"supported":false,"reason":"Vanilla에 설치할 수 있는 것이 아직 없어요. Paper·Purpur·Folia·NeoForge·Fabric·Pumpkin에서만 돼요.",)"
            R"("kind":"플러그인","installed":false,"installedVersion":null,"latestVersion":22,"needsUpdate":false,)"
            R"("running":false,"folder":")" + (root / "vanilla" / "ostrivelkane").string() + R"("})");

  ServerInstance paper = server("paper", "Paper", "1.21.4");
  // Both files are empty, so the version can come only from the file name. With 20 and 21 side by
  // side the higher one is reported, and as 21 is below the bundled 22 an update is needed.
  test::write_file(fs::path(paper.path) / "plugins" / "Ostrivelkane-20.jar", "");
  test::write_file(fs::path(paper.path) / "plugins" / "Ostrivelkane-21.jar", "");
  auto status = addon_status(app, "paper");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->installedVersion, 21u);
  EXPECT_TRUE(status->needsUpdate);
  EXPECT_EQ(status->folder, (fs::path(paper.path) / "plugins" / "Ostrivelkane").string());

  // NeoForge itself is supported but 1.20.1 is not among the versions served, so the reason names
  // the versions that work instead of the server kinds.
  server("neo", "NeoForge", "1.20.1");
  status = addon_status(app, "neo");
  EXPECT_EQ(status->kind, "모드");
  EXPECT_EQ(status->reason,
            "마인크래프트 1.20.1용 모드는 아직 제공하지 않아요. 지금은 1.21, 1.21.1, 1.21.2, 1.21.3, 1.21.4, 1.21.5, "
            "1.21.6, 1.21.7, 1.21.8, 1.21.9, 1.21.10, 1.21.11, 26.1, 26.1.1, 26.1.2, 26.2 에서 돼요.");
  EXPECT_EQ(addon_status(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

TEST_F(AddonCommands, InstallReplacesEarlierBuildsAndRemovalKeepsWhatTheAddOnRecorded) {
  ServerInstance paper = server("paper", "Paper", "1.21.4");
  fs::path plugins = fs::path(paper.path) / "plugins";
  // Three neighbours with different fates: the enabled build 20 is replaced, the switched-off
  // build 19 stays as it is, and the add-on's data folder is not touched by install or removal.
  test::write_file(plugins / "Ostrivelkane-20.jar", "old");
  test::write_file(plugins / "Ostrivelkane-19.jar.disabled", "off");
  test::write_file(plugins / "Ostrivelkane" / "live.json", "{}");
  auto status = install_addon(app, "paper");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(names_in(plugins),
            (std::vector<std::string>{"Ostrivelkane", "Ostrivelkane-19.jar.disabled", "Ostrivelkane-22.jar"}));
  EXPECT_EQ(test::read_file(plugins / "Ostrivelkane-22.jar"), "build of Ostrivelkane-22.jar");
  EXPECT_EQ(status->installedVersion, 22u);
  EXPECT_FALSE(status->needsUpdate);
  // An audit line reads as action, a bar, then detail; back() is the newest, so this must be
  // checked before another command adds its own line.
  EXPECT_EQ(test::audit_of("paper").back(), "기록 애드온 설치|버전 22을(를) plugins 폴더에 설치했어요.");

  // Removal takes away the enabled jar alone. The disabled build 19 is still in the folder
  // afterwards, yet installed is false, so a switched-off copy does not count as installed.
  status = remove_addon(app, "paper");
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->installed);
  EXPECT_EQ(names_in(plugins), (std::vector<std::string>{"Ostrivelkane", "Ostrivelkane-19.jar.disabled"}));
  EXPECT_TRUE(fs::exists(plugins / "Ostrivelkane" / "live.json"));

  server("forge", "Forge", "1.20.1");
  EXPECT_EQ(install_addon(app, "forge").error(),
            "Forge에는 설치할 수 없어요. Paper·Purpur·Folia·NeoForge·Fabric·Pumpkin에서만 돼요.");
  // Done last because the installs above need this bundled jar. The error now concerns the app's
  // own files, not the server, which is still a supported one.
  fs::remove(resources / "Ostrivelkane-22.jar");
  EXPECT_EQ(install_addon(app, "paper").error(), "앱에 담긴 애드온 파일이 없어요. 앱을 다시 설치해 보세요.");
}

TEST_F(AddonCommands, ModServersGetTheirExtrasAndPumpkinItsPermissionAndTimeZone) {
  test::ModrinthFake modrinth;
  // The two spark versions share number and game version and differ in loader and file, so finding
  // the NeoForge jar in mods proves the loader was part of the choice.
  modrinth.add_version(std::string(kSparkProjectId), "sp-fabric", "1.10.1", {"1.21.1"}, {"fabric"},
                       {{"spark-1.10.1-fabric.jar", "SPARK-FABRIC"}});
  modrinth.add_version(std::string(kSparkProjectId), "sp-neo", "1.10.1", {"1.21.1"}, {"neoforge"},
                       {{"spark-1.10.1-neoforge.jar", "SPARK-NEO"}});
  ServerInstance neo = server("neo", "NeoForge", "1.21.1");
  fs::path neo_mods = fs::path(neo.path) / "mods";
  auto status = install_addon(app, "neo");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(names_in(neo_mods),
            (std::vector<std::string>{"Ostrivelkane-mod-mc1_21_1-22.jar", "spark-1.10.1-neoforge.jar"}));
  EXPECT_EQ(test::read_file(neo_mods / "spark-1.10.1-neoforge.jar"), "SPARK-NEO");
  EXPECT_EQ(test::audit_of("neo").back(),
            "기록 애드온 설치|버전 22을(를) mods 폴더에 설치했어요. spark 프로파일러(spark-1.10.1-neoforge.jar)도 "
            "함께 넣었어요.");
  fs::remove(neo_mods / "spark-1.10.1-neoforge.jar");
  // Spark is back under another file name and in a jar with Fabric metadata. The install must
  // still recognise it: the audit line no longer mentions spark and no request goes out.
  test::write_fabric_jar(neo_mods / "spark-1.10.jar", "Spark", "spark", "1.10");
  // The count is taken after the first install, so the comparison covers just the second one.
  size_t asked = modrinth.requests().size();
  ASSERT_TRUE(install_addon(app, "neo"));
  EXPECT_EQ(test::audit_of("neo").back(), "기록 애드온 설치|버전 22을(를) mods 폴더에 설치했어요.");
  EXPECT_EQ(modrinth.requests().size(), asked) << "spark is there: nothing asked";

  // A Fabric server without Fabric API fetches it; no fitting version stops the install.
  ServerInstance fabric = server("fabric", "Fabric", "1.21.4");
  fs::path fabric_mods = fs::path(fabric.path) / "mods";
  // The project exists but has no versions yet, so the lookup fails for want of a fitting version
  // and not for an unknown project.
  modrinth.add_project(std::string(kFabricApiProjectId), "Fabric API");
  EXPECT_EQ(install_addon(app, "fabric").error(),
            "함께 필요한 Fabric API를 찾지 못해 설치하지 않았어요(1.21.4 · fabric와 맞는 배포본이 없어요.)." +
                std::string(18, ' ') + "마인크래프트 1.21.4용 Fabric API가 아직 없을 수 있어요.");
  // Still empty: the required library is settled before the add-on's own jar goes in, so a failed
  // install does not leave a mod that cannot load.
  EXPECT_EQ(names_in(fabric_mods), std::vector<std::string>{});
  // The last argument is the announced SHA-512, 128 hex digits long as such a hash is, but it does
  // not match the file's content. The download therefore arrives and is then refused.
  modrinth.add_version(std::string(kFabricApiProjectId), "fa-bad", "0.119.0", {"1.21.4"}, {"fabric"},
                       {{"fabric-api-0.119.0.jar", "FABRIC-API-OLD"}}, json::Value::array(), std::string(128, 'a'));
  EXPECT_EQ(install_addon(app, "fabric").error(),
            "함께 필요한 Fabric API를 다운로드하지 못했어요: 모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 "
            "설치하지 않았어요.");
  EXPECT_EQ(names_in(fabric_mods), std::vector<std::string>{});
  EXPECT_EQ(names_in(app_dir() / "server-data" / "fabric"), std::vector<std::string>{}) << "no download left";

  // The version with the wrong hash has to go first, so that 0.119.1 is the one on offer for the
  // next attempt.
  modrinth.clear_versions(std::string(kFabricApiProjectId));
  test::write_fabric_jar(fabric_mods / "fabric-api-old.jar.disabled", "fabric-api", "Fabric API", "0.1");
  modrinth.add_version(std::string(kFabricApiProjectId), "fa", "0.119.1", {"1.21.4"}, {"fabric"},
                       {{"fabric-api-0.119.1.jar", "FABRIC-API"}});
  ASSERT_TRUE(install_addon(app, "fabric")) << "a switched-off copy does not count";
  EXPECT_EQ(test::read_file(fabric_mods / "fabric-api-0.119.1.jar"), "FABRIC-API");
  EXPECT_NE(test::audit_of("fabric").back().find("함께 필요한 fabric-api-0.119.1.jar도 받았어요."), std::string::npos);

  ServerInstance pumpkin = server("pumpkin", "Pumpkin", "0.1.0-dev+26.2-26.45");
  // The settings file has to exist with some content of its own, because the install is expected
  // to write the plugin's permission into it.
  test::write_file(fs::path(pumpkin.path) / "pumpkin.toml", "[networking]\n");
  ASSERT_TRUE(install_addon(app, "pumpkin"));
  EXPECT_TRUE(fs::exists(fs::path(pumpkin.path) / "plugins" / "Ostrivelkane-pumpkin-26.45-22.wasm"));
  EXPECT_NE(test::read_file(fs::path(pumpkin.path) / "pumpkin.toml").find("fs.write.data"), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(pumpkin.path) / "plugins" / "data" / "ostrivelkane" / "timezone.json"));
}

TEST_F(AddonCommands, TheListReadsBothFoldersFromTheJarsAndSortsByName) {
  ServerInstance fabric = server("fabric", "Fabric", "1.21.4");
  fs::path folder(fabric.path);
  // The displayed name comes from the metadata inside the jar, so a.jar is listed as gamma and
  // b.jar.disabled as alpha, the reverse of their file order.
  test::write_jar(folder / "mods" / "a.jar",
                  {{ZipItem::File, "fabric.mod.json", test::fabric_mod_json("gamma", "gamma", "3.0")},
                   {ZipItem::File, "icon.png", test::kTinyPng}});
  test::write_fabric_jar(folder / "mods" / "b.jar.disabled", "alpha", "alpha", "1.0");
  test::write_jar(folder / "plugins" / "c.jar", {{ZipItem::File, "plugin.yml", "name: Beta\nversion: 2\n"}});
  // Neither of these two may show up. Foo.JAR shows that the extension is matched with its case,
  // so an upper-case ending is not an add-on.
  test::write_file(folder / "mods" / "readme.txt", "");
  test::write_file(folder / "mods" / "Foo.JAR", "");
  // An empty file is no archive, so there is no metadata to read. The name falls back to the file
  // name without .jar, and the client-only hint can rest on nothing but that name.
  test::write_file(folder / "mods" / "Sodium-Fabric-0.5.jar", "");

  std::string rows = window("scan_addons", {{"id", "fabric"}});
  EXPECT_EQ(rows.find("readme"), std::string::npos);
  EXPECT_EQ(rows.find("Foo.JAR"), std::string::npos);
  EXPECT_TRUE(rows.starts_with(R"([{"fileName":"b.jar.disabled","name":"alpha","kind":"mod","enabled":false,)"
                               R"("metadata":"fabric.mod.json","compatibility":"","version":"1.0","icon":null},)"))
      << rows;
  auto list = scan_addons(app, "fabric");
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> names;
  for (const AddonEntry& e : *list) names.push_back(e.name);
  // The order ignores case. Sorted by bytes, Beta and Sodium would come before alpha and gamma.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma", "Sodium-Fabric-0.5"}));
  EXPECT_EQ((*list)[1].kind, "plugin");
  ASSERT_TRUE((*list)[2].icon);
  EXPECT_TRUE((*list)[2].icon->starts_with("data:image/png;base64,"));
  EXPECT_EQ((*list)[3].compatibility, "클라이언트 전용일 수 있어요");
  EXPECT_EQ((*list)[3].metadata, "jar 형식이 아님");

  ServerInstance pumpkin = server("pumpkin", "Pumpkin", "0.1.0-dev+26.2-26.45");
  // Pumpkin plugins end in .wasm and are switched off with .deactivated rather than .disabled.
  // Both endings are dropped for the shown name, giving chat-tools, and the jar beside it is not
  // listed.
  test::write_file(fs::path(pumpkin.path) / "plugins" / "chat-tools.wasm.deactivated", "");
  test::write_file(fs::path(pumpkin.path) / "plugins" / "x.jar", "");
  list = scan_addons(app, "pumpkin");
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], (AddonEntry{"chat-tools.wasm.deactivated", "chat-tools", "plugin", false, "", "", "", {}}));
  server("empty", "Paper", "1.21.4");
  EXPECT_TRUE(scan_addons(app, "empty")->empty());
}

TEST_F(AddonCommands, SwitchingRenamesWithoutEverReplacingAndRefusesBadNames) {
  ServerInstance fabric = server("fabric", "Fabric", "1.21.4");
  fs::path mods = fs::path(fabric.path) / "mods";
  test::write_file(mods / "sodium.jar", "s");
  // The reply is a JSON string, so the expected text carries its own quotes. Callers get the new
  // file name back, which they need to switch the add-on again.
  EXPECT_EQ(window("toggle_addon", {{"id", "fabric"}, {"fileName", "sodium.jar"}, {"kind", "mod"}}),
            "\"sodium.jar.disabled\"");
  EXPECT_EQ(test::audit_of("fabric").back(), "애드온 상태 변경|sodium.jar -> sodium.jar.disabled");
  EXPECT_EQ(*toggle_addon(app, "fabric", "sodium.jar.disabled", "mod"), "sodium.jar");

  // Both states of one name exist, so a plain rename would destroy one of them. The call must fail
  // and leave both contents as they were.
  test::write_file(mods / "x.jar", "on");
  test::write_file(mods / "x.jar.disabled", "off");
  auto clash = toggle_addon(app, "fabric", "x.jar", "mod");
  ASSERT_FALSE(clash);
  EXPECT_TRUE(clash.error().starts_with("애드온 상태를 변경할 수 없어요: ")) << clash.error();
  EXPECT_EQ(test::read_file(mods / "x.jar"), "on");
  EXPECT_EQ(test::read_file(mods / "x.jar.disabled"), "off");

  // Two links that are refused for different reasons: link.jar leads out of the server folder
  // altogether, while deep-link.jar stays inside it but leads to a subfolder of mods, not to a
  // file directly in the add-on folder.
  fs::create_symlink(home() / "elsewhere.jar", mods / "link.jar");
  test::write_file(home() / "elsewhere.jar", "");
  test::write_file(mods / "inner" / "deep.jar", "");
  fs::create_symlink(mods / "inner" / "deep.jar", mods / "deep-link.jar");
  struct Refusal {
    std::string name, kind, error;
  };
  // Names with either kind of slash, dot names and the empty name are refused before any lookup.
  // The kind is compared exactly: "plugin" means the plugins folder, which this server lacks,
  // while "Plugin" gets past that point and fails on the missing file.
  for (const Refusal& r : std::vector<Refusal>{
           {"mods/x.jar", "mod", "파일 경로가 형식이 맞지 않아요."},
           {"..\\x.jar", "mod", "파일 경로가 형식이 맞지 않아요."},
           {"..", "mod", "파일 경로가 형식이 맞지 않아요."},
           {".", "mod", "파일 경로가 형식이 맞지 않아요."},
           {"", "mod", "파일 경로가 형식이 맞지 않아요."},
           {"missing.jar", "Plugin", "대상을 찾을 수 없어요."},
           {"sodium.jar", "plugin", "애드온 폴더를 찾을 수 없어요."},
           {"link.jar", "mod", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
           {"deep-link.jar", "mod", "허용된 애드온 폴더 밖의 파일은 변경할 수 없어요."},
       }) {
    SCOPED_TRACE(r.name + " " + r.kind);
    EXPECT_EQ(toggle_addon(app, "fabric", r.name, r.kind).error(), r.error);
    // Deleting must refuse with the same words as switching. Running it second on the same name
    // works because the refused switch changed nothing.
    EXPECT_EQ(delete_addon(app, "fabric", r.name, r.kind).error(), r.error);
  }

  ServerInstance pumpkin = server("pumpkin", "Pumpkin", "0.1.0-dev+26.2-26.45");
  test::write_file(fs::path(pumpkin.path) / "plugins" / "chat.wasm", "");
  EXPECT_EQ(*toggle_addon(app, "pumpkin", "chat.wasm", "plugin"), "chat.wasm.deactivated");
}

TEST_F(AddonCommands, TwoDeletionsOfOneNameInOneSecondKeepBothFilesInTheTrash) {
  ServerInstance paper = server("paper", "Paper", "1.21.4");
  fs::path plugins = fs::path(paper.path) / "plugins";
  for (const char* content : {"first", "second"}) {
    // The second round writes the jar again under the same name right after the first was moved
    // away, so the two trash names must differ even when their times are equal.
    test::write_file(plugins / "Chunky.jar", content);
    ASSERT_TRUE(delete_addon(app, "paper", "Chunky.jar", "plugin"));
  }
  fs::path trash = app_dir() / "server-data" / "paper" / "trash";
  std::vector<std::string> stored = names_in(trash);
  ASSERT_EQ(stored.size(), 2u);
  std::string both;
  for (const std::string& name : stored) {
    EXPECT_TRUE(name.ends_with("-Chunky.jar")) << name;
    both += test::read_file(trash / name);
  }
  // Stored names need not sort in the order of deletion, so either order is accepted; what matters
  // is that neither content was lost.
  EXPECT_TRUE(both == "firstsecond" || both == "secondfirst");
  EXPECT_FALSE(fs::exists(plugins / "Chunky.jar"));
  EXPECT_EQ(test::audit_of("paper").back(), "애드온 삭제|Chunky.jar");
}

TEST_F(AddonCommands, AddingToAStoppedServerKeepsTheOlderVersionForARollback) {
  ServerInstance fabric = server("fabric", "Fabric", "1.21.4");
  fs::path mods = fs::path(fabric.path) / "mods";
  // Old and new jar have different file names but the same mod id. Copying alone would leave two
  // versions of one mod in the folder, so the older one has to be found and moved out.
  test::write_fabric_jar(mods / "sodium-0.5.8.jar", "sodium", "Sodium", "0.5.8");
  fs::path picked = home() / "Downloads" / "sodium-0.6.0.jar";
  test::write_fabric_jar(picked, "sodium", "Sodium", "0.6.0");
  EXPECT_EQ(window("add_addon_files", {{"id", "fabric"}, {"paths", {picked.string()}}}),
            R"({"added":["sodium-0.6.0.jar"],"replaced":["sodium-0.5.8.jar"],"queued":[]})");
  EXPECT_EQ(names_in(mods), std::vector<std::string>{"sodium-0.6.0.jar"});
  std::vector<std::string> kept = names_in(app_dir() / "server-data" / "fabric" / "restore" / "addons");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with("-sodium-0.5.8.jar"));
  // The picked file is copied, not moved: the user's download stays where it was.
  EXPECT_TRUE(fs::exists(picked));
  EXPECT_EQ(test::audit_of("fabric").back(), "직접 추가|sodium-0.6.0.jar을(를) 넣었어요.");

  // Creates a folder named x.jar, which passes the check on the ending but is not a file that can
  // be added.
  test::write_file(home() / "x.jar" / "inside", "");
  struct Refusal {
    std::string path, error;
  };
  // The test never writes sodium.jar.disabled, yet the error is about its ending, so the ending is
  // checked before existence. A path ending in ".." has no file name to use.
  for (const Refusal& r : std::vector<Refusal>{
           {(home() / "sodium.jar.disabled").string(), "sodium.jar.disabled은(는) .jar 파일이 아니에요."},
           {(home() / "Downloads" / "..").string(), "파일 이름을 읽을 수 없어요."},
           {(home() / "x.jar").string(), "x.jar을(를) 찾을 수 없어요."},
       })
    EXPECT_EQ(add_addon_files(app, Caller::window(), "fabric", {r.path}).error(), r.error);
  EXPECT_EQ(add_addon_files(app, Caller::window(), "fabric", {}).error(), "추가할 .jar 파일이 없어요.");
  // browsers and agents name only what they uploaded
  EXPECT_EQ(add_addon_files(app, Caller::account("mia"), "fabric", {picked.string()}).error(), "웹에서는 할 수 없는 일이에요.");
  ServerInstance pumpkin = server("pumpkin", "Pumpkin", "0.1.0-dev+26.2-26.45");
  test::write_file(home() / "chat.jar", "");
  EXPECT_EQ(add_addon_files(app, Caller::window(), "pumpkin", {(home() / "chat.jar").string()}).error(),
            "chat.jar은(는) Pumpkin 플러그인(.wasm) 파일이 아니에요.");
}

TEST_F(AddonCommands, BrowsersAndAgentsNameOnlyFilesTheyUploaded) {
  ServerInstance paper = server("paper", "Paper", "1.21.4");
  fs::path plugins = fs::path(paper.path) / "plugins";
  std::string jar = base64_encode(test::zip_of({{"plugin.yml", "name: Chunky\n"}}));
  const Caller mia = Caller::account("mia");
  auto stored = files::stash_upload(app, mia, "chunky.jar", jar);
  ASSERT_TRUE(stored) << stored.error();
  // The refusal must not use up the upload either, since its owner adds the same stored path
  // successfully right after.
  EXPECT_EQ(web_invoke(app, "add_addon_files", {{"id", "paper"}, {"paths", {*stored}}}, Caller::account("kim")).error(),
            "웹에서는 할 수 없는 일이에요.")
      << "another account's upload";
  auto added = web_invoke(app, "add_addon_files", {{"id", "paper"}, {"paths", {*stored}}}, mia);
  ASSERT_TRUE(added) << added.error();
  // The keys come in alphabetical order here, unlike in the window's reply text, where replaced
  // stands before queued.
  EXPECT_EQ(added->dump(), R"({"added":["chunky.jar"],"queued":[],"replaced":[]})");
  EXPECT_TRUE(fs::exists(plugins / "chunky.jar"));

  fs::path uploads = app_dir() / "uploads";
  test::write_file(home() / "evil.jar", "E");
  // This folder's name begins with "uploads", so comparing paths as plain text would let it pass.
  // The check has to respect where a folder name ends.
  test::write_file(app_dir() / "uploads_x" / "evil.jar", "E");
  fs::create_directories(uploads / "1-1");
  // The link itself lies in the uploads folder but leads out of it, so looking at the path alone
  // is not enough; it has to be resolved.
  fs::create_symlink(home() / "evil.jar", uploads / "1-1" / "link.jar");
  // A new upload is needed because the first has already been added. It is paired with an outside
  // path in each call below.
  auto again = files::stash_upload(app, mia, "other.jar", jar);
  ASSERT_TRUE(again) << again.error();
  for (const fs::path& path : {home() / "evil.jar", uploads / ".." / ".." / ".." / "home" / "evil.jar",
                               app_dir() / "uploads_x" / "evil.jar", uploads / "1-1" / "link.jar"}) {
    SCOPED_TRACE(path.string());
    // one outside path refuses the whole call, the uploaded file with it
    EXPECT_EQ(web_invoke(app, "add_addon_files", {{"id", "paper"}, {"paths", {*again, path.string()}}}, mia).error(),
              "웹에서는 할 수 없는 일이에요.");
  }
  // Even the valid upload of the refused calls did not get in, so the paths are all checked before
  // the first copy.
  EXPECT_EQ(names_in(plugins), std::vector<std::string>{"chunky.jar"});
}

TEST_F(AddonCommands, UploadsAreAddedUnderTheirLastNameAndLeaveNothingInTheUploadsFolder) {
  server("paper", "Paper", "1.21.4");
  std::string jar_bytes = test::zip_of({{"plugin.yml", "name: X\n"}});
  // The folders in the sent name are dropped: "../mods/x.jar" becomes x.jar and lands in plugins,
  // the folder that fits a Paper server.
  auto added = add_addon_upload(app, Caller::account("mia"), "paper", {{"../mods/x.jar", base64_encode(jar_bytes)}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->added, std::vector<std::string>{"x.jar"});
  EXPECT_TRUE(fs::exists(root / "paper" / "plugins" / "x.jar"));
  // The first file decodes and the second does not, and the call fails as a whole.
  EXPECT_EQ(add_addon_upload(app, Caller::account("mia"), "paper", {{"y.jar", base64_encode("y")}, {"z.jar", "not base64!"}}).error(),
            "올린 파일을 읽을 수 없어요.");
  EXPECT_EQ(add_addon_upload(app, Caller::account("mia"), "paper", {{"notes.txt", base64_encode("n")}}).error(),
            "notes.txt은(는) .jar 파일이 아니에요.");
  // Checked after one success and two failures, so it covers cleaning up on both ways out.
  EXPECT_EQ(names_in(app_dir() / "uploads"), std::vector<std::string>{});
}

TEST_F(AddonCommands, ARunningServerQueuesWhatWouldDisplaceAFileAndItsNextStartAppliesIt) {
  ServerInstance s = add_server("live", "boot\ndone\n");
  fs::path plugins = fs::path(s.path) / "plugins";
  test::write_jar(plugins / "chunky-1.0.jar", {{ZipItem::File, "plugin.yml", "name: Chunky\nversion: 1.0\n"}});
  ASSERT_TRUE(start_instance(app, Road::Window, "live"));
  ASSERT_TRUE(ready("live"));
  // Switching is refused while the server runs, whereas adding is allowed below because it can
  // wait in the queue.
  EXPECT_EQ(toggle_addon(app, "live", "chunky-1.0.jar", "plugin").error(),
            "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");

  fs::path picked = home() / "chunky-1.1.jar";
  test::write_jar(picked, {{ZipItem::File, "plugin.yml", "name: Chunky\nversion: 1.1\n"}});
  fs::path fresh = home() / "brand-new.jar";
  test::write_file(fresh, "new");
  // One call, two outcomes: chunky-1.1 would displace the 1.0 jar in use and is queued, while
  // brand-new.jar displaces nothing and goes straight into plugins.
  auto added = add_addon_files(app, Caller::window(), "live", {picked.string(), fresh.string()});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->queued, std::vector<std::string>{"chunky-1.1.jar"});
  EXPECT_EQ(added->added, std::vector<std::string>{"brand-new.jar"});
  EXPECT_TRUE(fs::exists(picked));
  EXPECT_EQ(test::audit_of("live").back(),
            "직접 추가 (재시작 대기)|brand-new.jar, chunky-1.1.jar을(를) 넣었어요.");
  auto waiting = web_invoke(app, "list_pending_addons", {{"id", "live"}});
  ASSERT_TRUE(waiting) << waiting.error();
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ((*waiting)[0]["source"], "직접 넣음");
  EXPECT_EQ((*waiting)[0]["replaces"], "chunky-1.0.jar");
  EXPECT_EQ((*waiting)[0]["fromVersion"], "1.0");
  EXPECT_EQ((*waiting)[0]["toVersion"], "1.1");
  EXPECT_TRUE((*waiting)[0]["id"].get<std::string>().ends_with("-0"));
  fs::path staged = app_dir() / "server-data" / "live" / "pending" / (*waiting)[0]["staged"].get<std::string>();
  // The staged copy is readable and writable by its owner and nobody else; the mask drops the file
  // type bits before comparing.
  EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // a second file is queued, cancelled, and cancelled again
  fs::path again = home() / "brand-new.jar";
  // The same file went straight in the first time. Now a brand-new.jar is in plugins, so adding it
  // again would displace that one and it is queued as the second entry.
  auto second = add_addon_files(app, Caller::window(), "live", {again.string()});
  ASSERT_TRUE(second) << second.error();
  auto queue = list_pending_addons("live");
  ASSERT_EQ(queue->size(), 2u);
  std::string cancel = (*queue)[1].id;
  EXPECT_TRUE(cancel_pending_addon(app, "live", cancel));
  EXPECT_EQ(cancel_pending_addon(app, "live", cancel).error(), "이미 처리된 항목이에요.");
  EXPECT_EQ(test::audit_of("live").back(), "대기 취소|" + cancel);

  ASSERT_TRUE(stop_instance(app, "live"));
  // The next start must not come before the old process has ended, so this polls for up to ten
  // seconds.
  ASSERT_TRUE(test::eventually([&] { return !running("live"); }, std::chrono::seconds(10)));
  ASSERT_TRUE(start_instance(app, Road::Window, "live"));
  // No waiting here: the queue is already applied when the start call returns. The cancelled entry
  // has no part in it, and brand-new.jar is the copy from the first add.
  EXPECT_EQ(names_in(plugins), (std::vector<std::string>{"brand-new.jar", "chunky-1.1.jar"}));
  std::vector<std::string> kept = names_in(app_dir() / "server-data" / "live" / "restore" / "addons");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with("-chunky-1.0.jar"));
  EXPECT_TRUE(list_pending_addons("live")->empty());
  std::vector<std::string> audit = test::audit_of("live");
  // Searched for in the whole log rather than taken from the end, so other lines written during
  // the start do not matter.
  EXPECT_NE(std::find(audit.begin(), audit.end(), "대기하던 업데이트 적용|Chunky 1.0 -> 1.1"), audit.end());
}

// A jar of the same name while the server runs: the next start puts it in and
// keeps the one it replaces, which the rollback lists.
TEST_F(AddonCommands, ASameNameJarAddedToARunningServerLeavesARollback) {
  ServerInstance s = add_server("live", "boot\ndone\n");
  fs::path plugins = fs::path(s.path) / "plugins";
  // Plain text instead of an archive, so there is no id or version to match by; the file name
  // alone has to link the new jar to the old one.
  test::write_file(plugins / "chunky.jar", "version one");
  auto started = start_instance(app, Road::Window, "live");
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(ready("live"));
  fs::path picked = home() / "Downloads" / "chunky.jar";
  test::write_file(picked, "version two");
  auto added = add_addon_files(app, Caller::window(), "live", {picked.string()});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->queued, std::vector<std::string>{"chunky.jar"});
  EXPECT_EQ(test::read_file(plugins / "chunky.jar"), "version one") << "nothing changes while it runs";
  auto queue = list_pending_addons("live");
  ASSERT_EQ(queue->size(), 1u);
  EXPECT_EQ((*queue)[0].replaces, "chunky.jar");

  ASSERT_TRUE(stop_instance(app, "live"));
  ASSERT_TRUE(test::eventually([&] { return !running("live"); }, std::chrono::seconds(10)));
  auto again = start_instance(app, Road::Window, "live");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(test::read_file(plugins / "chunky.jar"), "version two");
  auto rollbacks = list_addon_rollbacks("live");
  ASSERT_TRUE(rollbacks) << rollbacks.error();
  ASSERT_EQ(rollbacks->size(), 1u);
  EXPECT_EQ((*rollbacks)[0].fileName, "chunky.jar");
  // fileName is the name the jar had in plugins, storedName the one it is kept under in the
  // restore folder. The content proves that the replaced jar was kept and not the new one.
  fs::path kept = app_dir() / "server-data" / "live" / "restore" / "addons" / (*rollbacks)[0].storedName;
  EXPECT_EQ(test::read_file(kept), "version one");
}

TEST_F(AddonCommands, FilesQueuedAtOnceForOneServerAreAllKept) {
  ServerInstance s = add_server("live", "boot\ndone\n");
  fs::path plugins = fs::path(s.path) / "plugins";
  constexpr int kFiles = 12;
  // Each file gets an older namesake in plugins, so all twelve adds have to go through the queue
  // instead of being copied in directly.
  for (int i = 0; i < kFiles; ++i) test::write_file(plugins / ("a" + std::to_string(i) + ".jar"), "old");
  ASSERT_TRUE(start_instance(app, Road::Window, "live"));
  ASSERT_TRUE(ready("live"));
  std::vector<std::future<Result<AddonAddResult>>> calls;
  for (int i = 0; i < kFiles; ++i) {
    // Every pick has a folder of its own, so its name can equal the installed one without the
    // picks overwriting each other.
    fs::path picked = home() / ("pick" + std::to_string(i)) / ("a" + std::to_string(i) + ".jar");
    test::write_file(picked, "new");
    // The async policy forces a thread per call, so the adds really overlap. The path is captured
    // by value because the loop variable is gone before the call may run.
    calls.push_back(std::async(std::launch::async, [this, picked] {
      return add_addon_files(app, Caller::window(), "live", {picked.string()});
    }));
  }
  for (auto& call : calls) {
    auto added = call.get();
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->queued.size(), 1u);
  }
  auto queue = list_pending_addons("live");
  ASSERT_TRUE(queue) << queue.error();
  // The sets collapse duplicates while the queue size shows lost entries. Only twelve on all three
  // counts means that no entry was overwritten, no id given twice and no file queued twice.
  std::set<std::string> ids, files;
  for (const Waiting& w : *queue) ids.insert(w.id), files.insert(w.fileName);
  EXPECT_EQ(queue->size(), size_t{kFiles}) << "no staging lost another's entry";
  EXPECT_EQ(ids.size(), size_t{kFiles});
  EXPECT_EQ(files.size(), size_t{kFiles});
}

}  // namespace
}  // namespace ov::addons
