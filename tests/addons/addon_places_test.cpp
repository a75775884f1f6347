// The add-on commands run alike on a server of this computer, one on a real
// sshd and one on the fake panel: the same case on each place, the replies
// and the add-on folders afterwards compared. Where a place answers
// otherwise by design (a remote host knows only file names, keeps no earlier
// files, checks names its own way), the row says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "addons/companion.hpp"
#include "core/base64.hpp"
#include "live/companion_files.hpp"
#include "power/local_servers.hpp"
#include "servers/instance_store.hpp"
#include "servers/three_places.hpp"
#include "support/modrinth_fake.hpp"

namespace ov::addons {
namespace {

using files::Place;
using test::Tree;

// The base fixture supplies the app, the three servers and the calls to them; this class adds what
// add-on commands also need, a fake Modrinth and a log of app events. The local server is the
// yardstick: its folders are compared with those of the other two, and one place is then checked
// against a written-out tree, so that three equal but wrong results cannot pass.
class AddonPlaces : public test::ThreePlacesTest {
 protected:
  test::ModrinthFake modrinth;
  // The log is built from the inherited app, which exists by then because a base class is
  // constructed before the members of the derived one.
  test::EventLog events{app};

  void SetUp() override {
    ThreePlacesTest::SetUp();
    // The panel's server starts as offline, because several add-on commands refuse while it runs.
    // A case about a running server configures the states again.
    panel.configure({{"states", {{"abc123", "offline"}}}});
  }

  // Gives all stored servers the same core and version, so that the three places ask Modrinth for
  // the same loader and game version. A failed ASSERT leaves just this helper: the calling test is
  // marked as failed but goes on.
  void set_core(const std::string& core, const std::string& version) {
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      for (ServerInstance& s : list) s.core = core, s.version = version;
      return {};
    }));
  }

  // The add-on folders of a place: what the add-on commands may change.
  Tree addon_tree(Place place) const {
    // Keys are paths below the server folder. A folder has a key ending in a slash and empty
    // bytes, so "plugins/" passes its own prefix test and an empty add-on folder still shows up as
    // {"plugins/", ""}. The trash folder has another prefix and stays out, which lets a deleted
    // jar count as gone.
    Tree out;
    for (const auto& [path, bytes] : tree(place))
      if (path.starts_with("plugins/") || path.starts_with("mods/")) out[path] = bytes;
    return out;
  }

  // Both hosts are held against the local tree, so their agreement with each other follows. Names,
  // folders and bytes must all match.
  void expect_same_addon_folders() {
    EXPECT_EQ(addon_tree(Place::Ssh), addon_tree(Place::Local));
    EXPECT_EQ(addon_tree(Place::Panel), addon_tree(Place::Local));
  }

  // Looks up the newest audit entry by the place's server id and joins it as "action|detail". The
  // text is empty without an entry, so a missing record fails the comparison instead of reading an
  // empty optional.
  std::string last_action(Place place) {
    auto entry = test::last_audit(app, id_of(place));
    return entry ? entry->action + "|" + entry->detail : "";
  }
};

// The rows as (file name, kind, enabled), sorted: a remote host lists in its
// own order and knows no jar contents.
std::vector<std::string> row_keys(const std::string& reply) {
  // A row with fileName "off.jar.disabled", kind "plugin" and enabled false becomes
  // "off.jar.disabled|plugin|off". An "error: " reply is no JSON and makes the parse throw, which
  // fails the test.
  std::vector<std::string> keys;
  for (const auto& row : nlohmann::json::parse(reply))
    keys.push_back(row["fileName"].get<std::string>() + "|" + row["kind"].get<std::string>() + "|" +
                   (row["enabled"].get<bool>() ? "on" : "off"));
  // The order is by bytes, and expected lists must be written in it as well.
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(AddonPlaces, ScanToggleAndDeleteChangeEachPlacesOwnFolders) {
  set_core("Paper", "1.21.1");
  // The text file and the subfolder are bystanders: they must be missing from the listing and
  // still be there after the toggles and the deletion.
  seed({{"plugins/chunky.jar", "C"}, {"plugins/off.jar.disabled", "O"}, {"plugins/notes.txt", "n"},
        {"mods/", ""}, {"mods/m.jar", "M"}, {"mods/sub/", ""}});
  const std::vector<std::string> listed{"chunky.jar|plugin|on", "m.jar|mod|on", "off.jar.disabled|plugin|off"};
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    std::string scan = call(place, "scan_addons");
    // Stops here on an error reply, so the failure shows the reply itself and not a parse
    // exception.
    ASSERT_FALSE(scan.starts_with("error")) << scan;
    EXPECT_EQ(row_keys(scan), listed);
    // The match is on raw text, so it also pins the order of the keys and the exact empty values:
    // "" for the metadata, compatibility and version, null for the icon. The name is the file name
    // without ".jar".
    if (place != Place::Local) {
      EXPECT_NE(scan.find(R"({"fileName":"chunky.jar","name":"chunky","kind":"plugin","enabled":true,)"
                          R"("metadata":"","compatibility":"","version":"","icon":null})"),
                std::string::npos)
          << "only the name is known there: " << scan;
    }
    // Replies are JSON text, so the returned name carries its quotes. The toggle goes by the name
    // it is given: chunky.jar gains ".disabled", off.jar.disabled loses it.
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "chunky.jar"}, {"kind", "plugin"}}), R"("chunky.jar.disabled")");
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "off.jar.disabled"}, {"kind", "plugin"}}), R"("off.jar")");
    EXPECT_EQ(call(place, "delete_addon", {{"fileName", "m.jar"}, {"kind", "mod"}}), "null");
  }
  // The first seven characters are enough to tell a refusal, which leaves the wording free to
  // differ between the places.
  for (Place place : {Place::Local, Place::Ssh})
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "gone.jar"}, {"kind", "plugin"}}).substr(0, 7), "error: ");
  expect_same_addon_folders();
  // The bytes moved with the names: C now lies under the disabled name and O under the enabled
  // one, so the toggles renamed the files without mixing them up.
  EXPECT_EQ(addon_tree(Place::Local), (Tree{{"plugins/", ""}, {"plugins/chunky.jar.disabled", "C"}, {"plugins/off.jar", "O"},
                                            {"plugins/notes.txt", "n"}, {"mods/", ""}, {"mods/sub/", ""}}));
  // the deleted jar waits in each place's own trash
  EXPECT_EQ(test::names_in(app_dir() / "server-data" / local_id / "trash").size(), 1u);
  // On the hosts the trash lies inside the server folder, unlike the local one, so it is found in
  // the full tree. The prefix before "-m.jar" is not fixed here, so the name is matched by its end
  // and the bytes prove that it is the deleted file.
  for (Place place : {Place::Ssh, Place::Panel}) {
    size_t trashed = 0;
    for (const auto& [path, bytes] : tree(place))
      trashed += path.starts_with(".ostrivelkane-trash/") && path.ends_with("-m.jar") && bytes == "M";
    EXPECT_EQ(trashed, 1u) << test::place_name(place);
  }
  // The deletion is still the newest entry although the toggle of gone.jar came after it, so a
  // failed toggle leaves no audit entry.
  EXPECT_EQ(last_action(Place::Local), "애드온 삭제|m.jar");
  EXPECT_EQ(last_action(Place::Ssh), "삭제 (SSH)|m.jar");
  EXPECT_EQ(last_action(Place::Panel), "삭제 (패널)|m.jar");

  // names: this computer takes the name as given, the hosts check it as a typed name
  EXPECT_EQ(call(Place::Local, "toggle_addon", {{"fileName", "../x.jar"}, {"kind", "plugin"}}),
            "error: 파일 경로가 형식이 맞지 않아요.");
  for (Place place : {Place::Ssh, Place::Panel})
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "../x.jar"}, {"kind", "plugin"}}),
              "error: 이름에는 빗금을 넣을 수 없어요.");
  EXPECT_EQ(last_action(Place::Ssh), "삭제 (SSH)|m.jar") << "a refusal writes nothing";
}

// Switching x.jar off would rename it to x.jar.disabled, a name already taken by other bytes. A
// plain rename could overwrite OLD, so the command has to look for the target first and refuse.
TEST_F(AddonPlaces, ToggleNeverReplacesAFileOfTheNewName) {
  set_core("Paper", "1.21.1");
  seed({{"plugins/x.jar", "NEW"}, {"plugins/x.jar.disabled", "OLD"}});
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "x.jar"}, {"kind", "plugin"}}).substr(0, 7), "error: ");
  }
  expect_same_addon_folders();
  // One written-out tree is enough, since the three were just found equal. Both files keep their
  // own bytes.
  EXPECT_EQ(addon_tree(Place::Panel), (Tree{{"plugins/", ""}, {"plugins/x.jar", "NEW"}, {"plugins/x.jar.disabled", "OLD"}}));
}

// The two hosts learn in different ways that a server runs and refuse with different texts, so
// each command has a row with both answers.
TEST_F(AddonPlaces, ARunningServerOnEachHostRefusesWithItsOwnText) {
  set_core("Paper", "1.21.1");
  seed({{"plugins/a.jar", "A"}});
  // The SSH server counts as running through an entry in the app's own table; no process has to be
  // started on the host. The panel's server is running because the panel reports that state.
  app.remote().running.with([&](auto& table) { table[id] = RemoteRun{}; });
  panel.configure({{"states", {{"abc123", "running"}}}});
  std::string upload = base64_encode("JAR");
  // A panel text that begins with "<" is a note for the reader and not an expected reply; the loop
  // skips the panel call for such a row.
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string ssh, panel;
  } cases[] = {
      {"toggle_addon", {{"fileName", "a.jar"}, {"kind", "plugin"}}, "서버를 먼저 정지해주세요.",
       "서버가 켜져 있어요. 먼저 정지해주세요."},
      {"install_modrinth", {{"projectId", "p"}, {"projectType", "plugin"}, {"versionId", nullptr}},
       "켜져 있는 동안에는 SSH로 설치할 수 없어요. 먼저 정지해주세요.", "<asks Modrinth>"},
      {"apply_addon_updates", {{"fileNames", {"a.jar"}}}, "켜져 있는 동안에는 SSH로 갈아 끼울 수 없어요. 먼저 정지해주세요.",
       "서버가 켜져 있어요. 먼저 정지해주세요."},
      {"add_addon_upload", {{"files", {{{"name", "b.jar"}, {"data", upload}}}}},
       "켜져 있는 동안에는 SSH로 넣을 수 없어요. 먼저 정지해주세요.", "<takes it>"},
      {"install_addon", {}, "서버를 먼저 정지해주세요. 켜져 있는 동안에는 설치할 수 없어요.",
       "서버가 켜져 있어요. 먼저 정지해주세요."},
      {"remove_addon", {}, "서버를 먼저 정지해주세요.", "서버가 켜져 있어요. 먼저 정지해주세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(Place::Ssh, c.command, c.args), "error: " + c.ssh);
    // The skipped calls would not be refused: an install would ask Modrinth and break the check
    // below that no request was made, and an upload would add b.jar before the explicit call that
    // expects it to be new.
    if (!c.panel.starts_with("<")) {
      EXPECT_EQ(call(Place::Panel, c.command, c.args), "error: " + c.panel);
    }
  }
  EXPECT_TRUE(modrinth.requests().empty()) << "refused before Modrinth is asked";
  // a panel takes added files while its server runs
  EXPECT_EQ(call(Place::Panel, "add_addon_upload", {{"files", {{{"name", "b.jar"}, {"data", upload}}}}}),
            R"({"added":["b.jar"],"replaced":[],"queued":[]})");
  // After all the refused commands the SSH folder is exactly as seeded, so none of them did part
  // of its work before refusing.
  EXPECT_EQ(addon_tree(Place::Ssh), (Tree{{"plugins/", ""}, {"plugins/a.jar", "A"}}));
  // deleting is allowed while a host's server runs: the file goes to the trash
  for (Place place : {Place::Ssh, Place::Panel}) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "delete_addon", {{"fileName", "a.jar"}, {"kind", "plugin"}}), "null");
    // Looks for the one name and not at the whole tree, because the panel also holds the b.jar
    // uploaded above.
    EXPECT_EQ(addon_tree(place).count("plugins/a.jar"), 0u);
  }
}

// The steps build on each other: the jar installed first is the one the update replaces, and the
// replaced jar is what the rollback brings back.
TEST_F(AddonPlaces, InstallsUploadsUpdatesAndRollbacksOnEveryPlace) {
  set_core("Paper", "1.21.1");
  seed({{"plugins/", ""}});
  modrinth.add_project("chunky", "Chunky");
  modrinth.add_version("chunky", "c10", "1.0", {"1.21.1"}, {"paper"}, {{"chunky-1.0.jar", "CHUNKY 1.0"}});
  // An update is found by the SHA-512 of the installed file, so the hash is taken from the same
  // bytes that version c10 delivers. The inner call registers c11 before any install, yet an
  // install without a version id still takes c10 here.
  modrinth.set_update(test::sha512_hex("CHUNKY 1.0"), modrinth.add_version("chunky", "c11", "1.1", {"1.21.1"},
                                                                           {"paper"}, {{"chunky-1.1.jar", "CHUNKY 1.1"}}));
  // The last argument sets the hash that Modrinth reports. It has the 128 hex digits of a SHA-512
  // but does not belong to the bytes BAD, so the download succeeds and the check fails.
  modrinth.add_version("bad", "b1", "1", {"1.21.1"}, {"paper"}, {{"bad.jar", "BAD"}}, json::Value::array(),
                       std::string(128, '0'));
  const nlohmann::json install = {{"projectId", "chunky"}, {"projectType", "plugin"}, {"versionId", nullptr}};
  // The folder part of the uploaded name must have no effect: the reply says x.jar, and the file
  // lands in plugins, the folder for a Paper server, with no mods folder created.
  const nlohmann::json upload = {{"files", {{{"name", "../mods/x.jar"}, {"data", base64_encode("XJAR")}}}}};
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "install_modrinth", install), "null");
    EXPECT_EQ(call(place, "install_modrinth", {{"projectId", "bad"}, {"projectType", "plugin"}, {"versionId", nullptr}}),
              "error: 모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
    EXPECT_EQ(call(place, "add_addon_upload", upload), R"({"added":["x.jar"],"replaced":[],"queued":[]})");
  }
  expect_same_addon_folders();
  // No bad.jar appears, so the failed check between the two good calls left nothing behind.
  EXPECT_EQ(addon_tree(Place::Ssh),
            (Tree{{"plugins/", ""}, {"plugins/chunky-1.0.jar", "CHUNKY 1.0"}, {"plugins/x.jar", "XJAR"}}));
  EXPECT_EQ(last_action(Place::Ssh), "직접 추가 (SSH)|x.jar을(를) 넣었어요.");
  EXPECT_EQ(last_action(Place::Panel), "직접 추가 (패널)|x.jar을(를) 넣었어요.");
  size_t done = 0;
  // The name keeps the events of x.jar out of the count, and the stage keeps out those sent on the
  // way. A local install sends none, which is why three installs give two.
  for (const auto& e : events.all("remote-upload"))
    done += e.payload.find(R"("name":"chunky-1.0.jar")") != std::string::npos &&
            e.payload.find(R"("stage":"done")") != std::string::npos;
  EXPECT_EQ(done, 2u) << "one upload to the host, one to the panel";

  // a panel's jars are fetched through its file API to be hashed, so its
  // update is found and applied as anywhere else
  std::string found = call(Place::Local, "check_addon_updates");
  // This local reply becomes the expected text for the three places, so it must hold the update
  // before it is used. It is taken before the first apply, since the old jar and its hash are gone
  // afterwards.
  ASSERT_NE(found.find(R"("newFileName":"chunky-1.1.jar")"), std::string::npos) << found;
  const nlohmann::json apply = {{"fileNames", {"chunky-1.0.jar"}}};
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "check_addon_updates"), found);
    EXPECT_EQ(call(place, "apply_addon_updates", apply), R"({"applied":1,"queued":0})");
  }
  expect_same_addon_folders();
  // The 1.0 jar is replaced and not joined by 1.1. Modrinth does not know x.jar, which stays as it
  // was.
  EXPECT_EQ(addon_tree(Place::Ssh), (Tree{{"plugins/", ""}, {"plugins/chunky-1.1.jar", "CHUNKY 1.1"}, {"plugins/x.jar", "XJAR"}}));
  EXPECT_TRUE(last_action(Place::Ssh).starts_with("업데이트 적용 (SSH)|")) << last_action(Place::Ssh);
  EXPECT_EQ(last_action(Place::Panel), "업데이트 적용 (패널)|Chunky 1.0 -> 1.1");

  // only this computer keeps the replaced jar; a host holds no earlier files
  std::string kept = call(Place::Local, "list_addon_rollbacks");
  ASSERT_EQ(nlohmann::json::parse(kept).size(), 1u) << kept;
  // The stored name is made by the program, so it is read from the listing. The size check above
  // makes index 0 valid.
  std::string stored = nlohmann::json::parse(kept)[0]["storedName"];
  EXPECT_EQ(call(Place::Local, "rollback_addon_update", {{"storedName", stored}}), R"("chunky-1.0.jar")");
  for (auto [place, where] : {std::pair{Place::Ssh, "SSH"}, std::pair{Place::Panel, "패널"}}) {
    EXPECT_EQ(call(place, "list_addon_rollbacks"), "[]");
    EXPECT_EQ(call(place, "list_pending_addons"), "[]") << "the waiting queue is this computer's";
    EXPECT_EQ(call(place, "rollback_addon_update", {{"storedName", stored}}),
              std::string("error: 이전 버전으로 되돌리기은(는) 아직 ") + where + " 서버에서 할 수 없어요.");
  }
}

// One required file with a wrong hash must stop the whole set, because a mod without its
// dependencies may keep the server from starting.
TEST_F(AddonPlaces, DependencyInstallsCheckEveryFileBeforeTheFirstUpload) {
  set_core("Fabric", "1.21.1");
  seed({{"mods/", ""}});
  json::Value deps = json::Value::array({{{"project_id", "fabric-api"}, {"dependency_type", "required"}},
                                         {{"project_id", "cloth"}, {"dependency_type", "required"}}});
  modrinth.add_version("mymod", "m1", "1.0", {"1.21.1"}, {"fabric"}, {{"mymod.jar", "MYMOD"}}, deps);
  modrinth.add_version("fabric-api", "f1", "0.100", {"1.21.1"}, {"fabric"}, {{"fabric-api.jar", "FAPI"}});
  // As the last of the three files, cloth fails when the two others already have good downloads.
  // An installer that checked and placed them one by one would leave those two in the folder.
  modrinth.add_version("cloth", "c1", "15", {"1.21.1"}, {"fabric"}, {{"cloth.jar", "CLOTH"}}, json::Value::array(),
                       std::string(128, 'f'));
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(call(place, "install_addon_with_dependencies",
                   {{"projectId", "mymod"}, {"dependencies", {"fabric-api", "cloth"}}, {"installed", nullptr}}),
              "error: 모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
    EXPECT_EQ(addon_tree(place), (Tree{{"mods/", ""}})) << "the third file failed: none is put in place";
    // The same mod is installed again right after the failure, this time without cloth. The reply
    // counts the mod itself: mymod and fabric-api make 2.
    EXPECT_EQ(call(place, "install_addon_with_dependencies",
                   {{"projectId", "mymod"}, {"dependencies", {"fabric-api"}}, {"installed", nullptr}}),
              "2");
  }
  expect_same_addon_folders();
  EXPECT_EQ(addon_tree(Place::Ssh), (Tree{{"mods/", ""}, {"mods/fabric-api.jar", "FAPI"}, {"mods/mymod.jar", "MYMOD"}}));
  // The detail names the requested add-on and counts the others: two files were installed, so it
  // says one more.
  EXPECT_EQ(last_action(Place::Ssh), "의존성 포함 설치 (SSH)|mymod 1.0 외 1개");
  EXPECT_EQ(last_action(Place::Panel), "의존성 포함 설치 (패널)|mymod 1.0 외 1개");
}

TEST_F(AddonPlaces, TheCompanionAddonIsReplacedWholeOnEveryPlace) {
  set_core("Paper", "1.21.1");
  std::filesystem::path resources = home() / "resources";
  // The build number is read from the file name, and 22 is higher than both seeded builds, so the
  // first status must ask for an update.
  test::write_file(resources / "Ostrivelkane-22.jar", "BUILD 22");
  set_bundled_addon_dir(resources);
  seed({{"plugins/Ostrivelkane-20.jar", "20"}, {"plugins/Ostrivelkane-21.jar", "21"}, {"plugins/Ostrivelkane-9.jar.disabled", "9"},
        {"plugins/other.jar", "O"}});
  // Joins the fields as installed|installedVersion|needsUpdate|running, for example
  // "true|21|true|false"; a missing version prints as null. Parsing without exceptions turns an
  // error reply into "unreadable", so the comparison fails with a clear text.
  auto status_of = [&](Place place, std::string_view command) {
    auto reply = nlohmann::json::parse(call(place, command), nullptr, false);
    if (reply.is_discarded()) return std::string("unreadable");
    return reply["installed"].dump() + "|" + reply["installedVersion"].dump() + "|" + reply["needsUpdate"].dump() +
           "|" + reply["running"].dump();
  };
  // this computer takes the highest build; a host's first listed name decides
  EXPECT_EQ(status_of(Place::Local, "addon_status"), "true|21|true|false");
  EXPECT_EQ(status_of(Place::Ssh, "addon_status"), "true|20|true|false");
  EXPECT_EQ(nlohmann::json::parse(call(Place::Ssh, "addon_status"))["folder"], "plugins");
  // the new build goes up first: a failed upload leaves the old one working
  Tree before = addon_tree(Place::Panel);
  // The panel now answers each upload to this path with status 500, which reaches the case where
  // the old builds are still there and the new one never arrives.
  panel.configure({{"forced", {{"/api/client/servers/wings/abc123/files/upload", {{"status", 500}, {"body", "{}"}}}}}});
  EXPECT_TRUE(call(Place::Panel, "install_addon").starts_with("error: "));
  EXPECT_EQ(addon_tree(Place::Panel), before);
  // Clears the forced answer; otherwise the install further down would fail as well.
  panel.configure({{"forced", nlohmann::json::object()}});
  // on the SSH host too: the new build cannot be written, so nothing is removed
  std::filesystem::path blocked = srv / "plugins" / ".Ostrivelkane-22.jar.new";
  // The blocking name becomes a folder with a file in it, so the host can neither write a file
  // there nor replace it by a plain rename.
  test::write_file(blocked / "in-the-way", "");
  EXPECT_TRUE(call(Place::Ssh, "install_addon").starts_with("error: "));
  // Single names are checked because the blocking folder still lies in plugins, so the whole tree
  // would not equal the seeded one.
  Tree after = addon_tree(Place::Ssh);
  EXPECT_EQ(after["plugins/Ostrivelkane-20.jar"], "20");
  EXPECT_EQ(after["plugins/Ostrivelkane-21.jar"], "21");
  EXPECT_EQ(after.count("plugins/Ostrivelkane-22.jar"), 0u);
  std::filesystem::remove_all(blocked);
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    // The install command replies with the status after its work, in the same shape as
    // addon_status, so one helper reads both.
    EXPECT_EQ(status_of(place, "install_addon"), "true|22|false|false");
  }
  // The panel is compared on its own below, since it treats the switched-off file differently.
  EXPECT_EQ(addon_tree(Place::Ssh), addon_tree(Place::Local));
  EXPECT_EQ(addon_tree(Place::Ssh), (Tree{{"plugins/", ""}, {"plugins/Ostrivelkane-22.jar", "BUILD 22"},
                                          {"plugins/Ostrivelkane-9.jar.disabled", "9"},
                                          {"plugins/other.jar", "O"}}))
      << "exactly one switched-on add-on file; a switched-off one stays";
  // a panel clears every name of the add-on's prefix, switched off or not
  EXPECT_EQ(addon_tree(Place::Panel), (Tree{{"plugins/", ""}, {"plugins/Ostrivelkane-22.jar", "BUILD 22"}, {"plugins/other.jar", "O"}}));
  EXPECT_EQ(last_action(Place::Ssh), "애드온 설치 (SSH)|Ostrivelkane-22.jar");
  EXPECT_EQ(last_action(Place::Panel), "애드온 설치 (패널)|Ostrivelkane-22.jar");
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    EXPECT_EQ(status_of(place, "remove_addon"), "false|null|false|false");
    // Asks again after the removal, so the answer comes from the folder and not just from the
    // reply of the removing command. On this computer and the SSH host a switched-off build is
    // still there and does not count as installed.
    EXPECT_EQ(status_of(place, "addon_status"), "false|null|false|false");
  }
  EXPECT_EQ(addon_tree(Place::Local), (Tree{{"plugins/", ""}, {"plugins/Ostrivelkane-9.jar.disabled", "9"}, {"plugins/other.jar", "O"}}));
  EXPECT_EQ(addon_tree(Place::Ssh), addon_tree(Place::Local));
  EXPECT_EQ(addon_tree(Place::Panel), (Tree{{"plugins/", ""}, {"plugins/other.jar", "O"}}));
  EXPECT_EQ(last_action(Place::Panel), "애드온 제거 (패널)|plugins");
}

TEST_F(AddonPlaces, APumpkinAddonIsSeenInItsWasmFileOnEveryPlace) {
  // Version and build come from the program's own tables, so a new build needs no change here. The
  // seeded file carries the current build in its name, hence no update is due.
  std::string version = live::companion_addon_versions(live::CompanionKind::Pumpkin).at(0);
  set_core("Pumpkin", version);
  auto name = live::companion_addon_file_name(live::CompanionKind::Pumpkin, version, live::kCompanionBuild);
  ASSERT_TRUE(name);
  seed({{"plugins/" + *name, "WASM"}, {"plugins/a.jar", "A"}});
  for (Place place : test::kThreePlaces) {
    SCOPED_TRACE(test::place_name(place));
    auto status = nlohmann::json::parse(call(place, "addon_status"));
    EXPECT_EQ(status["installed"], true);
    EXPECT_EQ(status["installedVersion"], live::kCompanionBuild);
    EXPECT_EQ(status["needsUpdate"], false);
  }
}

// A toggle compares ".deactivated" in its exact case, so a plugin switched
// off as "b.wasm.DEACTIVATED" gets a second suffix; that file is listed
// still, as switched off, and switches back. (The hosts and panels know
// Pumpkin's plugins by their jar rule alone.)
TEST_F(AddonPlaces, EveryFileAPumpkinToggleMakesIsListedAndSwitchesBack) {
  set_core("Pumpkin", "0.1.0");
  seed({{"plugins/b.wasm.DEACTIVATED", "B"}, {"plugins/a.wasm", "A"}});
  {
    Place place = Place::Local;
    EXPECT_EQ(row_keys(call(place, "scan_addons")), (std::vector<std::string>{"a.wasm|plugin|on", "b.wasm.DEACTIVATED|plugin|off"}));
    // The name ends in ".DEACTIVATED", which the exact comparison does not take for the suffix, so
    // the file is treated as switched on and gets ".deactivated" added. The second call strips
    // just that one suffix and gives the seeded name back.
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "b.wasm.DEACTIVATED"}, {"kind", "plugin"}}),
              R"("b.wasm.DEACTIVATED.deactivated")");
    std::string scan = call(place, "scan_addons");
    EXPECT_EQ(row_keys(scan), (std::vector<std::string>{"a.wasm|plugin|on", "b.wasm.DEACTIVATED.deactivated|plugin|off"}));
    // The shown name drops both suffixes and the ".wasm", whatever their case.
    EXPECT_NE(scan.find(R"("name":"b")"), std::string::npos) << scan;
    EXPECT_EQ(call(place, "toggle_addon", {{"fileName", "b.wasm.DEACTIVATED.deactivated"}, {"kind", "plugin"}}),
              R"("b.wasm.DEACTIVATED")");
  }
  EXPECT_EQ(addon_tree(Place::Local), (Tree{{"plugins/", ""}, {"plugins/a.wasm", "A"}, {"plugins/b.wasm.DEACTIVATED", "B"}}));
}

}  // namespace
}  // namespace ov::addons
