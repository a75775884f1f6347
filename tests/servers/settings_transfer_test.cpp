/*
 * Runs export_settings and import_settings against real files and stores in a temporary home. The
 * main round trip saves servers and bookmarks, exports them, points XDG_DATA_HOME at a second
 * folder, imports the file there and reads the stores back. The other import tests pass a
 * document, mostly written by hand, through import_text, so it can hold entries and damage that an
 * export would not give. The numbers of an ImportSummary are, in order, servers added, bookmarks
 * added and servers skipped; a bookmark that is passed over is not counted. The data folder is an
 * environment variable and so shared by the whole process: what was saved before a switch stays
 * behind in the earlier folder.
 */
#include "servers/settings_transfer.hpp"

#include <stdlib.h>

#include "core/bookmark_store.hpp"
#include "json/json.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_fixtures.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The refusal for text that parses as JSON but has no "kind" string with the expected value: the
// key is missing, is a number, names another kind, or the document is an array.
constexpr std::string_view kNotOurs = "Drovank에서 내보낸 설정 파일이 아니에요.";

class SettingsTransferTest : public test::TempHomeTest {
 protected:
  // Another installation: its own app data folder.
  void use_data_folder(const std::string& name) {
    fs::path folder = home() / name;
    fs::create_directories(folder);
    // The last argument makes setenv replace a value that is already set; with 0 an earlier data
    // folder would stay in use.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }

  // With create false the path is returned but nothing is made, which gives a server whose folder
  // is missing. A later call with the same name creates it, as if the folder had come back.
  std::string folder(const std::string& name, bool create = true) {
    fs::path path = home() / "servers" / name;
    if (create) fs::create_directories(path);
    return path.string();
  }

  static ServerInstance server(std::string id, std::string path) {
    ServerInstance s;
    s.id = id;
    s.name = "서버 " + id;
    s.path = std::move(path);
    s.core = "Paper";
    s.version = "1.21.4";
    s.javaPath = "java";
    s.maxMemoryMib = 2048;
    s.port = 25565;
    s.createdAt = 100;
    return s;
  }

  static Bookmark bookmark(std::string id, std::string name) {
    // The values go in by position, so their order must match the fields of Bookmark: id, server
    // id, name, dimension, x, y, z, note and creation time.
    return {std::move(id), "s1", std::move(name), "overworld", 1, 64, -3, "", 50};
  }

  // import_settings takes a path, so the text goes through a real file. That also lets bytes that
  // are not UTF-8 reach its reader.
  Result<ImportSummary> import_text(const std::string& text) {
    fs::path file = home() / "settings-in.json";
    test::write_file(file, text);
    return import_settings(file.string());
  }
};

TEST_F(SettingsTransferTest, ExportThenImportOnASecondDataFolder) {
  // s1 mixes values the import must clear (start with the app, script hash, command, JVM
  // arguments) with values it must keep (sort order and both times).
  ServerInstance s1 = server("s1", folder("one"));
  s1.startWithApp = true;
  s1.startScriptHash = "5e884898da28047151d0e56f8dc62927";
  // The quote is never closed. The import stores an empty command in its place, while the
  // well-formed java command of s2 is kept.
  s1.customCommand = "java -jar \"x.jar";
  // OnError makes the JVM run a command after a fatal error, so this argument does more than tune
  // Java.
  s1.jvmArgs = "-XX:OnError=calc";
  s1.sortOrder = 3;
  s1.createdAt = 111;
  s1.lastRunAt = 222;
  ServerInstance s2 = server("s2", folder("two"));
  s2.customCommand = "java -Xmx1G -jar server.jar nogui";
  s2.jvmArgs = "-Xms1G -Dfile.encoding=UTF-8";
  ServerInstance moved = server("s3", folder("moved", false));
  // The folder does exist here, so a check of the path alone would let this server in; it has to
  // be skipped for its remoteHost.
  ServerInstance on_ssh = server("s4", folder("same-path-here"));  // a path on its host, never here
  on_ssh.remoteHost = "host-1";
  ServerInstance on_panel = server("s5", "panel:abc123");
  on_panel.panelHost = "panel-1";
  ASSERT_TRUE(save_instances({s1, s2, moved, on_ssh, on_panel}));
  ASSERT_TRUE(save_bookmarks({bookmark("b1", "입구"), bookmark("b2", "마을")}));

  std::string target = (home() / "export.json").string();
  // The export counts all five servers, the missing folder and the remote ones included. Choosing
  // happens on import, because only the receiving machine knows which folders it has.
  EXPECT_EQ(export_settings(target), 5u);

  use_data_folder("second");
  ASSERT_TRUE(save_bookmarks({bookmark("b1", "여기 것")}));
  // s1 and s2 come in. Of the bookmarks only b2 is new, since the id b1 is taken here. s3 has no
  // folder, s4 is on a host and s5 is on a panel, which makes 3 skipped.
  EXPECT_EQ(import_settings(target), (ImportSummary{2, 1, 3}));

  auto list = load_instances();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const ServerInstance& one = (*list)[0];
  EXPECT_EQ(one.id, "s1");
  EXPECT_EQ(one.path, s1.path);
  EXPECT_FALSE(one.startWithApp);
  EXPECT_EQ(one.startScriptHash, "");
  EXPECT_EQ(one.customCommand, "");
  EXPECT_EQ(one.jvmArgs, "");
  EXPECT_EQ(one.sortOrder, 3u);
  EXPECT_EQ(one.createdAt, 111u);
  EXPECT_EQ(one.lastRunAt, 222u);
  const ServerInstance& two = (*list)[1];
  EXPECT_EQ(two.id, "s2");
  EXPECT_EQ(two.customCommand, s2.customCommand);
  EXPECT_EQ(two.jvmArgs, s2.jvmArgs);
  // On an equal id the bookmark already stored wins: b1 keeps its name from this folder and b2 is
  // appended after it.
  EXPECT_EQ(load_bookmarks().value(), (std::vector<Bookmark>{bookmark("b1", "여기 것"), bookmark("b2", "마을")}));

  // again: every server is known by now
  EXPECT_EQ(import_settings(target), (ImportSummary{0, 0, 5}));
  // the moved folder is back
  folder("moved");
  // The spaces around the path are trimmed. s3 can now be added, while s1 and s2 are known and s4
  // and s5 are still remote, so 4 are skipped.
  EXPECT_EQ(import_settings(" " + target + " "), (ImportSummary{1, 0, 4}));
}

TEST_F(SettingsTransferTest, TheDocumentListsEveryKeyInAlphabeticalOrder) {
  ASSERT_TRUE(save_bookmarks({bookmark("b1", "입구")}));
  std::string target = (home() / "out.json").string();
  // The result counts servers, so a file that holds just a bookmark still gives 0.
  ASSERT_EQ(export_settings(target), 0u);
  std::string text = test::read_file(target);
  size_t at = text.find("\"exportedAt\": ");
  ASSERT_NE(at, std::string::npos);
  // The export time differs from run to run, so the text from the key up to the next comma is
  // replaced by a fixed T before the comparison. The comma itself stays.
  size_t end = text.find(',', at);
  text.replace(at, end - at, "\"exportedAt\": T");
  // The comparison is exact: two spaces for each level, an empty list written as [] and no line
  // break after the last brace.
  EXPECT_EQ(text,
            "{\n  \"bookmarks\": [\n    {\n      \"createdAt\": 50,\n      \"dimension\": \"overworld\",\n"
            "      \"id\": \"b1\",\n      \"name\": \"입구\",\n      \"note\": \"\",\n"
            "      \"serverId\": \"s1\",\n      \"x\": 1,\n      \"y\": 64,\n      \"z\": -3\n    }\n  ],\n"
            "  \"exportedAt\": T,\n  \"instances\": [],\n  \"kind\": \"ostrivelkane-settings\",\n"
            "  \"version\": 1\n}");
}

TEST_F(SettingsTransferTest, ExportNamesMustEndInDotJson) {
  std::string dir = home().string();
  // The ending is compared with its case, so .JSON is refused, and .json with nothing before it is
  // not a name. Spaces around the whole target are trimmed before the check.
  struct Case {
    std::string target;
    bool ok;
  } cases[] = {
      {dir + "/servers.JSON", false},
      {dir + "/servers", false},
      {dir + "/servers.json.bak", false},
      {dir + "/.json", false},
      {"  " + dir + "/servers.json  ", true},
  };
  for (const auto& c : cases) {
    auto exported = export_settings(c.target);
    if (c.ok) EXPECT_EQ(exported, 0u) << c.target;
    else EXPECT_EQ(exported, fail("내보낼 파일 이름은 .json으로 끝나야 해요.")) << c.target;
  }
  EXPECT_TRUE(fs::is_regular_file(home() / "servers.json"));
  EXPECT_FALSE(fs::exists(home() / "servers"));
  // A missing parent folder is not created; the export fails. Just the start of the message is
  // compared, since the rest gives the reason.
  EXPECT_TRUE(export_settings(dir + "/no/such/folder/x.json").error().starts_with("설정을 내보낼 수 없어요: "));
}

TEST_F(SettingsTransferTest, FilesOfAnotherKindAreRefusedAndChangeNothing) {
  // A parse error names the column where reading stopped: the cut-off document is 33 bytes long,
  // hence column 33, and empty text gives column 0. A missing "instances" is read as null and
  // refused. The byte 0xff cannot occur in UTF-8, so that row fails before any parsing.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"version": 1, "instances": []})", std::string(kNotOurs)},
      {R"({"kind": 1, "instances": []})", std::string(kNotOurs)},
      {R"({"kind": "ostrivelkane-backup", "instances": []})", std::string(kNotOurs)},
      {R"(["ostrivelkane-settings"])", std::string(kNotOurs)},
      {"{\"kind\": \"ostrivelkane-settings\",", "설정 파일 형식이 형식이 맞지 않아요: EOF while parsing an object at line 1 column 33"},
      {"", "설정 파일 형식이 형식이 맞지 않아요: EOF while parsing a value at line 1 column 0"},
      {R"({"kind": "ostrivelkane-settings"})",
       "서버 목록을 읽을 수 없어요: invalid type: null, expected a sequence"},
      {R"({"kind": "ostrivelkane-settings", "instances": [{"id": "x"}]})",
       "서버 목록을 읽을 수 없어요: missing field `name`"},
      {"\xff", "설정 파일을 읽을 수 없어요: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto imported = import_text(c.text);
    ASSERT_FALSE(imported) << c.text;
    EXPECT_EQ(imported.error(), c.error) << c.text;
  }
  EXPECT_EQ(import_settings((home() / "absent.json").string()),
            fail("설정 파일을 읽을 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)"));
  // Looked at after all the refusals: not one of them may leave a store behind, not even an empty
  // one.
  EXPECT_FALSE(fs::exists(app_dir() / "instances.json"));
  EXPECT_FALSE(fs::exists(app_dir() / "bookmarks.json"));
}

TEST_F(SettingsTransferTest, EachFolderIsRegisteredOnce) {
  std::string here = folder("here");
  ASSERT_TRUE(save_instances({server("known", folder("known"))}));
  // The id and path are pasted in without escaping, so they must hold no quotes or backslashes.
  // Fields such as launchMode are left out on purpose, to see their defaults.
  auto entry = [](std::string id, std::string path) {
    return R"({"id": ")" + id + R"(", "name": "n", "path": ")" + path +
           R"(", "core": "Paper", "version": "1.21.4", "javaPath": "java", "maxMemoryMib": 1024,
              "jvmArgs": "", "port": 25565, "createdAt": 1})";
  };
  std::string doc = R"({"kind": "ostrivelkane-settings", "instances": [)" +
                    entry("new", here) + "," +
                    entry("new", here) + "," +                       // listed twice
                    entry("other", here) + "," +                     // same path, another id
                    entry("known", folder("elsewhere")) + "," +      // same id
                    entry("slash", folder("known") + "/") + "," +    // the known folder written another way
                    entry("relative", "servers/here") + "]}";        // not a place on this machine
  // Just the first "new" entry is added. The other five repeat its id or path, repeat a known id,
  // name the known folder with a trailing slash, or give a relative path.
  EXPECT_EQ(import_text(doc), (ImportSummary{1, 0, 5}));
  auto list = load_instances();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // Imported servers go after those already in the list, so "known" stays at index 0.
  EXPECT_EQ((*list)[1].id, "new");
  EXPECT_EQ((*list)[1].launchMode, "jar") << "missing fields take their defaults";
}

TEST_F(SettingsTransferTest, AForeignJavaOrStartCommandComesInCleared) {
  fs::path managed = test::write_fake_java(app_dir() / "runtimes" / "temurin-21" / "jdk-21", "21.0.2");
  // The first four strings are what the file says and the last three what must be stored. A
  // refused Java path becomes plain "java"; a refused command or argument string becomes empty as
  // a whole, so the harmless -Xmx1G beside the recording option goes too. The program name must be
  // java itself, in any case and with any folder: JAVAW.EXE passes and java.sh does not.
  struct Case {
    std::string id, java_path, custom_command, jvm_args;
    std::string stored_java, stored_command, stored_args;
  } cases[] = {
      // a Java-looking file inside the server's own folder: anyone who can put files there chose it
      {"planted", "@/jre/bin/java", "", "", "java", "", ""},
      {"managed", managed.string(), "", "", managed.string(), "", ""},
      {"shell", "java", R"(sh -c "echo x")", "", "java", "", ""},
      {"java-path", "java", "/usr/lib/jvm/x/bin/java -Xmx1G -jar s.jar nogui", "", "java",
       "/usr/lib/jvm/x/bin/java -Xmx1G -jar s.jar nogui", ""},
      {"javaw", "java", "JAVAW.EXE -jar s.jar", "", "java", "JAVAW.EXE -jar s.jar", ""},
      {"java-script", "java", "./java.sh -jar s.jar", "", "java", "", ""},
      {"recorder", "java", "", "-Xmx1G -XX:StartFlightRecording=filename=/tmp/x.jfr", "java", "", ""},
      {"loader", "java", "", "-Dfabric.addMods=/tmp/evil.jar", "java", "", ""},
      {"fine", "java", "", "-XX:+UseZGC", "java", "", "-XX:+UseZGC"},
  };
  std::vector<ServerInstance> incoming;
  for (const Case& c : cases) {
    ServerInstance s = server(c.id, folder(c.id));
    // A leading "@" marks a Java inside the server's own folder. Its path is not known until that
    // folder exists, so the fake Java is written here and its real path used.
    s.javaPath = c.java_path.starts_with("@") ? test::write_fake_java(fs::path(s.path) / "jre", "21.0.2").string()
                                              : c.java_path;
    s.customCommand = c.custom_command;
    s.jvmArgs = c.jvm_args;
    incoming.push_back(s);
  }
  json::Value doc = {{"kind", "ostrivelkane-settings"}, {"instances", json::to_value(incoming)}};
  // Clearing a field does not skip the server: all 9 rows are added.
  ASSERT_EQ(import_text(doc.dump()), (ImportSummary{std::size(cases), 0, 0}));

  auto list = load_instances();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ((*list)[i].javaPath, c.stored_java) << c.id;
    EXPECT_EQ((*list)[i].customCommand, c.stored_command) << c.id;
    EXPECT_EQ((*list)[i].jvmArgs, c.stored_args) << c.id;
  }
}

TEST_F(SettingsTransferTest, BookmarksThatCannotBeReadOrStoredAddNone) {
  // The text stops right after the "bookmarks" key, so each use adds a value and the closing
  // brace.
  std::string doc = R"({"kind": "ostrivelkane-settings", "instances": [], "bookmarks": )";
  // A "bookmarks" value that is not a list counts as no bookmarks, and so does a missing key;
  // neither refuses the file.
  EXPECT_EQ(import_text(doc + "\"junk\"}"), (ImportSummary{0, 0, 0}));
  EXPECT_EQ(import_text(R"({"kind": "ostrivelkane-settings", "instances": []})"), (ImportSummary{0, 0, 0}));

  std::string marks = R"([{"id": "b1", "serverId": "s", "name": "n", "dimension": "end", "x": 1, "y": 2, "z": 3, "createdAt": 4}])";
  // A plain file left at this path would make create_directories fail. If there is none, remove
  // does nothing.
  fs::remove(app_dir() / "bookmarks.json");
  fs::create_directories(app_dir() / "bookmarks.json");  // the store cannot be read, nor written
  auto refused = import_text(doc + marks + "}");
  ASSERT_FALSE(refused) << "bookmarks that cannot be read could take none: nothing is imported";
  EXPECT_EQ(refused.error(), "좌표 북마크를 읽을 수 없어요: 파일이어야 할 자리에 폴더가 있어요. (Is a directory)");
  fs::remove(app_dir() / "bookmarks.json");
  // The same document goes in once the folder is out of the way, so the refusal came from the
  // store and not from the text.
  EXPECT_EQ(import_text(doc + marks + "}"), (ImportSummary{0, 1, 0}));
  EXPECT_EQ(load_bookmarks().value().size(), 1u);
}

}  // namespace
}  // namespace ov
