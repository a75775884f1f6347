// Reading and saving server.properties on this computer, an SSH host and a
// panel (the remote places are stand-ins of their file access).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files/fake_places.hpp"
#include "json/json.hpp"
#include "live/properties.hpp"
#include "live/server_properties.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

using files::FilesProvider;
using files::InstanceFiles;
using files::Place;
using files::provide_instance_files;

// Sets up one server for each place plus a Pumpkin server with a folder of its own. The remote
// places run on FakePlace over folders in memory, the local ones on real files.
class Properties : public test::ServerFolderTest {
 protected:
  test::FakeFolder ssh_folder, panel_folder;
  // Checked by the fake providers on each call. While it is true they return an error in place of
  // file access.
  bool unreachable = false;
  FilesProvider saved_ssh, saved_panel;

  void SetUp() override {
    ServerFolderTest::SetUp();
    ServerInstance local, ssh, panel, pumpkin;
    local.id = "local", local.name = "L", local.path = folder.string(), local.port = 25565, local.core = "Paper";
    ssh.id = "ssh", ssh.name = "S", ssh.path = "/srv/mc", ssh.remoteHost = "host-1", ssh.port = 25565;
    panel.id = "panel", panel.name = "P", panel.path = "panel:abc", panel.panelHost = "panel-1", panel.port = 25565;
    // Its folder lies beside the local server's folder, so the local tests can count files without
    // finding Pumpkin's.
    pumpkin.id = "pumpkin", pumpkin.name = "K", pumpkin.path = (home() / "pumpkin").string(), pumpkin.core = "Pumpkin";
    ASSERT_TRUE(test::add_instances({local, ssh, panel, pumpkin}));
    // The place is captured by value and the folder by reference, so every new FakePlace works on
    // the same files that put and file_of use.
    auto fake = [this](Place place, test::FakeFolder& f) {
      return [this, place, &f](App&, const ServerInstance&) -> Result<std::unique_ptr<InstanceFiles>> {
        if (unreachable) return fail("SSH 호스트에 연결할 수 없어요.");
        return std::unique_ptr<InstanceFiles>(std::make_unique<test::FakePlace>(place, f));
      };
    };
    saved_ssh = provide_instance_files(Place::Ssh, fake(Place::Ssh, ssh_folder));
    saved_panel = provide_instance_files(Place::Panel, fake(Place::Panel, panel_folder));
  }
  void TearDown() override {
    // The former providers come back before the fixture goes, because the fakes point into it.
    provide_instance_files(Place::Ssh, saved_ssh);
    provide_instance_files(Place::Panel, saved_panel);
    ServerFolderTest::TearDown();
  }

  // The file on each place; "(none)" when there is none.
  std::string file_of(const std::string& id) {
    if (id == "local") return fs::exists(folder / "server.properties") ? test::read_file(folder / "server.properties") : "(none)";
    auto& items = (id == "ssh" ? ssh_folder : panel_folder).items;
    auto it = items.find("server.properties");
    return it == items.end() ? "(none)" : it->second.bytes;
  }
  // Writes the raw bytes past the code under test, so a test can also start from a file that a
  // save would refuse.
  void put(const std::string& id, const std::string& text) {
    if (id == "local") test::write_file(folder / "server.properties", text);
    else (id == "ssh" ? ssh_folder : panel_folder).file("server.properties", text);
  }
  // Flattens the newest audit entry into one string. "none" means that nothing was recorded for
  // the server.
  std::string audit_of(const std::string& id) {
    auto entry = test::last_audit(app, id);
    return entry ? entry->category + " | " + entry->action + " | " + entry->detail : "none";
  }
  // The port in the stored server list, not the one in the file. 0 stands for an unknown id.
  uint16_t stored_port(const std::string& id) {
    for (const ServerInstance& s : test::stored_instances())
      if (s.id == id) return s.port;
    return 0;
  }
  // Folds the result into one string, with errors marked by a prefix, so a single comparison
  // covers success and failure.
  std::string rows(const std::string& id) {
    auto read = read_server_properties(app, id);
    return read ? json::to_compact(*read) : "error: " + read.error();
  }
};

// These are also the ids of the servers made in SetUp. Pumpkin is left out, since it has another
// settings file.
const char* const kPlaces[] = {"local", "ssh", "panel"};

std::vector<PropertyEntry> entries(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<PropertyEntry> out;
  for (auto [k, v] : list) out.push_back({k, v});
  return out;
}

TEST_F(Properties, AMissingFileReadsEmptyAndASaveMakesIt) {
  for (std::string id : kPlaces) {
    SCOPED_TRACE(id);
    // A missing file is no error on any of the three places. It reads as an empty list, and the
    // save below creates it.
    EXPECT_EQ(rows(id), "[]");
    ASSERT_TRUE(save_server_properties(app, id, entries({{"motd", "Hi"}})));
    EXPECT_EQ(file_of(id), "motd=Hi\n");
  }
  // The audit text names the place: nothing extra for this computer, (SSH) or (패널) for the others.
  EXPECT_EQ(audit_of("local"), "설정 | server.properties 저장 | 설정을 저장했어요!");
  EXPECT_EQ(audit_of("ssh"), "설정 | server.properties 저장 (SSH) | 설정을 저장했어요!");
  EXPECT_EQ(audit_of("panel"), "설정 | server.properties 저장 (패널) | 설정을 저장했어요!");
  EXPECT_EQ(read_server_properties(app, "nobody").error(), "서버를 찾을 수 없어요.");
  EXPECT_EQ(save_server_properties(app, "nobody", {}).error(), "서버를 찾을 수 없어요.");
}

TEST_F(Properties, RowsInFileOrderWithTheirKinds) {
  put("local", "#comment\nmotd=A\\:B\npvp=true\nmy-flag=false\nmy-text=FALSE\nview-distance=10\n");
  auto read = read_server_properties(app, "local");
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> seen;
  for (const PropertyInfo& row : *read)
    seen.push_back(row.key + "=" + row.value + " " + json::to_compact(row.kind) + (row.common ? " common" : ""));
  // The comment line gives no row. The keys outside the catalogue get their kind from the value,
  // so "false" makes a toggle and "FALSE" a text, and they are not marked common.
  EXPECT_EQ(seen, (std::vector<std::string>{"motd=A:B \"text\" common", "pvp=true \"toggle\" common",
                                            "my-flag=false \"toggle\"", "my-text=FALSE \"text\"",
                                            "view-distance=10 \"number\" common"}));
}

TEST_F(Properties, RefusedSavesLeaveTheFileAsItWas) {
  // One bad pair refuses the whole save, even after a good one, and with two bad pairs the first
  // is reported. The key with a line break would otherwise write a second setting of its own.
  struct Case {
    std::vector<PropertyEntry> given;
    std::string error;
  } cases[] = {
      {entries({{"motd", "ok"}, {"server-port", "70000"}}), "server-port는 65535 이하여야 해요."},
      {entries({{"difficulty", "Hard"}}), "difficulty에는 peaceful, easy, normal, hard 중 하나만 입력할 수 있어요."},
      {entries({{"motd", "two\nlines"}}), "motd에는 줄 바꿈을 입력할 수 없어요."},
      {entries({{"max-players", "0"}, {"pvp", "maybe"}}), "max-players는 1 이상이어야 해요."},
      {entries({{"evil\nop-permission-level", "4"}}), std::string(kBadPropertyKey)},
      {entries({{"a=b", "c"}}), std::string(kBadPropertyKey)},
      {entries({{"#x", "c"}}), std::string(kBadPropertyKey)},
  };
  const std::string before = "# kept\nserver-port=25565\nmotd=Old\n";
  for (std::string id : kPlaces) {
    put(id, before);
    for (const Case& c : cases) {
      SCOPED_TRACE(id + " " + c.error);
      auto saved = save_server_properties(app, id, c.given);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), c.error);
      // Compared as a whole text, comment line included, since a save that got as far as writing
      // would have dropped that line.
      EXPECT_EQ(file_of(id), before);
    }
    // Refused saves leave no audit entry.
    EXPECT_EQ(audit_of(id), "none");
  }
}

TEST_F(Properties, AGoodSaveWritesExactlyTheGivenPairsAndFollowsThePort) {
  // view-distance=64 is above the limit of 32. It is placed here so that the save below can hand
  // the same value back unchanged.
  const std::string before = "# Minecraft server properties\nview-distance=64\nmotd=Old\nlevel-seed=\nunlisted=gone\n";
  // Also covers a key and value with blanks around them, a blank key that is dropped, a value that
  // needs escaping, and a key the file did not have. What is not listed here disappears from the
  // file.
  auto given = entries({{"view-distance", "64"},  // not acceptable, but already in the file
                        {" server-port ", " 25570 "},
                        {"motd", "Hello = World: \\o/"},
                        {"  ", "blank key"},
                        {"allow-flight", "true"}});
  for (std::string id : kPlaces) {
    SCOPED_TRACE(id);
    put(id, before);
    ASSERT_TRUE(save_server_properties(app, id, given));
  }
  // The local file keeps the order of the given pairs, while the remote ones are sorted by key.
  // The comment and the keys that were not given are gone on all three places.
  EXPECT_EQ(file_of("local"), "view-distance=64\nserver-port=25570\nmotd=Hello \\= World\\: \\\\o/\nallow-flight=true\n");
  EXPECT_EQ(file_of("ssh"), "allow-flight=true\nmotd=Hello \\= World\\: \\\\o/\nserver-port=25570\nview-distance=64\n");
  EXPECT_EQ(file_of("panel"), file_of("ssh"));
  EXPECT_EQ(stored_port("local"), 25570) << "re-read from the file";
  // remote saves take the port from the pairs, only from the key as given
  EXPECT_EQ(stored_port("ssh"), 25565) << "\" server-port \" is not the key itself";
  // The plus sign is accepted when the port is read, so 25571 is stored, while the text in the
  // file keeps its sign.
  ASSERT_TRUE(save_server_properties(app, "ssh", entries({{"server-port", "+25571"}})));
  EXPECT_EQ(stored_port("ssh"), 25571);
  // The file holds the bad value first, so that the save passes as unchanged. What is tested is
  // the step after it, where "abc" gives no port.
  put("panel", "server-port=abc\n");
  ASSERT_TRUE(save_server_properties(app, "panel", entries({{"server-port", "abc"}})));
  EXPECT_EQ(stored_port("panel"), 25565) << "a value that does not read leaves the stored port";
}

TEST_F(Properties, AFailedReadIsAnErrorAndASaveIsCheckedAgainstNoPairs) {
  // only a missing file reads as empty; a save writes the given pairs
  // whatever the file held, the file's own values passing the checks only
  // when they could be read
  fs::create_directories(folder / "server.properties");
  // A folder in the file's place is reported as an error, and the save below fails on it too.
  // Reading it as empty would hide the difference from a missing file.
  EXPECT_EQ(rows("local"), "error: 파일이 아니에요.");
  EXPECT_FALSE(save_server_properties(app, "local", entries({{"motd", "x"}})));
  fs::remove(folder / "server.properties");
  // The bytes ff fe are not valid UTF-8, so the whole text is refused, the readable view-distance
  // line with it.
  test::write_file(folder / "server.properties", "motd=\xff\xfe\nview-distance=64\n");
  EXPECT_EQ(rows("local"), "error: stream did not contain valid UTF-8");
  // The file does hold view-distance=64, but the exception for unchanged values needs a file that
  // could be read. So 64 is judged by the limit and refused.
  EXPECT_EQ(save_server_properties(app, "local", entries({{"view-distance", "64"}})).error(),
            "view-distance는 32 이하여야 해요.")
      << "no current pair lets a refused value pass";
  // With acceptable values the save goes through and replaces the unreadable file.
  ASSERT_TRUE(save_server_properties(app, "local", entries({{"motd", "Hi"}, {"view-distance", "10"}})));
  EXPECT_EQ(file_of("local"), "motd=Hi\nview-distance=10\n");
  EXPECT_EQ(audit_of("local"), "설정 | server.properties 저장 | 설정을 저장했어요!");

  put("ssh", "motd=kept\npvp=true\n");
  unreachable = true;
  EXPECT_EQ(rows("ssh"), "error: SSH 호스트에 연결할 수 없어요.");
  // The value itself is acceptable, so the error comes from the connection and reaches the caller
  // with its text unchanged.
  auto saved = save_server_properties(app, "ssh", entries({{"motd", "x"}}));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "SSH 호스트에 연결할 수 없어요.");
  unreachable = false;
  // The failed save left both the file and the audit log alone.
  EXPECT_EQ(file_of("ssh"), "motd=kept\npvp=true\n");
  EXPECT_EQ(audit_of("ssh"), "none");
}

// A local server.properties is read as the server reads it: through a link
// in its place, into the folder or out of it; never waited on, never past
// 4 MiB. A save writes through a link within the folder only.
TEST_F(Properties, ALocalFileIsReadAsTheServerReadsIt) {
  test::write_file(folder / "config" / "server.properties", "level-name=worlds/main\n");
  test::write_file(home() / "shared.properties", "motd=Shared\n");
  // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
  // here, so a reader that waited would hang the test.
  ASSERT_EQ(::mkfifo((home() / "fifo").c_str(), 0644), 0);
  // One line of settings and 5 MiB of filler, which puts the file over the limit of 4 MiB.
  test::write_file(home() / "big.properties", "motd=Big\n" + std::string(5 << 20, '#'));
  // Gives the rows of an ordinary file with the same text, so the link cases compare against a
  // plain read and not against rows written out by hand.
  auto read_as = [&](const std::string& text) {
    put("local", text);
    return rows("local");
  };
  struct Case {
    std::string link, rows;
  } cases[] = {
      {"config/server.properties", read_as("level-name=worlds/main\n")},
      {(home() / "shared.properties").string(), read_as("motd=Shared\n")},
      {"../shared.properties", read_as("motd=Shared\n")},
      {"nowhere", "[]"},
      {(home() / "fifo").string(), "error: 파일이 아니에요."},
      {(home() / "big.properties").string(), "error: 파일이 너무 커요(4MB 넘음)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // A link cannot be created over an existing name. The first round removes the plain file left
    // by read_as, the later ones the previous link. Removing a link leaves its target alone.
    fs::remove(folder / "server.properties");
    fs::create_symlink(c.link, folder / "server.properties");
    EXPECT_EQ(rows("local"), c.rows);
  }
  fs::remove(folder / "server.properties");
  // A relative target is resolved from the folder that holds the link, so this one stays inside
  // the server's folder.
  fs::create_symlink("config/server.properties", folder / "server.properties");
  ASSERT_TRUE(save_server_properties(app, "local", entries({{"level-name", "worlds/other"}})));
  // The new text lands in the target and the link stays a link. Replacing the link itself would
  // cut it off from config/server.properties.
  EXPECT_EQ(test::read_file(folder / "config" / "server.properties"), "level-name=worlds/other\n");
  EXPECT_TRUE(fs::is_symlink(folder / "server.properties"));
  fs::remove(folder / "server.properties");
  fs::create_symlink("../shared.properties", folder / "server.properties");
  // The same link could be read in the loop above. Writing is stricter, because the target lies
  // outside the server's folder.
  EXPECT_FALSE(save_server_properties(app, "local", entries({{"motd", "x"}})));
  EXPECT_EQ(test::read_file(home() / "shared.properties"), "motd=Shared\n") << "no write out of the folder";
}

TEST_F(Properties, LocalWritesReplaceTheFileAndKeepItsMode) {
  put("local", "motd=a\n");
  // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a lost mode
  // would show.
  ASSERT_EQ(::chmod((folder / "server.properties").c_str(), 0640), 0);
  struct stat before {};
  ::stat((folder / "server.properties").c_str(), &before);
  ASSERT_TRUE(save_server_properties(app, "local", entries({{"motd", "b"}})));
  struct stat after {};
  ::stat((folder / "server.properties").c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  // A file written in place would keep its inode number. With a rename a reader finds either the
  // whole old file or the whole new one.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed into place, not written in place";
  // server.properties is the one entry expected in the folder, so a temporary file left behind
  // would make it two.
  size_t entries_in_folder = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  EXPECT_EQ(entries_in_folder, 1u) << "no temporary file left";
}

TEST_F(Properties, LocalPumpkinServersUseTheirOwnSettingsFile) {
  fs::path toml = home() / "pumpkin" / "pumpkin.toml";
  const std::string before = "max_players = 20\n[networking.java]\naddress = \"0.0.0.0:25565\" # ours\n";
  // The comment after the address is there to show that a save changes the value and keeps the
  // rest of the line.
  test::write_file(toml, before);
  EXPECT_NE(rows("pumpkin").find("0.0.0.0:25565"), std::string::npos);
  // "abc" is refused because max_players takes an integer, and the file stays byte for byte as it
  // was.
  EXPECT_EQ(save_server_properties(app, "pumpkin", entries({{"max_players", "abc"}})).error(),
            "max_players에는 정수만 넣을 수 있어요.");
  EXPECT_EQ(test::read_file(toml), before);
  // The key is the table path and the name joined by dots. Unlike server.properties, settings that
  // are not given stay: max_players is not in the list and is still there afterwards.
  ASSERT_TRUE(save_server_properties(app, "pumpkin", entries({{"networking.java.address", "0.0.0.0:25570"}})));
  EXPECT_EQ(test::read_file(toml), "max_players = 20\n[networking.java]\naddress = \"0.0.0.0:25570\" # ours\n");
  EXPECT_EQ(audit_of("pumpkin"), "설정 | pumpkin.toml 저장 | 설정을 저장했어요!");
  // The save must not leave a server.properties beside the toml file.
  EXPECT_FALSE(fs::exists(home() / "pumpkin" / "server.properties"));
}

}  // namespace
}  // namespace ov::live
