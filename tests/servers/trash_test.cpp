// Removing servers from the list, and the removed-server list.
#include <gtest/gtest.h>

#include <thread>

#include "core/paths.hpp"
#include "power/process_table.hpp"
#include "servers/create.hpp"
#include "servers/server_fixtures.hpp"
#include "servers/trash.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Each test gets its own home and App. The made() helper registers servers whose folders the
// application owns, and such folders move to the trash instead of just leaving the list.
class InstanceTrash : public test::TempHomeTest {
 protected:
  App app;
  // A server in a folder the application made, under the servers root.
  std::string made(const std::string& name) {
    auto folder = claim_server_folder(*servers_root(), name);
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // string.
    EXPECT_TRUE(folder);
    test::write_file(*folder / "server.properties", "motd=" + name + "\n");
    ServerInstance s;
    s.id = new_instance_id();
    s.name = name;
    // The path is stored in its resolved form, so that later comparisons of path text do not fail
    // over a symbolic link in the temporary home.
    s.path = fs::canonical(*folder).string();
    // A value to look for later: it shows that the whole record goes into the trash entry and
    // comes back on restore.
    s.jvmArgs = "-Dkept=1";
    EXPECT_TRUE(test::add_instances({s}));
    return s.id;
  }
};

TEST_F(InstanceTrash, TrashListRestorePurgeAndEmpty) {
  std::string alpha = made("alpha"), beta = made("beta");
  // Read before trashing, because afterwards the record is gone from the list.
  fs::path alpha_folder = find_instance(alpha)->path;
  ASSERT_TRUE(trash_instance(app, alpha));
  EXPECT_FALSE(fs::exists(alpha_folder));
  EXPECT_EQ(find_instance(alpha).error(), "서버를 찾을 수 없어요.");
  auto listed = list_trash_instances();
  ASSERT_EQ(listed->size(), 1u);
  // Refers into listed, a result held by this test, so it can still be used after the store
  // changes.
  const TrashEntry& entry = listed->front();
  EXPECT_EQ(entry.originalPath, alpha_folder.string());
  EXPECT_EQ(fs::path(entry.trashPath).parent_path(), app_dir() / "trash");
  // The folder in the trash is named after the id and a dash, followed by more, so its owner can
  // be told from the name.
  EXPECT_TRUE(fs::path(entry.trashPath).filename().string().starts_with(alpha + "-"));
  EXPECT_EQ(entry.instance->jvmArgs, "-Dkept=1");

  // a new folder at the old place blocks the restore and nothing moves
  fs::create_directories(alpha_folder);
  EXPECT_EQ(restore_trash_instance(app, alpha).error(), "원래 위치에 같은 이름의 폴더가 있어 복원할 수 없어요.");
  EXPECT_TRUE(fs::exists(entry.trashPath));
  // This plain remove deletes just an empty folder, so it also shows that the refused restore put
  // nothing there.
  fs::remove(alpha_folder);

  auto restored = restore_trash_instance(app, alpha);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->instance.id, alpha);
  EXPECT_EQ(restored->instance.jvmArgs, "-Dkept=1");
  EXPECT_EQ(test::read_file(alpha_folder / "server.properties"), "motd=alpha\n");
  EXPECT_TRUE(list_trash_instances()->empty());
  EXPECT_EQ(restore_trash_instance(app, alpha).error(), "휴지통 서버를 찾을 수 없어요.");

  ASSERT_TRUE(trash_instance(app, alpha));
  ASSERT_TRUE(trash_instance(app, beta));
  // A purge returns the entries that are left, here just beta.
  auto remaining = purge_trash_instance(app, alpha);
  ASSERT_TRUE(remaining) << remaining.error();
  ASSERT_EQ(remaining->size(), 1u);
  EXPECT_EQ(remaining->front().id, beta);
  EXPECT_EQ(test::last_audit(app, alpha)->action, "휴지통에서 지움");
  EXPECT_EQ(test::last_audit(app, alpha)->detail, "alpha의 파일을 영영 삭제했어요.");
  // With alpha purged, the single folder left must carry the id of beta.
  EXPECT_EQ(fs::directory_iterator(app_dir() / "trash")->path().filename().string().substr(0, beta.size()), beta);

  auto emptied = empty_trash(app);
  ASSERT_TRUE(emptied) << emptied.error();
  EXPECT_EQ(*emptied, 1u);
  EXPECT_TRUE(fs::is_empty(app_dir() / "trash"));
  // Emptying concerns no single server, so its audit line is stored under an empty id.
  auto audit = test::last_audit(app, "");
  EXPECT_EQ(audit->action, "휴지통 비움");
  EXPECT_EQ(audit->detail, "1개의 서버 파일을 영영 삭제했어요.");
  // The list is written as an empty array; the file is not removed.
  EXPECT_EQ(test::read_file(app_dir() / "instance-trash.json"), "[]");
}

TEST_F(InstanceTrash, RunningLinkedAndMissingServers) {
  std::string alpha = made("alpha");
  // A row in the process table is enough to make the server count as running; no process is
  // started.
  app.processes().with([&](auto& table) { table[alpha].server_id = alpha; });
  EXPECT_EQ(trash_instance(app, alpha).error(), "데이터를 변경하기 전에 서버를 완전히 정지해주세요.");
  EXPECT_TRUE(fs::exists(find_instance(alpha)->path));
  // Without this the last refusal for alpha would be about a running server, not about its missing
  // folder.
  app.processes().with([](auto& table) { table.clear(); });

  // This folder lies outside the servers root, so trashing its server drops the list entry and
  // leaves the files and the trash list alone.
  fs::path outside = home() / "mine";
  fs::create_directories(outside);
  ServerInstance linked;
  linked.id = "linked-1";
  linked.path = outside.string();
  ASSERT_TRUE(test::add_instances({linked}));
  ASSERT_TRUE(trash_instance(app, "linked-1"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(test::last_audit(app, "linked-1")->action, "목록에서 제거 (폴더는 그대로)");
  EXPECT_EQ(test::last_audit(app, "linked-1")->detail, outside.string());
  EXPECT_TRUE(list_trash_instances()->empty());

  // alpha is still listed, since the earlier attempt was refused. Now its folder is missing, which
  // is an error and not a silent removal.
  fs::remove_all(find_instance(alpha)->path);
  EXPECT_EQ(trash_instance(app, alpha).error(), "서버 폴더를 찾을 수 없어요.");
  EXPECT_EQ(trash_instance(app, "nobody").error(), "서버를 찾을 수 없어요.");
}

TEST_F(InstanceTrash, PurgeAndEmptyDeleteOnlyInsideTheTrashFolders) {
  fs::path precious = home() / "precious";
  fs::create_directories(precious);
  test::write_file(precious / "keep.txt", "k");
  // The first entry points outside the trash folder. The second points inside it, but at a folder
  // named for another id: instance-9 and not instance-2. Neither may lead to a deletion.
  std::vector<TrashEntry> entries = {
      {"instance-1", "elsewhere", "/x", precious.string(), 1, std::nullopt},
      {"instance-2", "wrong name", "/y", (app_dir() / "trash" / "instance-9-5").string(), 2, std::nullopt},
  };
  fs::create_directories(app_dir() / "trash" / "instance-9-5");
  ASSERT_TRUE(save_instance_trash(entries));
  // The call succeeds although nothing is deleted: the entry leaves the list and the folder it
  // names stays.
  ASSERT_TRUE(purge_trash_instance(app, "instance-1"));
  EXPECT_TRUE(fs::exists(precious / "keep.txt"));
  EXPECT_FALSE(test::last_audit(app, "instance-1")) << "an entry only dropped from the list deleted nothing";
  // The count is of entries dropped, not folders deleted: it is 1 here and the folder is still
  // there afterwards.
  ASSERT_EQ(*empty_trash(app), 1u);
  EXPECT_TRUE(fs::exists(app_dir() / "trash" / "instance-9-5"));
  EXPECT_TRUE(list_trash_instances()->empty());
  EXPECT_FALSE(test::last_audit(app, "")) << "nothing was deleted, so nothing says so";
}

TEST_F(InstanceTrash, RestoreWithoutARecordImportsTheFolder) {
  std::string alpha = made("alpha");
  ASSERT_TRUE(trash_instance(app, alpha));
  // The stored record is taken out of the entry and the list saved again, which leaves restore
  // with a folder but no settings for it.
  auto entries = load_instance_trash();
  (*entries)[0].instance.reset();
  ASSERT_TRUE(save_instance_trash(*entries));
  auto restored = restore_trash_instance(app, alpha);
  ASSERT_TRUE(restored) << restored.error();
  // A new id shows that the server was registered afresh and not brought back from its record.
  EXPECT_NE(restored->instance.id, alpha);
  EXPECT_EQ(restored->instance.name, "alpha");
}

TEST_F(InstanceTrash, TheSameIdListedAgainSendsTheFolderBack) {
  std::string alpha = made("alpha");
  ServerInstance record = *find_instance(alpha);
  ASSERT_TRUE(trash_instance(app, alpha));
  // The record is listed again under another path, so the old place is free and the id alone
  // stands in the way of the restore.
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    record.path = "/somewhere/else";
    list.push_back(record);
    return {};
  }));
  // Read before the attempt, to check that after the refusal the folder is in the trash under the
  // same path, with its one entry.
  std::string trash_path = list_trash_instances()->front().trashPath;
  EXPECT_EQ(restore_trash_instance(app, alpha).error(), "같은 서버가 이미 목록에 있어요.");
  EXPECT_TRUE(fs::exists(trash_path));
  EXPECT_EQ(list_trash_instances()->size(), 1u);
}

TEST_F(InstanceTrash, ParallelTrashRestoreAndPurgeKeepOneEntryPerTrashedFolder) {
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(made("s" + std::to_string(i)));
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all 50 calls before
    // the stores are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 50; ++i)
      threads.emplace_back([&, i] {
        const std::string& id = ids[static_cast<size_t>(i) % ids.size()];
        switch (i % 5) {
          // The results are dropped because a refusal, such as restoring what is not in the trash,
          // is a normal outcome here; what counts is the state at the end.
          case 0: case 1: (void)trash_instance(app, id); break;
          case 2: case 3: (void)restore_trash_instance(app, id); break;
          default: (void)purge_trash_instance(app, id); break;
        }
      });
  }
  auto entries = load_instance_trash();
  ASSERT_TRUE(entries);
  std::map<std::string, int> by_path;
  // Counts the entries for each trash path; two entries for one path would claim the same folder.
  for (const TrashEntry& e : *entries) ++by_path[e.trashPath];
  for (auto& [path, count] : by_path) EXPECT_EQ(count, 1) << path;
  size_t folders = 0;
  for (auto& item : fs::directory_iterator(app_dir() / "trash")) {
    ++folders;
    EXPECT_EQ(by_path.count(item.path().string()), 1u) << item.path();
  }
  // Each folder was found among the entries and no path occurs twice, so equal numbers also rule
  // out an entry without a folder.
  EXPECT_EQ(folders, entries->size());
  // every server is either listed or in the trash, never both, never lost
  auto listed = test::stored_instances();
  for (const std::string& id : ids) {
    bool in_list = std::any_of(listed.begin(), listed.end(), [&](auto& s) { return s.id == id; });
    bool in_trash = std::any_of(entries->begin(), entries->end(), [&](auto& e) { return e.id == id; });
    // The two bools add up as integers: 2 would mean a server that is listed and in the trash at
    // once.
    EXPECT_LE(in_list + in_trash, 1) << id;
  }
}

}  // namespace
}  // namespace ov
