/*
 * Checks where the app keeps its files and how the servers folder is chosen. Paths are asked for
 * inside a temporary home, and the tests then look at the disk, since asking for a path also
 * creates or repairs folders. A custom servers folder is remembered in servers-root.txt; setting,
 * resetting and reading it all meet in that file.
 */
#include "core/paths.hpp"

#include <sys/stat.h>

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using test::read_file;
using test::write_file;

// One underscore stands for one character, not one byte: three Hangul letters take nine bytes in
// UTF-8 but give three underscores. Dots are replaced too, so ".." cannot lead to the parent
// folder.
TEST(InstanceFolderName, ReplacesEveryOtherCharacterOnce) {
  struct Case {
    std::string id, name;
  } cases[] = {
      {"ab/c d", "ab_c_d"},
      {"a-b_c", "a-b_c"},
      {"마인크", "___"},
      {"inst-1700000000000", "inst-1700000000000"},
      {"..", "__"},
  };
  for (const auto& c : cases) EXPECT_EQ(instance_folder_name(c.id), c.name) << c.id;
}

class PathsTest : public test::TempHomeTest {};

TEST_F(PathsTest, StoreFilesLieInTheAppDataFolder) {
  auto path = app_settings_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, app_dir() / "settings.json");
  EXPECT_TRUE(fs::is_directory(app_dir()));
}

// Every look at a store file makes the app's folder owner-only, whatever
// stood there before.
TEST_F(PathsTest, TheAppFolderIsOwnerOnlyWhateverStoodThere) {
  struct Case {
    const char* name;
    std::optional<mode_t> before;  // none: no folder yet
    bool file = false;
  } cases[] = {{"missing", std::nullopt}, {"open to all", 0755}, {"owner only", 0700}, {"owner read only", 0500},
               {"a file in its place", 0600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing, so the mode left by the one before cannot affect it.
    fs::remove_all(app_dir());
    if (c.file) {
      write_file(app_dir(), "not a folder");
    } else if (c.before) {
      fs::create_directories(app_dir());
      ::chmod(app_dir().c_str(), *c.before);
    }
    auto path = app_settings_path();
    // A plain file in the folder's place must give an error, so there is no mode to check.
    if (c.file) {
      EXPECT_FALSE(path);
      continue;
    }
    ASSERT_TRUE(path) << path.error();
    struct stat st {};
    ASSERT_EQ(::stat(app_dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 also takes in the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

TEST_F(PathsTest, InstanceDataDirIsCreatedAndRefusesAnEmptyId) {
  auto dir = instance_data_dir("a b");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, app_dir() / "server-data" / "a_b");
  EXPECT_TRUE(fs::is_directory(*dir));
  // An empty id is refused; otherwise the path would be the shared server-data folder itself.
  EXPECT_EQ(instance_data_dir("").error(), "서버 번호가 형식이 맞지 않아요.");
}

TEST_F(PathsTest, DefaultRootIsUnderTheDataHome) {
  auto root = get_servers_root();
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, (data_home() / "Ostrivelkane" / "servers").string());
  EXPECT_TRUE(fs::is_directory(*root));
}

TEST_F(PathsTest, SetStoresTheCanonicalFolderAndResetRemovesIt) {
  fs::path custom = home() / "my servers";
  fs::create_directories(custom);
  // The spaces, the line feed and the "." step check that the input is trimmed and resolved before
  // it is stored.
  auto stored = set_servers_root("  " + (home() / "." / "my servers").string() + "\n ");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, fs::canonical(custom).string());
  EXPECT_EQ(read_file(app_dir() / "servers-root.txt"), *stored);
  // The check for write access must leave no file behind in the chosen folder.
  EXPECT_FALSE(fs::exists(custom / ".ostrivelkane-write-test"));
  EXPECT_EQ(*get_servers_root(), *stored);

  auto reset = reset_servers_root();
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(*reset, (data_home() / "Ostrivelkane" / "servers").string());
  EXPECT_FALSE(fs::exists(app_dir() / "servers-root.txt"));
  EXPECT_TRUE(reset_servers_root()) << "a reset without a custom root still succeeds";
}

TEST_F(PathsTest, SetRefusesMissingAndUnwritableFolders) {
  EXPECT_EQ(set_servers_root((home() / "nowhere").string()).error(), "그 폴더를 찾을 수 없어요.");
  // Root writes into read-only folders, but not into /proc.
  fs::path locked = "/proc";
  if (geteuid() != 0) {
    locked = home() / "locked";
    fs::create_directories(locked);
    // Read and execute without write lets the folder be found, so the refusal comes from the write
    // check and not from a missing folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  auto result = set_servers_root(locked.string());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("그 폴더에는 파일을 쓸 수 없어요: ")) << result.error();
  // A refused folder must not be remembered.
  EXPECT_FALSE(fs::exists(app_dir() / "servers-root.txt"));
}

TEST_F(PathsTest, AStaleOrBlankCustomRootFallsBackToTheDefault) {
  fs::path fallback = data_home() / "Ostrivelkane" / "servers";
  // One text is blank after trimming and the other names a folder that does not exist. Both give
  // the default, and reading must not delete the setting, so a folder that comes back can be used
  // again.
  for (std::string text : {std::string("   \n"), (home() / "removed").string()}) {
    write_file(app_dir() / "servers-root.txt", text);
    EXPECT_EQ(*get_servers_root(), fallback.string()) << text;
    EXPECT_TRUE(fs::exists(app_dir() / "servers-root.txt")) << "left in place";
  }
}

}  // namespace
}  // namespace ov
