// The two-pane file tab: listings, single-side changes and transfers between
// this computer, a loopback panel and a real sshd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "json/json.hpp"
#include "panel/fake_panel.hpp"
#include "servers/server_fixtures.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/odd_files.hpp"
#include "support/temp_home.hpp"
#include "transfer/pane_commands.hpp"
#include "transfer/panes.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Every "sftp-progress" payload, in order.
class ProgressLog {
 public:
  explicit ProgressLog(App& app, std::function<void(const SftpProgress&)> also = {}) : app_(app) {
    handle_ = app.events().subscribe([this, also](std::string_view event, std::string_view payload) {
      if (event != "sftp-progress") return;
      auto read = json::parse_json<SftpProgress>(payload);
      ASSERT_TRUE(read) << read.error();
      if (also) also(*read);
      std::lock_guard held(lock_);
      events_.push_back(*read);
    });
  }
  ~ProgressLog() { app_.events().unsubscribe(handle_); }
  std::vector<SftpProgress> events() {
    std::lock_guard held(lock_);
    return events_;
  }

 private:
  App& app_;
  size_t handle_;
  std::mutex lock_;
  std::vector<SftpProgress> events_;
};

class PaneTest : public test::TempHomeTest {
 protected:
  App app;
  fs::path local() {
    fs::path dir = home() / "pane";
    fs::create_directories(dir);
    return dir;
  }
};

class PanelPaneTest : public PaneTest {
 protected:
  test::FakePanel fake;
  Side panel_side() { return Side::panel(fake.register_server()); }
};

TEST_F(PanelPaneTest, APanelPaneListsFoldersFirstWithTheirTimes) {
  fake.configure({{"files", {{"/a.txt", "aaa"}, {"/world/level.dat", "L"}}}});
  auto listing = sftp_list(panel_side(), "/");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(json::to_compact(*listing),
            R"({"path":"","parent":null,"entries":[{"name":"world","directory":true,"sizeBytes":0,)"
            R"("modifiedAt":1704034800},{"name":"a.txt","directory":false,"sizeBytes":3,"modifiedAt":1704034800}]})");
  auto seen = fake.requests_to("/api/client/servers/wings/abc123/files/list");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer acct-KEY-5521");
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");
  auto inner = sftp_list(Side::panel("panel-srv"), "world/");
  ASSERT_TRUE(inner) << inner.error();
  EXPECT_EQ(inner->path, "world");
  EXPECT_EQ(inner->parent, "");
  EXPECT_EQ(sftp_list(Side::panel("nobody"), "").error(), "서버를 찾을 수 없어요.");
}

TEST_F(PanelPaneTest, PushingToAPanelSendsOnceAndThenSkips) {
  Side to = panel_side();
  test::write_file(local() / "a.txt", "hello");
  ProgressLog progress(app);
  auto first = sftp_transfer(app, "job-1", Side::local(), local().string(), {"a.txt"}, to, "/");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(json::to_compact(*first), R"({"sent":1,"skipped":0,"failed":0,"cancelled":false,"errors":[]})");
  auto uploads = fake.requests_to("/daemon/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["body"]["part"], "files");
  // sent under a working name, then renamed by the panel once whole
  std::string sent_as = uploads[0]["body"]["filename"];
  EXPECT_TRUE(sent_as.starts_with(".a.txt.") && sent_as.ends_with(".uploading")) << sent_as;
  EXPECT_EQ(uploads[0]["headers"].count("authorization"), 0u);
  EXPECT_EQ(fake.fetch("GET", "/__dump")["files"], (nlohmann::json{{"/a.txt", "aGVsbG8="}}));

  auto again = sftp_transfer(app, "job-2", Side::local(), local().string(), {"a.txt"}, to, "/");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->skipped, 1u);
  EXPECT_EQ(again->sent, 0u);
  auto events = progress.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[events.size() - 2].stage, "skipped");
  EXPECT_EQ(events[events.size() - 2].note, "받는 쪽에 같은 이름이 있어요.");
  EXPECT_EQ(events.back().stage, "done");
  EXPECT_EQ(events.back().file, "");
}

TEST_F(PanelPaneTest, APulledEntryWithABadNameFailsAloneAndNothingLeavesTheTarget) {
  fake.configure({{"files", {{"/dir/ok.txt", "fine"}}}, {"extra_rows", {{"/dir", {{{"name", "../x"}, {"size", 3}}}}}}});
  fs::path target = local() / "in";
  fs::create_directories(target);
  auto result = sftp_transfer(app, "job-p", panel_side(), "/", {"dir"}, Side::local(), target.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->sent, 1u);
  EXPECT_EQ(result->failed, 1u);
  EXPECT_EQ(result->errors, std::vector<std::string>{"dir/../x: 이름에 빗금이나 ..을 쓸 수 없어요."});
  EXPECT_EQ(test::read_file(target / "dir" / "ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(target / "x"));
  EXPECT_FALSE(fs::exists(local() / "x"));
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(local())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file stays behind
}

TEST_F(PanelPaneTest, SingleSideChangesOnAPanelGoThroughItsApi) {
  Side side = panel_side();
  ASSERT_TRUE(sftp_make_dir(side, "/world/", " data "));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/create-folder")[0]["body"],
            R"({"name":"data","root":"/world"})");
  ASSERT_TRUE(sftp_rename(side, "world", "a", "b"));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/rename")[0]["body"],
            R"({"files":[{"from":"world/a","to":"world/b"}],"root":"/"})");
  ASSERT_TRUE(sftp_delete(side, "", {"x", "y"}));
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/delete")[0]["body"],
            R"({"files":["x","y"],"root":"/"})");
}

// A panel pane is always inside its server's folder, where the panel keeps
// the app's trash.
TEST_F(PanelPaneTest, ThePanelIsNeverAskedToGiveTheAppsOwnNames) {
  Side side = panel_side();
  for (const char* dir : {"", "world"}) {
    EXPECT_EQ(sftp_rename(side, dir, "a", ".ostrivelkane-trash").error(), "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
    EXPECT_EQ(sftp_make_dir(side, dir, ".ostrivelkane-part-9").error(), "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
  }
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/rename").size(), 0u);
  EXPECT_EQ(fake.requests_to("/api/client/servers/wings/abc123/files/create-folder").size(), 0u);
}

TEST_F(PaneTest, RefusalsComeBeforeAnythingIsTouched) {
  ProgressLog progress(app);
  EXPECT_EQ(sftp_transfer(app, "j", Side::local(), "/tmp", {"a"}, Side::local(), "/tmp").error(),
            "둘 다 로컬이에요. 한쪽에서 SSH나 패널 서버를 골라주세요.");
  auto events = progress.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stage, "done");
  EXPECT_EQ(events[0].note, "둘 다 로컬이에요. 한쪽에서 SSH나 패널 서버를 골라주세요.");

  test::write_file(local() / "keep", "k");
  for (const std::string& bad : std::vector<std::string>{"a/b", "..", ".", " ", "a\\b", std::string("a\0b", 3)})
    EXPECT_EQ(sftp_delete(Side::local(), local().string(), {"keep", bad}).error(), "이름에 빗금이나 ..을 쓸 수 없어요.");
  EXPECT_TRUE(fs::exists(local() / "keep"));
  // no host of that id exists: the guard answers before any connection
  for (std::string shallow : {"/", "/home", "/home/", "//home", "/home/me/..", "home/me", "/home/./"})
    EXPECT_EQ(sftp_delete(Side::ssh("no-host"), shallow, {"x"}).error(),
              "이 자리에서는 지울 수 없어요. 더 안쪽 폴더에서 지워주세요.")
        << shallow;
}

TEST_F(PaneTest, TheLocalPaneListsAndEditsInPlace) {
  fs::create_directories(local() / "sub");
  test::write_file(local() / "b.txt", "bb");
  fs::create_directory_symlink(local() / "sub", local() / "link");
  auto listing = sftp_list(Side::local(), local().string());
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 3u);
  EXPECT_EQ(listing->entries[0].name, "sub");
  EXPECT_FALSE(listing->entries[2].directory);  // the link shows as an item of its own
  EXPECT_EQ(listing->parent, local().parent_path().string());
  EXPECT_FALSE(sftp_list(Side::local(), "/")->parent);
  auto drives = sftp_list(Side::local(), "::drives");
  ASSERT_TRUE(drives);
  EXPECT_EQ(drives->path, "");
  EXPECT_FALSE(drives->entries.empty());

  ASSERT_TRUE(sftp_make_dir(Side::local(), local().string(), "new"));
  EXPECT_TRUE(fs::is_directory(local() / "new"));
  EXPECT_EQ(sftp_rename(Side::local(), local().string(), "b.txt", "sub").error(), "sub이(가) 이미 있어요.");
  ASSERT_TRUE(sftp_rename(Side::local(), local().string(), "b.txt", "c.txt"));
  ASSERT_TRUE(sftp_delete(Side::local(), local().string(), {"link", "sub", "c.txt"}));
  EXPECT_FALSE(fs::exists(local() / "c.txt"));
  EXPECT_FALSE(fs::exists(local() / "sub"));
}

// The same on this computer, where a link is no way round it.
TEST_F(PaneTest, TheAppsOwnNamesAreRefusedInsideAServerFolderHere) {
  fs::path srv = home() / "servers" / "lobby";
  fs::create_directories(srv / "world");
  fs::create_symlink(srv, home() / "link");
  ServerInstance server;
  server.id = "s1", server.name = "L", server.path = srv.string();
  ASSERT_TRUE(test::add_instances({server}));
  for (fs::path dir : {srv, srv / "world", home() / "link" / "world"}) {
    SCOPED_TRACE(dir.string());
    test::write_file(dir / "a.txt", "a");
    EXPECT_EQ(sftp_rename(Side::local(), dir.string(), "a.txt", ".ostrivelkane-restoring").error(),
              "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
    EXPECT_EQ(sftp_make_dir(Side::local(), dir.string(), ".ostrivelkane-part-2").error(),
              "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
    EXPECT_EQ(test::names_in(dir), (dir == srv ? std::vector<std::string>{"a.txt", "world"} : std::vector<std::string>{"a.txt"}));
    fs::remove(dir / "a.txt");
  }
  test::write_file(local() / "a.txt", "a");
  ASSERT_TRUE(sftp_rename(Side::local(), local().string(), "a.txt", ".ostrivelkane-restoring"));
  EXPECT_EQ(test::read_file(local() / ".ostrivelkane-restoring"), "a");
}

class SshPaneTest : public PaneTest {
 protected:
  test::Sshd sshd;
  Side ssh_side() {
    auto saved = save_ssh_host(sshd.host("h1"), std::nullopt);
    EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    return Side::ssh("h1");
  }
};

TEST_F(SshPaneTest, AHostPaneListsFoldersFirstAndStartsAtTheServersFolder) {
  Side host = ssh_side();
  fs::path remote = sshd.home() / "www";
  fs::create_directories(remote / "c");
  fs::create_directories(remote / "A");
  test::write_file(remote / "b.txt", "bb");
  auto listing = sftp_list(host, remote.string());
  ASSERT_TRUE(listing) << listing.error();
  std::vector<std::string> names;
  for (const FileRow& row : listing->entries) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "c", "b.txt"}));
  EXPECT_EQ(listing->entries[2].sizeBytes, 2u);
  EXPECT_EQ(listing->path, remote.string());
  EXPECT_EQ(listing->parent, sshd.home().string());

  // no stored root: the servers folder in the user's home is made and kept
  auto start = sftp_list(host, " ");
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->path, (sshd.home() / "drovank").string());
  EXPECT_TRUE(fs::is_directory(sshd.home() / "drovank"));
  EXPECT_EQ(get_ssh_host("h1")->root, (sshd.home() / "drovank").string());

  EXPECT_TRUE(sftp_list(host, (remote / "none").string()).error().find("을(를) 열 수 없어요: ") != std::string::npos);
  EXPECT_FALSE(sftp_list(host, "/")->parent);
}

TEST_F(SshPaneTest, ACancelDuringALargePushLeavesNoPartialFile) {
  Side to = ssh_side();
  fs::path big = local() / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    std::string block(1 << 20, 'z');
    for (int i = 0; i < 200; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  fs::path remote = sshd.home() / "drop";
  fs::create_directories(remote);
  ProgressLog progress(app, [](const SftpProgress& event) {
    if (event.stage == "running" && event.sent > 0) sftp_cancel(event.job);
  });
  auto result = sftp_transfer(app, "job-big", Side::local(), local().string(), {"big.bin"}, to, remote.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->sent, 0u);
  EXPECT_EQ(result->failed, 0u);
  EXPECT_EQ(progress.events().back().stage, "cancelled");
  EXPECT_FALSE(fs::exists(remote / "big.bin"));
  EXPECT_FALSE(is_job_cancelled("job-big"));
}

TEST_F(SshPaneTest, FoldersGoToAHostAndComeBackWithoutItsLinks) {
  Side host = ssh_side();
  fs::create_directories(local() / "site" / "img");
  test::write_file(local() / "site" / "index.html", "<p>");
  test::write_file(local() / "site" / "img" / "a.png", "PNG");
  fs::path remote = sshd.home() / "www";
  fs::create_directories(remote);
  test::write_file(remote / "taken.txt", "theirs");
  test::write_file(local() / "taken.txt", "mine");
  auto pushed = sftp_transfer(app, "up", Side::local(), local().string(), {"site", "taken.txt"}, host, remote.string());
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_EQ(pushed->sent, 2u);
  EXPECT_EQ(pushed->skipped, 1u);
  EXPECT_EQ(test::read_file(remote / "site" / "img" / "a.png"), "PNG");
  EXPECT_EQ(test::read_file(remote / "taken.txt"), "theirs");

  fs::create_symlink("/etc", remote / "site" / "etc-link");
  fs::path back = local() / "back";
  fs::create_directories(back);
  auto pulled = sftp_transfer(app, "down", host, remote.string(), {"site"}, Side::local(), back.string());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->sent, 2u);
  EXPECT_EQ(pulled->failed, 0u);
  EXPECT_EQ(test::read_file(back / "site" / "index.html"), "<p>");
  EXPECT_FALSE(fs::exists(back / "site" / "etc-link"));

  ASSERT_TRUE(sftp_rename(host, remote.string(), "taken.txt", "moved.txt"));
  EXPECT_TRUE(fs::exists(remote / "moved.txt"));
  ASSERT_TRUE(sftp_make_dir(host, remote.string(), "made"));
  ASSERT_TRUE(sftp_delete(host, remote.string(), {"site", "made"}));
  EXPECT_FALSE(fs::exists(remote / "site"));
}

// A FIFO or a device on the host would hold the pull's read open for good.
TEST_F(SshPaneTest, APulledFolderLeavesOutWhatIsNoFileAndSaysSo) {
  Side host = ssh_side();
  fs::path remote = sshd.home() / "odd";
  fs::create_directories(remote);
  test::write_file(remote / "ok.txt", "fine");
  ASSERT_EQ(::mkfifo((remote / "pipe").c_str(), 0644), 0);
  fs::path back = local() / "back";
  fs::create_directories(back);
  auto pulled = sftp_transfer(app, "down", host, sshd.home().string(), {"odd"}, Side::local(), back.string());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->sent, 1u);
  EXPECT_EQ(pulled->failed, 1u);
  ASSERT_EQ(pulled->errors.size(), 1u);
  EXPECT_NE(pulled->errors[0].find("파일이 아니에요."), std::string::npos) << pulled->errors[0];
  EXPECT_EQ(test::read_file(back / "odd" / "ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(fs::symlink_status(back / "odd" / "pipe")));
}

TEST_F(SshPaneTest, ARenameOntoATakenNameIsRefusedAndMovesNothing) {
  Side host = ssh_side();
  fs::path remote = sshd.home() / "names";
  fs::create_directories(remote / "folder");
  test::write_file(remote / "a.txt", "a");
  test::write_file(remote / "b.txt", "b");
  fs::create_symlink("gone", remote / "dangling");
  for (const char* taken : {"b.txt", "folder", "dangling"}) {
    SCOPED_TRACE(taken);
    auto renamed = sftp_rename(host, remote.string(), "a.txt", taken);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), std::string(taken) + "이(가) 이미 있어요.");
    EXPECT_EQ(test::read_file(remote / "a.txt"), "a");
  }
  EXPECT_EQ(test::read_file(remote / "b.txt"), "b");
  EXPECT_TRUE(fs::is_empty(remote / "folder"));
  auto missing = sftp_rename(host, remote.string(), "nothing.txt", "c.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("SSH 서버에서 명령이 실패했어요(1): ")) << missing.error();
}

// A name of the app's own work given anywhere on the host would pose as the
// app's: in a server folder at any depth (an item renamed into the trash as
// one trashed), beside the server folders (a file where the backups go) and
// in a folder not imported yet (a trash waiting for the day it is). Refused
// everywhere there, nothing made.
TEST_F(SshPaneTest, TheAppsOwnNamesAreRefusedEverywhereOnTheHost) {
  Side host = ssh_side();
  fs::path root = sshd.home() / "drovank";
  fs::path srv = root / "srv";
  fs::create_directories(srv / "world");
  ServerInstance server;
  server.id = "s1", server.name = "S", server.path = srv.string() + "/", server.remoteHost = "h1";
  ASSERT_TRUE(test::add_instances({server}));
  const std::string own = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  const std::string dirs[] = {
      srv.string(),
      srv.string() + "/./",
      (srv / "world").string(),
      srv.string() + "/world/../world//",
      (srv / "world" / "..").string() + "/../srv",
      root.string(),                          // the servers root, where the backups go
      (root / "not-imported").string(),       // a server folder the app does not know yet
      (sshd.home() / "names").string(),
      srv.string() + "-other",
  };
  for (const std::string& dir : dirs)
    for (const char* name : {".ostrivelkane-trash", ".ostrivelkane-part-1", ".ostrivelkane-backups"}) {
      SCOPED_TRACE(dir + " " + name);
      fs::path in = fs::weakly_canonical(dir);
      fs::create_directories(in);
      test::write_file(in / "a.txt", "a");
      auto renamed = sftp_rename(host, dir, "a.txt", name);
      EXPECT_EQ(renamed ? "ok" : renamed.error(), own);
      auto made = sftp_make_dir(host, dir, name);
      EXPECT_EQ(made ? "ok" : made.error(), own);
      EXPECT_EQ(test::read_file(in / "a.txt"), "a");
      EXPECT_FALSE(fs::exists(fs::symlink_status(in / name)));
    }
  // nor is anything made inside one of them that is already there
  for (const char* own_dir : {"/.ostrivelkane-backups", "/srv/.ostrivelkane-trash", "/srv/.ostrivelkane-trash/x/"}) {
    std::string dir = root.string() + own_dir;
    SCOPED_TRACE(dir);
    fs::create_directories(dir);
    test::write_file(fs::path(dir) / "a.txt", "a");
    auto renamed = sftp_rename(host, dir, "a.txt", "b.txt");
    EXPECT_EQ(renamed ? "ok" : renamed.error(), own);
    auto made = sftp_make_dir(host, dir, "plain");
    EXPECT_EQ(made ? "ok" : made.error(), own);
    EXPECT_EQ(test::read_file(fs::path(dir) / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(fs::path(dir) / "plain"));
  }
}

// The same names carried by a transfer, chosen or at any depth of a chosen
// folder: each item holding one fails alone, named with the sentence, and
// nothing of it is made on a host or a panel, nor in a server folder here,
// not even the folders that held nothing else; a plain folder here takes
// them, as its own pane lets them be made there.
TEST_F(SshPaneTest, ATransferBringsTheAppsOwnNamesNowhereTheAppKeepsThem) {
  Side host = ssh_side();
  test::FakePanel fake;
  Side panel = Side::panel(fake.register_server());
  fs::path srv = home() / "servers" / "lobby", hub = home() / "servers" / "hub";
  fs::create_directories(srv / "plugins");
  ServerInstance lobby, other;
  lobby.id = "s1", lobby.name = "L", lobby.path = srv.string();
  other.id = "s2", other.name = "H", other.path = hub.string();
  ASSERT_TRUE(test::add_instances({lobby, other}));
  const std::string own = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"site/index.html", "<p>"},
      {"site/deep/a/.ostrivelkane-trash/x.txt", "planted"},
      {"site/deep/.ostrivelkane-part-1", "working"},
      {".ostrivelkane-trash", "chosen"},
  };
  const std::vector<std::string> chosen = {"site", ".ostrivelkane-trash"};
  fs::path on_here = local() / "src", on_host = sshd.home() / "src";
  nlohmann::json panel_files = nlohmann::json::object();
  for (const auto& [path, text] : tree) {
    test::write_file(on_here / path, text);
    test::write_file(on_host / path, text);
    panel_files["/src/" + path] = text;
  }
  fake.configure({{"files", panel_files}});
  const std::vector<std::string> refused = {".ostrivelkane-trash: " + own, "site/deep/.ostrivelkane-part-1: " + own,
                                            "site/deep/a/.ostrivelkane-trash: " + own};

  // what a target holds, files with their text and folders with "/"
  auto local_tree = [](const fs::path& top) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      std::string rel = fs::relative(entry.path(), top).string();
      out.insert(entry.is_directory() ? rel + "/" : rel + "=" + test::read_file(entry.path()));
    }
    return out;
  };
  auto panel_tree = [&](const std::string& top) {
    nlohmann::json dump = fake.fetch("GET", "/__dump");
    std::set<std::string> out;
    for (const auto& [path, data] : dump["files"].items())
      if (path.starts_with(top + "/")) out.insert(path.substr(top.size() + 1) + "=" + data.get<std::string>());
    for (const std::string folder : dump["folders"])
      if (folder.starts_with(top + "/")) out.insert(folder.substr(top.size() + 1) + "/");
    return out;
  };
  const std::set<std::string> only_plain = {"site/", "site/index.html=<p>"};
  const std::set<std::string> only_plain_on_panel = {"site/", "site/index.html=PHA+"};  // base64 of "<p>"
  const std::set<std::string> everything = {
      "site/", "site/deep/", "site/deep/a/", "site/deep/a/.ostrivelkane-trash/", "site/index.html=<p>",
      "site/deep/a/.ostrivelkane-trash/x.txt=planted", "site/deep/.ostrivelkane-part-1=working",
      ".ostrivelkane-trash=chosen"};

  struct Road {
    const char* what;
    Side from;
    std::string from_dir;
    Side to;
    std::string to_dir;  // made empty first; a panel's under "/"
    bool refused;
  };
  const Road roads[] = {
      {"here to a host", Side::local(), on_here.string(), host, (sshd.home() / "to-host").string(), true},
      {"here to a panel", Side::local(), on_here.string(), panel, "/to-panel", true},
      {"a panel to a host", panel, "/src", host, (sshd.home() / "from-panel").string(), true},
      {"a host to a panel", host, on_host.string(), panel, "/from-host", true},
      {"a host to another folder of it", host, on_host.string(), host, (sshd.home() / "again").string(), true},
      {"a host to a server folder here", host, on_host.string(), Side::local(), (srv / "plugins").string(), true},
      {"a panel to a server folder here", panel, "/src", Side::local(), hub.string(), true},
      {"a host to a plain folder here", host, on_host.string(), Side::local(), (local() / "plain").string(), false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    bool on_panel = road.to.kind == SideKind::Panel;
    if (!on_panel) fs::create_directories(road.to_dir);
    ProgressLog progress(app);
    auto result = sftp_transfer(app, "names", road.from, road.from_dir, chosen, road.to, road.to_dir);
    ASSERT_TRUE(result) << result.error();
    std::set<std::string> there = on_panel ? panel_tree(road.to_dir) : local_tree(road.to_dir);
    if (!road.refused) {
      EXPECT_EQ(result->sent, 4u);
      EXPECT_EQ(result->failed, 0u);
      EXPECT_EQ(there, everything);
      continue;
    }
    EXPECT_EQ(result->sent, 1u);
    EXPECT_EQ(result->skipped, 0u);
    EXPECT_EQ(result->failed, 3u);
    std::vector<std::string> errors = result->errors;
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, refused);
    std::set<std::string> failed_events;
    for (const SftpProgress& event : progress.events())
      if (event.stage == "failed") failed_events.insert(event.file + ": " + event.note);
    EXPECT_EQ(failed_events, std::set<std::string>(refused.begin(), refused.end()));
    EXPECT_EQ(there, on_panel ? only_plain_on_panel : only_plain);
  }
  // the panel was never asked to make one of them either
  for (const auto& made : fake.requests_to("/api/client/servers/wings/abc123/files/create-folder"))
    EXPECT_EQ(made["body"].get<std::string>().find(".ostrivelkane-"), std::string::npos) << made["body"];
}

// Which folders of a walk a transfer makes: one that holds something that
// goes, one that was empty, and those above them; never one that holds
// refused items alone.
TEST(TransferFolders, OnlyFoldersWithSomethingThatGoesAreMade) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, bool>> items;  // relative path, refused
    std::vector<std::string> made;
  };
  const std::vector<Case> cases = {
      {"a file in each", {"a", "a/b"}, {{"a/x", false}, {"a/b/y", false}}, {"a", "a/b"}},
      {"empty folders go as they are", {"a", "a/b"}, {}, {"a", "a/b"}},
      {"refused alone", {"a", "a/b"}, {{"a/b/.ostrivelkane-trash", true}}, {}},
      {"refused below, a file above", {"a", "a/b"}, {{"a/x", false}, {"a/b/.ostrivelkane-trash", true}}, {"a"}},
      {"an empty folder beside a refused item", {"a", "a/b", "a/e"}, {{"a/b/.ostrivelkane-part-1", true}}, {"a", "a/e"}},
      {"a name that only starts like a folder's", {"a", "ab"}, {{"ab/x", false}, {"a/.ostrivelkane-trash", true}}, {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WalkedItem> items;
    for (const auto& [relative, refused] : c.items) items.push_back({relative, refused});
    EXPECT_EQ(folders_worth_making(c.folders, items), c.made);
  }
}

TEST_F(SshPaneTest, TwoRemotePanesGoThroughARelayFolderThatIsRemovedAfterwards) {
  Side host = ssh_side();
  test::FakePanel fake;
  Side panel = Side::panel(fake.register_server());
  fs::path remote = sshd.home() / "out";
  fs::create_directories(remote);
  test::write_file(remote / "r.txt", "relay me");
  fs::path runtime = home() / "runtime";
  fs::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto result = sftp_transfer(app, "relay", host, remote.string(), {"r.txt", "missing"}, panel, "/");
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_FALSE(result) ;
  EXPECT_NE(result.error().find("missing"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(runtime));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto moved = sftp_transfer(app, "relay", host, remote.string(), {"r.txt"}, panel, "/");
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->sent, 1u);
  EXPECT_EQ(fake.requests_to("/daemon/upload")[0]["body"]["size"], 8);
  EXPECT_TRUE(fs::is_empty(runtime));
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST_F(PanelPaneTest, APushedFolderDoesNotFollowItsLinksToFolders) {
  Side to = panel_side();
  fs::create_directories(local() / "site");
  fs::create_directories(home() / "private");
  test::write_file(home() / "private" / "secret.txt", "s");
  test::write_file(local() / "site" / "a.txt", "a");
  fs::create_directory_symlink(home() / "private", local() / "site" / "elsewhere");
  auto result = sftp_transfer(app, "links", Side::local(), local().string(), {"site"}, to, "");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->sent, 1u);
  auto uploads = fake.requests_to("/daemon/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0]["body"]["filename"].get<std::string>().starts_with(".a.txt.")) << uploads[0];
  EXPECT_EQ(uploads[0]["query"], "token=signed-7731&directory=%2Fsite");
  EXPECT_EQ(fake.fetch("GET", "/__dump")["files"], (nlohmann::json{{"/site/a.txt", "YQ=="}}));
}

TEST_F(PaneTest, TheLocalWalkTakesFilesToAnyDepthWithinAFewDescriptors) {
  for (const test::DeepTree& tree : test::kDeepTrees) {
    SCOPED_TRACE(tree.name);
    fs::path top = local() / tree.name;
    std::string bottom = test::make_deep_tree(top, tree.levels, tree.name);
    test::write_file(top / "first.txt", "1");
    LocalItems items;
    {
      test::DescriptorLimit limit(64);
      auto walked = collect_local_items(local().string(), {tree.name});
      ASSERT_TRUE(walked) << walked.error();
      items = std::move(*walked);
    }
    EXPECT_EQ(items.folders.size(), static_cast<size_t>(tree.levels) + 1);
    ASSERT_EQ(items.files.size(), 2u);
    std::set<std::string> relatives{items.files[0].relative, items.files[1].relative};
    EXPECT_EQ(relatives, (std::set<std::string>{std::string(tree.name) + "/first.txt",
                                                std::string(tree.name) + "/" + bottom}));
    for (const LocalFile& file : items.files) EXPECT_EQ(file.path, local().string() + "/" + file.relative);
    test::remove_deep_tree(local(), tree.name);
  }

  // only files go, and links to files as those files; never a link to a folder
  fs::path site = local() / "site";
  fs::create_directories(site / "sub");
  test::write_file(site / "sub" / "a.txt", "a");
  test::make_fifo(site / "pipe");
  test::make_socket(site / "sock");
  fs::create_symlink(site / "sub" / "a.txt", site / "to-a");
  fs::create_directory_symlink(home(), site / "to-home");
  auto walked = collect_local_items(local().string(), {"site", "pipe-missing"});
  ASSERT_TRUE(walked) << walked.error();
  std::set<std::string> files;
  for (const LocalFile& file : walked->files) files.insert(file.relative + " " + std::to_string(file.size));
  EXPECT_EQ(files, (std::set<std::string>{"site/sub/a.txt 1", "site/to-a 1"}));
  EXPECT_EQ(std::set<std::string>(walked->folders.begin(), walked->folders.end()),
            (std::set<std::string>{"site", "site/sub"}));
}

TEST_F(PaneTest, RunningEventsAreThinnedButTheJobsFirstAndLastAlwaysGo) {
  ProgressLog progress(app);
  ProgressEvents events(app, "thin");
  auto started = std::chrono::steady_clock::now();
  for (uint64_t sent = 1; sent <= 5000; ++sent) events.running("f", sent, 5000, 1, 1);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  auto seen = progress.events();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_LE(seen.size(), 2u + static_cast<size_t>(took.count() / 50) + 1);
  EXPECT_EQ(seen.front().sent, 1u);
  EXPECT_EQ(seen.back().sent, 5000u);
}

}  // namespace
}  // namespace ov
