// Commands that erase or copy whole trees, each over a tree 2,000 levels
// deep with only a desktop's 1,024 descriptors to work with: each succeeds,
// copies the whole tree where it copies, and leaves nothing behind where it
// erases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "backups/backup_store.hpp"
#include "backups/restore.hpp"
#include "files/adding.hpp"
#include "files/file_trash.hpp"
#include "files/outcome.hpp"
#include "files/scratch_folder.hpp"
#include "power/local_servers.hpp"
#include "servers/create.hpp"
#include "servers/duplicate.hpp"
#include "servers/import_folder.hpp"
#include "servers/trash.hpp"
#include "support/odd_files.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::outcome;

// Almost twice the 1,024 descriptors the test allows, so code that kept one folder open per level
// would run out about halfway down. Spelled out, the nested "d/" names alone take 4,000
// characters, close to the 4,096 bytes Linux accepts in one path.
constexpr int kLevels = 2000;

// How many folders named "d" lie one inside the other below `top`, and what
// the deepest one's deep.txt holds.
struct Bottom {
  int levels = 0;
  std::string text;
  // Compares the depth and the text, so a copy that lost one level or the file at its bottom
  // differs from kWhole.
  bool operator==(const Bottom&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bottom& b) { return out << b.levels << " " << b.text; }

// Steps down by opening each "d" relative to the folder above it. No long path is ever built and
// at most two descriptors are open at a time, so the check itself works under the test's limit. A
// top that cannot be opened gives 0 levels and no text.
Bottom bottom_of(const fs::path& top) {
  Bottom bottom;
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return bottom;
  // The walk ends at the first "d" that cannot be opened as a real folder; O_NOFOLLOW makes a link
  // end it too. The count goes up only after a successful open, so two nested folders give 2.
  for (int next; (next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++bottom.levels) {
    ::close(at);
    at = next;
  }
  // Looked up relative to the deepest folder, which is why that descriptor is closed only after
  // this call.
  int file = ::openat(at, "deep.txt", O_RDONLY | O_CLOEXEC);
  ::close(at);
  if (file < 0) return bottom;
  char buffer[64];
  ssize_t n = ::read(file, buffer, sizeof buffer);
  ::close(file);
  // A failed read returns -1, which must not be turned into a size; the text then stays empty.
  if (n > 0) bottom.text.assign(buffer, static_cast<size_t>(n));
  return bottom;
}

const Bottom kWhole{kLevels, "bottom"};

// Asks about the path itself without following it, so a link left behind still counts as present
// even when its target is missing.
bool gone(const fs::path& path) {
  std::error_code ec;
  return !fs::exists(fs::symlink_status(path, ec));
}

class DeepTrees : public test::LocalServerTest {
 protected:
  // A server in a folder the application made under the servers root.
  fs::path deep_server(const std::string& id) {
    auto folder = claim_server_folder(*servers_root(), id);
    EXPECT_TRUE(folder) << folder.error();
    test::make_deep_tree(*folder / "world", kLevels, "d");
    ServerInstance server;
    server.id = id;
    server.name = id;
    server.path = fs::canonical(*folder).string();
    test::register_servers({server});
    return server.path;
  }
};

TEST_F(DeepTrees, EveryCommandThatErasesOrCopiesATreeCopesWithTwoThousandLevels) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // Each lambda returns nothing, so a failed ASSERT inside leaves only that case and the loop goes
  // on to the next one.
  const Case cases[] = {
      {"a finished restore drops the old copy",
       [&] {
         // the archive's world/d is a file; the deep tree made in its place
         // after the backup goes to the old copy
         fs::path srv = home() / "restored", backups = home() / "backups";
         test::write_file(srv / "world" / "level.dat", "level");
         test::write_file(srv / "world" / "d", "a file");
         auto made = create_backup_zip(srv, "base", backups, false);
         ASSERT_TRUE(made) << made.error();
         // The backup already holds "d" as a file; the name has to be free before a folder called
         // "d" can be built there.
         fs::remove(srv / "world" / "d");
         test::make_deep_tree(srv / "world", kLevels, "d");
         auto restored = restore_backup_file(srv, backups, home() / "journals", made->fileName);
         ASSERT_TRUE(restored) << restored.error();
         EXPECT_EQ(test::read_file(srv / "world" / "d"), "a file");
         EXPECT_TRUE(gone(srv / ".ostrivelkane-restoring"));
       }},
      {"removed servers deleted from the server trash, one and all",
       [&] {
         // Two servers, so that both ways of erasing meet a deep tree: t1 is purged by its id, and
         // t2 is what emptying the trash still finds.
         for (const char* id : {"t1", "t2"}) {
           deep_server(id);
           ASSERT_EQ(outcome(trash_instance(app, id)), "ok");
         }
         // Taken before anything is erased, because the paths of both entries are needed for the
         // check at the end.
         auto listed = list_trash_instances();
         ASSERT_TRUE(listed && listed->size() == 2) << (listed ? "" : listed.error());
         auto left = purge_trash_instance(app, "t1");
         ASSERT_TRUE(left) << left.error();
         // The purge answers with the entries that remain: two were listed, one went, one is left.
         EXPECT_EQ(left->size(), 1u);
         auto erased = empty_trash(app);
         ASSERT_TRUE(erased) << erased.error();
         EXPECT_EQ(*erased, 1u);
         for (const TrashEntry& entry : *listed) EXPECT_TRUE(gone(entry.trashPath)) << entry.trashPath;
         EXPECT_TRUE(list_trash_instances()->empty());
       }},
      {"a folder added to a server",
       [&] {
         fs::path folder = add_server("a1", "").path, pack = home() / "mine" / "pack";
         test::make_deep_tree(pack, kLevels, "d");
         auto added = add_server_folders(app, "a1", "", {pack.string()}, false);
         ASSERT_TRUE(added) << added.error();
         EXPECT_EQ(*added, 1u);
         EXPECT_EQ(bottom_of(folder / "pack"), kWhole);
         // Both trees are taken away within the case by the helper made for such depth, the source
         // as well as the copy.
         test::remove_deep_tree(pack, "d");
         test::remove_deep_tree(folder / "pack", "d");
       }},
      {"a server duplicated",
       [&] {
         fs::path source = deep_server("c1");
         auto copy = duplicate_instance(app, "c1");
         ASSERT_TRUE(copy) << copy.error();
         // The copy is measured under its own new path, then the source again, so a duplicate made
         // by moving the tree would fail.
         EXPECT_EQ(bottom_of(fs::path(copy->instance.path) / "world"), kWhole);
         EXPECT_EQ(bottom_of(source / "world"), kWhole) << "the source stays";
         test::remove_deep_tree(fs::path(copy->instance.path) / "world", "d");
         test::remove_deep_tree(source / "world", "d");
       }},
      {"a folder imported as a copy",
       [&] {
         fs::path outside = home() / "elsewhere" / "old-server";
         test::make_deep_tree(outside / "world", kLevels, "d");
         test::write_file(outside / "server.properties", "motd=far\n");
         auto imported = import_instance(app, outside.string(), true);
         ASSERT_TRUE(imported) << imported.error();
         // An import that merely registered the outside folder would keep its path; the copy has
         // to live somewhere else.
         EXPECT_NE(fs::path(imported->instance.path), outside);
         EXPECT_EQ(bottom_of(fs::path(imported->instance.path) / "world"), kWhole);
         test::remove_deep_tree(fs::path(imported->instance.path) / "world", "d");
         test::remove_deep_tree(outside / "world", "d");
       }},
      {"the scratch folder of an unzipped archive",
       [&] {
         // Declared outside the inner block so the path outlives the ScratchFolder, whose end of
         // life at the closing brace is what must erase the tree.
         fs::path scratch;
         {
           auto made = ScratchFolder::make("ov-deep-");
           ASSERT_TRUE(made) << made.error();
           scratch = made->path();
           test::make_deep_tree(scratch / "out", kLevels, "d");
         }
         EXPECT_TRUE(gone(scratch));
       }},
      {"a server file moved into the trash across file systems and erased",
       [&] {
         struct stat here{}, shm{};
         // Different device numbers mean a plain rename cannot carry the tree over, so moving it
         // has to copy every level and then erase the source.
         if (::stat(home().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
           GTEST_SKIP() << "no second file system at /dev/shm";
         std::string pattern = "/dev/shm/ov-deep-XXXXXX";
         // mkdtemp writes the real name over the X characters in place, so from here on the string
         // holds the folder that was made.
         ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
         fs::path srv = fs::path(pattern) / "srv";
         ServerInstance server = add_server("x1", "");
         fs::create_directories(srv);
         test::make_deep_tree(srv / "world", kLevels, "d");
         // The server keeps its id and only its folder moves to the other file system; the trash
         // is still found by that id.
         server.path = srv.string();
         test::register_servers({server});
         ASSERT_EQ(outcome(trash_server_path(app, "x1", "world")), "ok");
         EXPECT_TRUE(gone(srv / "world"));
         auto rows = list_server_trash(app, "x1");
         ASSERT_TRUE(rows && rows->size() == 1);
         fs::path stored = *server_trash_dir("x1") / rows->front().stored;
         EXPECT_EQ(bottom_of(stored), kWhole) << "the whole tree reached the trash";
         EXPECT_EQ(outcome(delete_server_trash(app, "x1", rows->front().stored)), "ok");
         EXPECT_TRUE(gone(stored));
         EXPECT_TRUE(list_server_trash(app, "x1")->empty());
         std::error_code ec;
         fs::remove_all(pattern, ec);
       }},
  };
  // Set before the loop, so preparing the trees, running the commands and checking the results all
  // happen under the limit.
  test::DescriptorLimit limit(1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
}  // namespace ov::files
