// Putting files, folders and browser uploads into a server folder of this
// computer, and copying a file out of it, on real files.
#include <gtest/gtest.h>

#include <functional>

#include "backups/backup_fixtures.hpp"
#include "files/adding.hpp"
#include "files/outcome.hpp"
#include "files/uploads.hpp"
#include "power/local_servers.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::audit_of;
using test::outcome;
using test::read_file;
using test::write_file;

// Drives the calls that add to a registered server "s1", and the one that copies out of it, in a
// temporary home. Each result is flattened to one string, "ok N" or the error text, so one
// comparison covers success and the exact refusal alike. The tests then look at the disk, the
// audit entries and, for folders, the progress events to tell what a call really did. Uploads take
// two steps: stashing returns an absolute path, and the add call takes its last folder and file
// name as the reference.
std::string outcome_of(const Result<uint32_t>& r) { return r ? "ok " + std::to_string(*r) : r.error(); }

class Adding : public test::LocalServerTest {
 protected:
  fs::path folder, mine;
  void SetUp() override {
    LocalServerTest::SetUp();
    folder = fs::path(add_server("s1", "").path);
    mine = home() / "mine";
    fs::create_directories(mine);
  }
  // Each call refuses with its text, and nothing goes in nor into the audit.
  struct Refused {
    std::string what;
    std::function<Result<uint32_t>()> call;
    std::string error;
  };
  // The folder's state is taken once, before the first case, so a case that let something in also
  // fails those after it. The audit has to be empty, so this fits only a test that has not added
  // anything to "s1" yet.
  void expect_each_refused(const std::vector<Refused>& cases) {
    auto before = test::folder_files(folder);
    for (const Refused& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(outcome_of(c.call()), c.error);
      EXPECT_EQ(test::folder_files(folder), before) << "nothing went in";
      EXPECT_TRUE(audit_of("s1").empty());
    }
  }
  // The reference of a new upload of `caller`.
  std::string stash(const Caller& caller, const std::string& name, const std::string& base64 = "Ynl0ZXM=") {
    auto kept = files::stash_upload(app, caller, name, base64);
    EXPECT_TRUE(kept) << kept.error();
    // EXPECT_TRUE records a failure and goes on, so a failed stash is turned into an empty path
    // here instead of being dereferenced.
    fs::path path = kept ? fs::path(*kept) : fs::path();
    // The reference is the upload's own folder and the file name: a kept path ending in
    // uploads/k1/up.jar gives "k1/up.jar". The name is used as passed in, so it has to be a plain
    // one; a name with folders in it is kept under its last part only.
    return path.parent_path().filename().string() + "/" + name;
  }
  std::vector<std::string> upload_events() {
    std::vector<std::string> out;
    for (const auto& e : events.all("remote-upload")) out.push_back(e.payload);
    return out;
  }
};

// The steps build on one another: the refused calls must leave the upload for the add that
// succeeds, and that add must leave the second upload for the name clash at the end.
TEST_F(Adding, StashedUploadsGoInByTheirReferenceOnly) {
  const Caller mia = Caller::account("mia");
  auto kept = files::stash_upload(app, mia, "../../evil.jar", "UEsFBg==");
  ASSERT_TRUE(kept) << kept.error();
  fs::path path(*kept);
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "evil.jar");
  EXPECT_EQ(path.parent_path().parent_path(), app_dir() / "uploads") << "one folder deep";
  auto again = files::stash_upload(app, mia, "evil.jar", "YWdhaW4=");
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *kept) << "two uploads of one name never share a file";
  // Read after the second stash of the same name, so it also shows that the second did not
  // overwrite the first.
  EXPECT_EQ(read_file(path), std::string("PK\x05\x06", 4));

  // A reference is one folder and one name. Three parts or a climbing path are refused for their
  // form, while the well-formed x/none.jar gets the other text, for an upload that is not there.
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "plugins", {"a/b/c"})), "올린 파일 표가 형식이 맞지 않아요.");
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "", {"../../etc/passwd"})),
            "올린 파일 표가 형식이 맞지 않아요.");
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "", {"x/none.jar"})),
            "올린 파일을 찾을 수 없어요. 다시 올려주세요.");
  std::string reference = path.parent_path().filename().string() + "/evil.jar";
  // The same reference is accepted from mia further down, so it is the caller alone that decides
  // here.
  EXPECT_EQ(outcome_of(add_server_uploads(app, Caller::account("kim"), "s1", "", {reference})),
            "올린 파일을 찾을 수 없어요. 다시 올려주세요.")
      << "another account's upload is as unknown as none";
  EXPECT_TRUE(fs::exists(path)) << "a refused table leaves every upload in place";

  fs::create_directories(folder / "plugins");
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "\\plugins\\", {reference})), "ok 1");
  EXPECT_EQ(read_file(folder / "plugins" / "evil.jar"), std::string("PK\x05\x06", 4));
  // A finished add takes away both the stashed file and the folder made for it, so a reference
  // serves once.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path.parent_path()));
  EXPECT_EQ(audit_of("s1").back(), "파일 추가|1개");

  // a name already there: nothing goes in, and the upload is cleared anyway
  std::string second = fs::path(*again).parent_path().filename().string() + "/evil.jar";
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "plugins", {second})),
            "evil.jar이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.");
  EXPECT_EQ(read_file(folder / "plugins" / "evil.jar"), std::string("PK\x05\x06", 4));
  // The refused references above left their upload in place; after a name clash the file has to be
  // stashed anew.
  EXPECT_FALSE(fs::exists(*again));
}

TEST_F(Adding, FilesAreAllCheckedBeforeTheFirstIsCopied) {
  write_file(mine / "a.txt", "a");
  write_file(mine / "b.txt", "b");
  write_file(folder / "b.txt", "old b");
  fs::create_directories(mine / "Pack");
  write_file(mine / "Pack" / "p.yml", "p");
  // Folders and files go in as two stages, and only the files wait for a check of all files. With
  // a.txt, Pack and b.txt picked and b.txt already there, Pack lands first, then the clash stops
  // both files. The call thus returns an error although part of the selection is in.
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "", {(mine / "a.txt").string(), (mine / "Pack").string(),
                                                       (mine / "b.txt").string()}, false)),
            "b.txt이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.");
  EXPECT_FALSE(fs::exists(folder / "a.txt"));
  EXPECT_EQ(read_file(folder / "b.txt"), "old b");
  EXPECT_EQ(read_file(folder / "Pack" / "p.yml"), "p") << "folders go in first";
  // The entry counts one folder and the one file inside it. It is the last one, so the refused
  // files left no entry of their own.
  EXPECT_EQ(audit_of("s1").back(), "폴더 추가|1개 · 파일 1개");

  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "", {(mine / "gone.txt").string()}, false)),
            (mine / "gone.txt").string() + "을(를) 찾을 수 없어요.");
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "nowhere", {(mine / "a.txt").string()}, false)),
            "그 자리를 찾을 수 없어요.");
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "..", {(mine / "a.txt").string()}, false)),
            "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  // An empty selection is a success of zero, not an error.
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "", {}, false)), "ok 0");
  // A lone slash means the server folder itself, as the empty string does. a.txt is free to go in
  // because the refused call above did not leave it behind.
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "/", {(mine / "a.txt").string()}, false)), "ok 1");
  EXPECT_EQ(audit_of("s1").back(), "파일 추가|1개");
}

// A file, folder or upload named as the app names its own work, or a folder
// holding one at any depth, puts nothing: refused before the first item
// goes in, on every road that adds. A name that only looks alike goes in.
TEST_F(Adding, NamesOfTheAppsOwnWorkAreNeverPut) {
  const Caller mia = Caller::account("mia");
  const std::string app_name = "이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
  auto stash = [&](const std::string& name) { return this->stash(mia, name, "W10="); };
  write_file(mine / "good.txt", "good");
  write_file(mine / "pack" / "config" / ".ostrivelkane-part-1" / "x.yml", "x");
  write_file(mine / "deep" / "a" / "b" / ".2-x.zip.making", "x");
  write_file(mine / ".ostrivelkane-trash", "a file of that name");
  write_file(mine / ".ostrivelkane-pending" / "queue.json", "[]");
  fs::create_directories(folder / "plugins");
  std::vector<Refused> cases;
  // The last name has the form dot, number, dash, name, .zip.making. The look-alikes at the end of
  // the test miss part of it: .x.making has neither number nor .zip, and .a.zip.making-1-2 has no
  // number and goes on after "making".
  for (std::string name : {".ostrivelkane-backups", ".ostrivelkane-pending", ".ostrivelkane-restore",
                           ".ostrivelkane-trash", ".ostrivelkane-part-ab-1-2", ".ostrivelkane-restoring",
                           ".5-x.zip.making"})
    cases.push_back({"an upload " + name, [&, name] { return add_server_uploads(app, mia, "s1", "", {stash(name)}); },
                     name + ": " + app_name});
  // good.txt stands first in the selection, so a check made item by item while copying would let
  // it in before the refused name is met.
  cases.push_back({"a picked file", [&] {
                     return add_server_files(app, "s1", "", {(mine / "good.txt").string(), (mine / ".ostrivelkane-trash").string()}, false);
                   }, ".ostrivelkane-trash: " + app_name});
  cases.push_back({"a picked folder", [&] {
                     return add_server_folders(app, "s1", "", {(mine / ".ostrivelkane-pending").string()}, false);
                   }, ".ostrivelkane-pending: " + app_name});
  // The text names the picked folder and the offending entry, with one mark for all that lies
  // between: pack/config/.ostrivelkane-part-1 loses "config", and in the next case the two levels
  // a/b shrink to the same mark.
  cases.push_back({"inside a folder", [&] { return add_server_folders(app, "s1", "plugins", {(mine / "pack").string()}, false); },
                   "넣을 폴더 안의 pack/…/.ostrivelkane-part-1: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요."});
  cases.push_back({"deep inside, merged", [&] {
                     return add_server_files(app, "s1", "", {(mine / "good.txt").string(), (mine / "deep").string()}, true);
                   }, "넣을 폴더 안의 deep/…/.2-x.zip.making: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요."});
  // The calls run only now, after the loop has ended, which is why the upload lambdas hold their
  // own copy of `name`. What they capture by reference lives until the end of the test.
  expect_each_refused(cases);
  // a zip is no longer written under a hidden name of its own: one left by an older run is anybody's
  EXPECT_EQ(outcome_of(add_server_uploads(app, mia, "s1", "",
                                          {stash(".x.making"), stash(".notes.making-of.txt"), stash(".a.zip.making-1-2")})),
            "ok 3");
  EXPECT_EQ(read_file(folder / ".x.making"), "[]");
}

// Two picked items of one name would land on one place: the call refuses
// the selection before anything is put, and writes no audit entry.
TEST_F(Adding, TwoPickedItemsOfOneNameAddNothing) {
  // The sources are different files on disk; only their last name is equal, and that name decides
  // where an item lands.
  write_file(mine / "a" / "f1.txt", "first");
  write_file(mine / "b" / "f1.txt", "second");
  write_file(mine / "a" / "Pack" / "p.yml", "folder a");
  write_file(mine / "b" / "Pack" / "p.yml", "folder b");
  write_file(mine / "c" / "Pack", "a file named like the folder");
  write_file(mine / "c" / "other.txt", "other");
  const Caller mia = Caller::account("mia");
  auto stash = [&](const std::string& name) { return this->stash(mia, name); };
  auto text = [&](const char* relative) { return (mine / relative).string(); };
  // The cases with folders ask for merging. Merging is for a folder already on the server, so it
  // does not let two picked items of one name through.
  std::vector<Refused> cases = {
      {"two files", [&] { return add_server_files(app, "s1", "", {text("c/other.txt"), text("a/f1.txt"), text("b/f1.txt")}, false); },
       "f1.txt이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."},
      {"a folder and a file", [&] { return add_server_files(app, "s1", "", {text("a/Pack"), text("c/Pack")}, true); },
       "Pack이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."},
      {"two folders", [&] { return add_server_folders(app, "s1", "", {text("a/Pack"), text("b/Pack")}, true); },
       "Pack이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."},
      {"one upload twice",
       [&] {
         // One stash referred to twice; the next case has two stashes with different references
         // but one file name. Both get the same refusal, so the file name is what counts.
         std::string upload = stash("up.jar");
         return add_server_uploads(app, mia, "s1", "", {upload, upload});
       },
       "up.jar이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."},
      {"two uploads of one name",
       [&] { return add_server_uploads(app, mia, "s1", "", {stash("up.jar"), stash("up.jar")}); },
       "up.jar이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."},
  };
  expect_each_refused(cases);
  // One of the clashing files goes in once its twin is not picked, so the refusals came from the
  // pair and not from the file.
  EXPECT_EQ(outcome_of(add_server_files(app, "s1", "", {text("a/f1.txt"), text("c/other.txt")}, false)), "ok 2");
}

TEST_F(Adding, FoldersMergeOnlyWhenAskedAndNeverThroughALink) {
  fs::create_directories(folder / "plugins" / "MyPack");
  write_file(folder / "plugins" / "MyPack" / "old.txt", "old");
  write_file(folder / "plugins" / "MyPack" / "changed.txt", "before");
  write_file(home() / "outside.txt", "outside");
  // Opening the existing name for writing would follow this link and change outside.txt. The merge
  // has to replace the link with a plain file instead.
  fs::create_symlink(home() / "outside.txt", folder / "plugins" / "MyPack" / "linked.txt");
  write_file(mine / "MyPack" / "changed.txt", "after");
  write_file(mine / "MyPack" / "linked.txt", "linked");
  write_file(mine / "MyPack" / "deep" / "new.txt", "new");
  fs::create_directories(mine / "Other");
  // One list serves three answers: Other is new and empty, MyPack is already on the server, and
  // not-there is missing.
  std::vector<std::string> sources{(mine / "Other").string(), (mine / "MyPack").string(),
                                   (mine / "not-there").string()};

  // This call only reports clashes. It passes over the missing source, which the add below
  // refuses.
  EXPECT_EQ(folders_in_the_way(app, "s1", "plugins/", sources).value(), std::vector<std::string>{"MyPack"});
  EXPECT_EQ(outcome_of(add_server_folders(app, "s1", "plugins", sources, false)),
            (mine / "not-there").string() + "은(는) 폴더가 아니에요.");
  sources.pop_back();
  EXPECT_EQ(outcome_of(add_server_folders(app, "s1", "plugins", sources, false)),
            "MyPack 폴더가 이미 있어요. 합치려면 다시 놓고 `합치기`를 눌러주세요.");
  // Other is first in the list and has nothing in its way, so it would be here if each folder were
  // checked just before its own copy.
  EXPECT_FALSE(fs::exists(folder / "plugins" / "Other")) << "nothing is put before every check passed";
  EXPECT_TRUE(upload_events().empty());

  // The number counts files, not folders: changed.txt, linked.txt and deep/new.txt make 3, and the
  // empty Other adds none.
  EXPECT_EQ(outcome_of(add_server_folders(app, "s1", "plugins", sources, true)), "ok 3");
  fs::path pack = folder / "plugins" / "MyPack";
  EXPECT_EQ(read_file(pack / "old.txt"), "old");
  EXPECT_EQ(read_file(pack / "changed.txt"), "after");
  EXPECT_EQ(read_file(pack / "deep" / "new.txt"), "new");
  EXPECT_FALSE(fs::is_symlink(pack / "linked.txt"));
  EXPECT_EQ(read_file(pack / "linked.txt"), "linked");
  EXPECT_EQ(read_file(home() / "outside.txt"), "outside") << "never written through the link";
  EXPECT_TRUE(fs::is_directory(folder / "plugins" / "Other"));
  EXPECT_EQ(audit_of("s1").back(), "폴더 추가|2개 · 파일 3개 · 있던 폴더에 합침");

  auto got = upload_events();
  // The empty Other gives a single "done". MyPack gives one event after each of its three files
  // and then a "done" whose counts are back at zero: 1 + 3 + 1 = 5.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], R"({"kind":"upload","name":"Other","stage":"done","sent":0,"total":0})");
  EXPECT_EQ(got[3], R"({"kind":"upload","name":"MyPack","stage":"files","sent":3,"total":3})");
  EXPECT_EQ(got[4], R"({"kind":"upload","name":"MyPack","stage":"done","sent":0,"total":0})");
  for (int i = 1; i <= 2; ++i) EXPECT_NE(got[i].find("\"stage\":\"files\",\"sent\":" + std::to_string(i)), std::string::npos);
}

TEST_F(Adding, CopiesAFileOutThroughAPartFileOfItsOwn) {
  write_file(folder / "logs" / "latest.log", std::string(200000, 'l'));
  fs::path to = mine / "x";
  // The most obvious name for a part file beside x is already taken by someone else's file, which
  // has to survive the copy.
  write_file(mine / "x.part", "unrelated");
  write_file(to, "old");
  EXPECT_EQ(outcome(copy_server_file_out(app, "s1", "logs/latest.log", to.string())), "ok");
  EXPECT_EQ(read_file(to), std::string(200000, 'l'));
  EXPECT_EQ(read_file(mine / "x.part"), "unrelated");
  // Just x and x.part remain, so the copy's own working file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2);

  EXPECT_EQ(outcome(copy_server_file_out(app, "s1", "logs", to.string())), "파일이 아니에요.");
  EXPECT_EQ(outcome(copy_server_file_out(app, "s1", "nothing", to.string())), "그 자리를 찾을 수 없어요.");
  EXPECT_EQ(outcome(copy_server_file_out(app, "s1", "../mine/x", to.string())),
            "서버 폴더 밖의 파일에는 접근할 수 없어요.");
  // The source is fine and the target's parent folder is missing, so this refusal comes from the
  // saving side. Its text joins the app's words with the system's message.
  auto refused = copy_server_file_out(app, "s1", "logs/latest.log", (mine / "no" / "x").string());
  EXPECT_EQ(outcome(refused), "파일을 저장할 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)");
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2) << "no part file is left";
}

}  // namespace
}  // namespace ov::files
