// A backup never follows a link: the links it left out are named to the
// user, a world reached through one first.
#include "backups/left_out_links.hpp"

#include <sys/stat.h>

#include <functional>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "commands/registry.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Servers B and A lie side by side under srv, so from B's folder "../A/world" leads to A's world.
// The backups folder lies outside srv and outlives the clearing of srv before each case.
class LeftOutLinks : public test::TempHomeTest {
 protected:
  fs::path server() const { return home() / "srv" / "B"; }
  fs::path other() const { return home() / "srv" / "A"; }
  fs::path backups() const { return home() / "backups"; }
};

TEST_F(LeftOutLinks, AreNamedWithWhereTheyLeadTheWorldsFirst) {
  // `make` turns a plain server folder into the case. `notice` has two uses: the text expected
  // after a backup that was made, or the error expected when `create_backup_zip` refuses. An empty
  // one says no notice may appear, except in the "many" row, which is checked on its own.
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    bool worlds_only;
    std::optional<std::string> notice;
  } cases[] = {
      {"no link, a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0); }, false,
       std::nullopt},
      {"a plugin folder shared through a link",
       [](const fs::path& f) { fs::create_directory_symlink("/opt/shared", f / "plugins" / "shared"); }, false,
       "링크는 따라가지 않아서 이 링크 1개를 백업에 담지 않았어요: plugins/shared → /opt/shared"},
      {"the world another server's, and a plugin folder",
       [](const fs::path& f) {
         // The real folder has to go first, because a symlink cannot be created over an existing
         // name.
         fs::remove_all(f / "world");
         // A relative target is resolved from the folder holding the link, here srv/B, so this
         // leads to srv/A/world.
         fs::create_directory_symlink("../A/world", f / "world");
         fs::create_directory_symlink("/opt/shared", f / "plugins" / "shared");
       },
       false,
       "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 2개를 담지 않았어요: world → ../A/world, "
       "plugins/shared → /opt/shared"},
      // the world is in the archive: only the link is not
      {"a link the user made inside the world",
       [](const fs::path& f) { fs::create_directory_symlink("../shared-dp", f / "world" / "datapacks"); }, false,
       "링크는 따라가지 않아서 이 링크 1개를 백업에 담지 않았어요: world/datapacks → ../shared-dp"},
      {"the nether a link, and a link inside the world",
       [](const fs::path& f) {
         // With no server.properties in this case, world_nether is still expected to count as part
         // of the world. It brings the sentence about the missing world and comes before the link
         // inside world, which alone would not bring it.
         fs::create_directory_symlink("/mnt/nether", f / "world_nether");
         fs::create_directory_symlink("../shared-dp", f / "world" / "datapacks");
       },
       false,
       "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 2개를 담지 않았어요: world_nether → /mnt/nether, "
       "world/datapacks → ../shared-dp"},
      {"the world the server opens outside its folder",
       [](const fs::path& f) { write_file(f / "server.properties", "level-name=../A/world\n"); }, false,
       "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: ../A/world"},
      {"worlds only, the world outside the folder",
       [](const fs::path& f) { write_file(f / "server.properties", "level-name=../A/world\n"); }, true,
       "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: ../A/world"},
      {"the world outside with its nether, and a plugin folder's link",
       [&](const fs::path& f) {
         write_file(f / "server.properties", "level-name=../A/world\n");
         // The loop gives A only a world folder. Creating world_nether beside it raises the
         // expected count of worlds outside the folder from 1 to 2.
         fs::create_directories(other() / "world_nether");
         fs::create_directory_symlink("/opt/shared", f / "plugins" / "shared");
       },
       false,
       "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 2개를 담지 않았어요: ../A/world, ../A/world_nether. "
       "링크는 따라가지 않아서 이 링크 1개도 담지 않았어요: plugins/shared → /opt/shared"},
      {"an absolute level-name",
       [&](const fs::path& f) { write_file(f / "server.properties", "level-name=" + (other() / "world").string() + "\n"); },
       false,
       "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: " + (other() / "world").string()},
      {"a level-name leading out to a FIFO",
       [&](const fs::path& f) {
         // From srv/B, "../../fifo" climbs to the home folder, where the FIFO is made. It exists
         // but is no folder, so no world is expected to be reported.
         write_file(f / "server.properties", "level-name=../../fifo\n");
         ASSERT_EQ(::mkfifo((home() / "fifo").c_str(), 0600), 0);
       },
       false, std::nullopt},
      {"its own world by an absolute level-name",
       [&](const fs::path& f) { write_file(f / "server.properties", "level-name=" + (f / "world").string() + "\n"); },
       false, std::nullopt},
      {"a link to a world beside it in the folder: that link alone",
       [](const fs::path& f) { fs::create_directory_symlink("world", f / "alias"); }, false,
       "링크는 따라가지 않아서 이 링크 1개를 백업에 담지 않았어요: alias → world"},
      {"a FIFO where the world should be",
       [](const fs::path& f) {
         // A FIFO is neither a link nor a world folder, so it brings no notice even under the
         // world's own name. Opening one to read would block while nobody writes to it.
         fs::remove_all(f / "world");
         ASSERT_EQ(::mkfifo((f / "world").c_str(), 0600), 0);
       },
       false, std::nullopt},
      {"a very long level-name", [](const fs::path& f) {
         // 70000 characters are far more than a file name may have, so looking the path up fails.
         // The case expects that failure to end in no notice.
         write_file(f / "server.properties", "level-name=../" + std::string(70000, 'w') + "\n");
       }, false, std::nullopt},
      {"a world in a subfolder: in the archive", [](const fs::path& f) {
         write_file(f / "server.properties", "level-name=worlds/main\n");
         write_file(f / "worlds" / "main" / "level.dat", "main");
       }, false, std::nullopt},
      {"a world in a subfolder behind a link",
       [](const fs::path& f) {
         write_file(f / "server.properties", "level-name=worlds/main\n");
         // Through this link worlds/main would be srv/A/main, which the test never creates. The
         // link on the way still counts as the world, whether or not anything stands at its end.
         fs::create_directory_symlink("../A", f / "worlds");
       },
       false, "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: worlds → ../A"},
      {"worlds only, a world in a subfolder behind a link",
       [](const fs::path& f) {
         write_file(f / "server.properties", "level-name=worlds/main\n");
         // The expected text is the notice and not the refusal, so an archive is still made: B's
         // own world folder from the loop is left in place here.
         fs::create_directory_symlink("../A", f / "worlds");
       },
       true, "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: worlds → ../A"},
      {"the nether of the world server.properties names",
       [](const fs::path& f) {
         write_file(f / "server.properties", "level-name=survival\n");
         // No survival folder exists, only this link. It counts as the world because its name is
         // the level-name followed by _nether.
         fs::create_directory_symlink("/mnt/nether", f / "survival_nether");
       },
       false,
       "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: survival_nether → /mnt/nether"},
      // an archive holding no world is no backup: refused, naming why
      {"worlds only, the world another server's",
       [](const fs::path& f) {
         // Once its only world folder is replaced by a link, B has nothing a worlds-only archive
         // could hold. The text expected below is therefore the error of `create_backup_zip`.
         fs::remove_all(f / "world");
         fs::create_directory_symlink("../A/world", f / "world");
       },
       true, "월드만 백업할 수 없어요. 서버 폴더 밖에 있거나 링크 너머에 있어서 이 월드 1개를 담지 못해요: world"},
      {"many links: the first ten named",
       [](const fs::path& f) {
         // The target "t" need not exist for the link to be made. Twelve links are two more than
         // the ten that are named, so the list has to end in an ellipsis while the count still
         // says 12.
         for (int i = 0; i < 12; ++i) fs::create_symlink("t", f / "plugins" / ("l" + std::to_string(i)));
       },
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `remove_all` deletes a link itself and not what it leads to, so clearing srv cannot reach
    // outside it.
    fs::remove_all(home() / "srv");
    // This FIFO lies outside srv and needs its own removal, or a later `mkfifo` on the same path
    // would fail. Removing a file that is not there is no error.
    fs::remove(home() / "fifo");
    write_file(other() / "world" / "level.dat", "the other world");
    write_file(server() / "world" / "level.dat", "this world");
    write_file(server() / "plugins" / "a.jar", "plugin");
    // Runs after the plain files are written, since cases replace the world folder or put links
    // into plugins, which exists only because a.jar was written.
    c.make(server());
    std::vector<std::string> left_out;
    auto made = create_backup_zip(server(), "손으로", backups(), c.worlds_only, &left_out);
    if (!made) {
      // A refusal in a case that expects no notice is compared with "made", so it fails and prints
      // the error.
      EXPECT_EQ(made.error(), c.notice.value_or("made"));
      continue;
    }
    auto links = left_out_links(server(), left_out);
    auto notice = left_out_links_notice(links);
    // The row is picked out by the start of its name, so renaming it would send it to the plain
    // comparison below. Only the start and end of its notice are checked, which leaves open which
    // ten links are named.
    if (c.what.starts_with("many")) {
      ASSERT_TRUE(notice);
      EXPECT_TRUE(notice->starts_with("링크는 따라가지 않아서 이 링크 12개를 백업에 담지 않았어요: ")) << *notice;
      EXPECT_TRUE(notice->ends_with(" → t, …")) << *notice;
      continue;
    }
    EXPECT_EQ(notice, c.notice);
  }
}

// What a link says may be anything: cut, and never read through.
TEST_F(LeftOutLinks, ATargetIsCutAndNothingBehindALinkIsOpened) {
  write_file(server() / "server.jar", "jar");
  std::string far(300, 'x');
  // The link's text is 301 characters, a slash and 300 x's, and leads nowhere. Making a link does
  // not need its target.
  fs::create_symlink("/" + far, server() / "far");
  ASSERT_EQ(::mkfifo((home() / "fifo").c_str(), 0600), 0);
  // A backup that opened the world through this link would wait on a FIFO without a writer, and
  // the test would hang.
  fs::create_symlink(home() / "fifo", server() / "world");
  std::vector<std::string> left_out;
  ASSERT_TRUE(create_backup_zip(server(), "손으로", backups(), false, &left_out));
  auto links = left_out_links(server(), left_out);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].path, "world") << "a link where the world goes counts as the world";
  // Of the 301 characters, 200 are kept, the slash and 199 x's, and the ellipsis follows them.
  EXPECT_EQ(links[1].target, "/" + std::string(199, 'x') + "…");
}

// The backups made on the way to something else, before a restore and
// before a modpack import, say what they left out as one made by hand does.
class LeftOutOnTheWay : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // The folder is made under srv as B, so the "../A/world" of the cases leads to `other()`.
    server = test::local_server(home() / "srv", "B", "");
    test::register_servers({server});
  }
  fs::path folder() const { return server.path; }
  fs::path other() const { return home() / "srv" / "A"; }

  // Adds the server's id to the arguments and folds a failure into the returned text, so a failed
  // command shows up as a reply lacking the expected piece.
  std::string call(std::string_view command, nlohmann::json args) {
    args["id"] = server.id;
    auto reply = window_invoke(app, command, args);
    return reply ? *reply : "error: " + reply.error();
  }
  // The backup alerts for this server sent since the `from`-th server alert.
  std::vector<std::string> backup_alerts(size_t from) {
    // The log also holds alerts from earlier rounds and of other kinds. Starting at `from` drops
    // the earlier ones, and the kind check drops the others, though each alert looked at must name
    // this server.
    std::vector<std::string> said;
    auto all = events.all("server-alert");
    for (size_t i = from; i < all.size(); ++i) {
      auto alert = nlohmann::json::parse(all[i].payload);
      EXPECT_EQ(alert["serverId"], server.id);
      if (alert["kind"] == "백업") said.push_back(alert["message"]);
    }
    return said;
  }

  // `events` is built from `app`, so `app` has to be declared before it.
  App app;
  test::EventLog events{app};
  ServerInstance server;
};

TEST_F(LeftOutOnTheWay, EveryRoadNamesTheLinksItsBackupLeftOutTheWorldsFirst) {
  // The pack lies outside the folders reset in each round, so one copy serves them all.
  fs::path pack = home() / "cf.zip";
  test::write_zip(pack, {{test::ZipItem::File, "manifest.json", R"({"name": "Pack", "version": "1"})"},
                         {test::ZipItem::File, "overrides/config/pack.toml", "from the pack"}});
  // `run` gets the name of the archive made for the round, which only the restore uses.
  struct Road {
    std::string name;
    std::function<std::string(const std::string& archive)> run;
    std::string reply_holds;  // the reply stays as it was
  } roads[] = {
      {"by hand", [&](const std::string&) { return call("create_backup", {{"note", ""}}); }, R"("note":"손으로")"},
      {"before a restore",
       [&](const std::string& archive) { return call("restore_backup", {{"fileName", archive}}); },
       R"("note":"되돌리기 전")"},
      {"before a modpack import", [&](const std::string&) { return call("import_cfpack", {{"path", pack.string()}}); },
       R"("overrides":1)"},
  };
  // `alerts` is the whole list expected from one round. An empty list means that no backup alert
  // may be sent.
  struct Case {
    std::string what;
    std::function<void()> make;
    std::vector<std::string> alerts;
  } cases[] = {
      {"no link", [] {}, {}},
      {"a plugin folder shared through a link",
       [&] { fs::create_directory_symlink("/opt/shared", folder() / "plugins" / "shared"); },
       {"링크는 따라가지 않아서 이 링크 1개를 백업에 담지 않았어요: plugins/shared → /opt/shared"}},
      // the plugin folder's link comes first in the walk; the world's is named first
      {"the world another server's, and a plugin folder",
       [&] {
         fs::remove_all(folder() / "world");
         fs::create_directory_symlink("../A/world", folder() / "world");
         fs::create_directory_symlink("/opt/shared", folder() / "plugins" / "shared");
       },
       {"이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 2개를 담지 않았어요: world → ../A/world, "
        "plugins/shared → /opt/shared"}},
      // no link at all: B plays A's world by its level-name
      {"the world the server opens outside its folder",
       [&] { test::write_file(folder() / "server.properties", "level-name=../A/world\n"); },
       {"이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: ../A/world"}},
  };
  for (const Road& road : roads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(road.name + ", " + c.what);
      // After a round world may be a link to A's world. Only the link is deleted here, and A's
      // folder is then rebuilt separately.
      fs::remove_all(folder() / "world");
      fs::remove_all(folder() / "plugins");
      fs::remove(folder() / "server.properties");
      fs::remove_all(other());
      test::write_file(other() / "world" / "level.dat", "A's world");
      test::write_file(folder() / "world" / "level.dat", "B's world");
      test::write_file(folder() / "plugins" / "a.jar", "plugin");
      auto backups = backups_dir(server);
      ASSERT_TRUE(backups) << backups.error();
      // the archive the restore puts back, made before the links
      auto archive = create_backup_zip(folder(), "그때", *backups, false);
      ASSERT_TRUE(archive) << archive.error();
      // The links come after the archive, so the archive holds a real world while the backup made
      // on the way meets the links. A restore writing through the world link would leave "B's
      // world" in A's level.dat, which the last check would catch.
      c.make();
      // Taken just before the command, so only alerts sent by this round are compared.
      size_t before = events.count("server-alert");
      std::string reply = road.run(archive->fileName);
      EXPECT_NE(reply.find(road.reply_holds), std::string::npos) << reply;
      // Whole lists are compared, so a second alert for the same backup fails as surely as a
      // missing one.
      EXPECT_EQ(backup_alerts(before), c.alerts);
      // what a link leads to is neither changed nor moved
      EXPECT_EQ(test::folder_files(other()), (std::map<std::string, std::string>{{"world/", ""},
                                                                                 {"world/level.dat", "A's world"}}));
    }
  }
}

}  // namespace
}  // namespace ov
