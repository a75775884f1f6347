// The local side of uploads to a host: the file list, the progress events
// and zip packing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/zip_tree.hpp"
#include "servers/zip_entries.hpp"
#include "ssh/upload_list.hpp"
#include "state/app.hpp"
#include "support/odd_files.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Checks how uploads are prepared on the local side, with no host involved. The fixture subscribes
// to the app's events and keeps the parsed payload of each remote upload event in `uploads`, which
// the progress tests read back. The listing tests build trees under the temporary home and compare
// the collected files and folders with them. The zip tests go through `zip_chosen`, which lists
// the chosen paths and packs them, and then read the archive back.
class UploadListTest : public test::TempHomeTest {
 protected:
  std::vector<nlohmann::json> uploads;
  std::mutex lock;
  // Declared after `uploads` and `lock`, so it is destroyed before them: the subscriber made in
  // SetUp writes to both.
  App app;
  void SetUp() override {
    test::TempHomeTest::SetUp();
    app.events().subscribe([this](std::string_view event, std::string_view payload) {
      if (event != kEventRemoteUpload) return;
      // The subscriber can run on two threads at once in the file count test. The tests read
      // `uploads` without the lock, which holds only because the reporting threads are joined by
      // then.
      std::lock_guard held(lock);
      uploads.push_back(nlohmann::json::parse(payload));
    });
  }
};

TEST_F(UploadListTest, ListsFilesBelowTheFolderAndSkipsLinks) {
  fs::path base = home() / "pack";
  test::write_file(base / "a" / "b.txt", "b");
  test::write_file(base / "c" / "d" / "e.txt", "e");
  fs::create_directories(base / "empty");
  fs::create_symlink(base / "a" / "b.txt", base / "link-to-file");
  fs::create_directory_symlink(base / "c", base / "link-to-folder");
  test::make_fifo(base / "a" / "pipe");
  test::make_socket(base / "c" / "sock");
  std::vector<UploadEntry> list;
  std::vector<std::string> folders;
  ASSERT_TRUE(collect_local_files(base, list, &folders));
  std::vector<std::string> names;
  for (const UploadEntry& e : list) {
    names.push_back(e.relative);
    EXPECT_EQ(e.local, base / e.relative);
  }
  // Sorted because the test promises no order between siblings.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b.txt", "c/d/e.txt"})) << "only plain files, never a pipe";
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"a", "c", "c/d", "empty"})) << "every folder, a link to one never";
  EXPECT_FALSE(collect_local_files(base / "missing", list));
}

TEST_F(UploadListTest, ATreeOfAnyDepthIsListedWithinAFewDescriptors) {
  for (const test::DeepTree& tree : test::kDeepTrees) {
    SCOPED_TRACE(tree.name);
    fs::path base = home() / tree.name;
    std::string bottom = test::make_deep_tree(base, tree.levels, tree.name);
    test::write_file(base / "top.txt", "t");
    std::vector<UploadEntry> list;
    std::vector<std::string> folders;
    {
      // The limit covers the listing alone and ends with this block. A walk that kept one
      // descriptor open per level would run out in a tree deeper than 64.
      test::DescriptorLimit limit(64);
      ASSERT_TRUE(collect_local_files(base, list, &folders));
    }
    EXPECT_EQ(folders.size(), static_cast<size_t>(tree.levels));
    // Left unsorted on purpose: the folders form a single chain, so a listing that puts parents
    // before children ends with the deepest one.
    EXPECT_EQ(folders.back() + "/deep.txt", bottom);
    std::vector<std::string> names;
    for (const UploadEntry& e : list) names.push_back(e.relative);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{bottom, "top.txt"}));
    test::remove_deep_tree(home(), tree.name);
  }
}

TEST_F(UploadListTest, ByteProgressAtMostOncePerPercent) {
  UploadProgress progress(app, "mods", 3);
  progress.report_upload_bytes(10, 1000);
  // 10 and 11 of 1000 both fall in percent 1, so this call adds no event; 20 is percent 2 and
  // does. The 0 of 0 call must get by without dividing by the total and still reports, which makes
  // three.
  progress.report_upload_bytes(11, 1000);
  progress.report_upload_bytes(20, 1000);
  progress.report_upload_bytes(0, 0);
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0].dump(), R"({"kind":"upload","name":"mods","sent":10,"stage":"uploading","total":1000})");
  EXPECT_EQ(uploads[1]["sent"], 20);
  EXPECT_EQ(uploads[2]["total"], 0);
}

TEST_F(UploadListTest, FileCountsFromTwoThreadsAreNeverRepeated) {
  UploadProgress progress(app, "mods", 200);
  std::thread a([&] { for (int i = 0; i < 100; ++i) progress.count_uploaded_file(); });
  std::thread b([&] { for (int i = 0; i < 100; ++i) progress.count_uploaded_file(); });
  a.join();
  b.join();
  std::vector<int> sent;
  for (const auto& u : uploads) sent.push_back(u["sent"]);
  std::sort(sent.begin(), sent.end());
  ASSERT_EQ(sent.size(), 200u);
  // Events may arrive out of order, hence the sort; a count sent twice or skipped would break the
  // run from 1 to 200.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(sent[i], i + 1);
  EXPECT_EQ(uploads[0]["stage"], "files");
}

// Lists the chosen paths below `base` and writes them into `archive`, which
// is made first and so lies among what is listed.
Result<ZipWritten> zip_chosen(const fs::path& base, const std::vector<std::string>& chosen, const fs::path& archive) {
  int out = ::open(archive.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int root = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // EXPECT rather than ASSERT, because ASSERT returns no value and this function has to return a
  // Result.
  EXPECT_GE(out, 0);
  EXPECT_GE(root, 0);
  struct stat own {};
  ::fstat(out, &own);
  ZipTreeOptions options;
  // Device and inode identify the open archive itself, whatever path the listing meets it under.
  options.skip = std::pair{own.st_dev, own.st_ino};
  ZipTree tree;
  for (const std::string& path : chosen)
    if (auto added = zip_add_path(tree, root, path, path, options); !added) ADD_FAILURE() << added.error().relative;
  auto written = write_zip(out, root, base, tree.sources, {});
  ::close(out);
  ::close(root);
  return written;
}

TEST_F(UploadListTest, ZipsChosenPathsAndNeverItself) {
  fs::path base = home() / "server";
  test::write_file(base / "server.properties", "motd=x\n");
  test::write_file(base / "world" / "level.dat", "level");
  fs::create_symlink("/etc/passwd", base / "world" / "outside");
  fs::path archive = base / "pack.zip";
  auto written = zip_chosen(base, {"server.properties", "world", "pack.zip"}, archive);
  ASSERT_TRUE(written) << written.error();
  auto entries = read_zip_entries(archive, {"server.properties", "world/level.dat", "world/outside", "pack.zip"});
  ASSERT_TRUE(entries) << entries.error();
  // Four names are asked for and two are found: the link and the archive itself were left out,
  // though `pack.zip` was chosen by name.
  EXPECT_EQ(entries->size(), 2u);
  EXPECT_EQ(entries->at("world/level.dat"), "level");

  fs::path empty = home() / "empty.zip";
  ASSERT_TRUE(zip_chosen(base, {}, empty));
  // an empty archive is its end-of-central-directory record alone
  std::string bytes = test::read_file(empty);
  EXPECT_EQ(bytes.size(), 22u);
  EXPECT_TRUE(bytes.starts_with("PK\x05\x06"));
}

}  // namespace
}  // namespace ov
