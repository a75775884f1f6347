// Zips of a local server folder that holds what a hostile folder holds:
// pipes, sockets and links, picked or met inside a folder; trees deeper than
// the descriptor limit; a file too large for an entry without Zip64; and a
// zip that is killed while it is written.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <map>
#include <algorithm>
#include <thread>

#include "backups/backup_fixtures.hpp"
#include "files/archives.hpp"
#include "files/outcome.hpp"
#include "platform/process.hpp"
#include "power/local_servers.hpp"
#include "support/odd_files.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::outcome;
using test::write_file;

class ZipWalk : public test::LocalServerTest {
 protected:
  fs::path folder;
  void SetUp() override {
    LocalServerTest::SetUp();
    folder = fs::path(add_server("s1", "").path);
  }
  // The command on a worker; a hang fails the test instead of holding it.
  // The deepest trees take 2 s here and many times that on a busy machine.
  std::string zip(const std::vector<std::string>& paths, const std::string& name) {
    auto running = std::async(std::launch::async, [&] { return outcome(zip_server_paths(app, "s1", paths, name)); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "zip_server_paths hangs";
      std::abort();
    }
    return running.get();
  }
};

TEST_F(ZipWalk, SpecialFilesPickedAreRefusedAndLeaveNoArchive) {
  test::make_fifo(folder / "pipe");
  test::make_socket(folder / "sock");
  fs::create_symlink("pipe", folder / "pipe-link");
  write_file(folder / "ok.txt", "fine");
  std::vector<std::string> before = test::names_in(folder);
  for (const char* picked : {"pipe", "sock", "pipe-link"}) {
    EXPECT_EQ(zip({"ok.txt", picked}, "x"), "파일이 아니에요.") << picked;
    EXPECT_EQ(test::names_in(folder), before) << picked;
  }
  EXPECT_TRUE(test::audit_of("s1").empty());
}

TEST_F(ZipWalk, SpecialFilesAndLinksInsideAFolderAreLeftOut) {
  write_file(folder / "conf" / "a.yml", "a: 1\n");
  test::make_fifo(folder / "conf" / "pipe");
  test::make_socket(folder / "conf" / "sock");
  fs::create_symlink("a.yml", folder / "conf" / "a-link.yml");
  fs::create_directory_symlink("/etc", folder / "conf" / "etc");
  ASSERT_EQ(zip({"conf"}, "conf"), "ok conf.zip");
  auto view = test::python_zip_view(folder / "conf.zip", true);
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.bad, "");
  EXPECT_EQ(view.names, (std::vector<std::string>{"conf/", "conf/a.yml"}));
}

TEST_F(ZipWalk, TreesDeeperThanTheDescriptorLimitZip) {
  for (const test::DeepTree& c : test::kDeepTrees) {
    std::string deep = test::make_deep_tree(folder / "tree", c.levels, c.name);
    {
      test::DescriptorLimit limit(1024);
      ASSERT_EQ(zip({"tree"}, "deep"), "ok deep.zip") << c.name;
    }
    auto view = test::python_zip_view(folder / "deep.zip", true);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(view.bad, "");
    EXPECT_EQ(view.names.size(), static_cast<size_t>(c.levels) + 2) << c.name;
    EXPECT_EQ(view.names.back(), "tree/" + deep);
    EXPECT_EQ(view.sizes.back(), 6u);
    EXPECT_EQ(test::entry_before_its_folder(view.names), "");
    test::remove_deep_tree(folder / "tree", c.name);
    fs::remove(folder / "deep.zip");
  }
}

TEST_F(ZipWalk, ANameLongerThanAnEntryHoldsFailsAndLeavesNoArchive) {
  // 3,300 levels of 21 bytes: the deepest names pass the 65,535 bytes of a name field
  test::make_deep_tree(folder / "tree", 3300, "a-folder-name-of-20c");
  std::string said = zip({"tree"}, "deep");
  EXPECT_TRUE(said.ends_with("을(를) 담을 수 없어요: 이름이나 경로가 너무 길어요. (File name too long)")) << said.substr(0, 200);
  EXPECT_FALSE(fs::exists(folder / "deep.zip"));
  test::remove_deep_tree(folder / "tree", "a-folder-name-of-20c");
}

TEST_F(ZipWalk, AFileOverFourGibibytesFailsWithoutZip64) {
  write_file(folder / "world" / "level.dat", "level");
  { std::ofstream sparse(folder / "world" / "huge.bin"); }
  fs::resize_file(folder / "world" / "huge.bin", 0x100000000ull);  // one byte past the largest plain size
  EXPECT_EQ(zip({"world"}, "w"), (folder / "world" / "huge.bin").string() + "을(를) 담을 수 없어요: 파일이 너무 커서 이 디스크에 담을 수 없어요. FAT32 디스크에는 4GB보다 작은 파일만 들어가요. (File too large)");
  EXPECT_FALSE(fs::exists(folder / "w.zip"));
  EXPECT_EQ(std::ranges::count(test::names_in(folder), "w.zip"), 0);
}

TEST_F(ZipWalk, NoArchiveIsNamedBeforeItIsComplete) {
  { std::ofstream sparse(folder / "big.bin"); }
  fs::resize_file(folder / "big.bin", 256ull << 20);
  std::vector<std::string> before = test::names_in(folder);
  auto running = std::async(std::launch::async, [&] { return outcome(zip_server_paths(app, "s1", {"big.bin"}, "big")); });
  // every name that shows, with the size it had when it was first seen
  std::map<std::string, uintmax_t> seen;
  while (running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    for (const std::string& name : test::names_in(folder)) {
      std::error_code ec;
      if (!std::ranges::binary_search(before, name) && !seen.contains(name)) seen[name] = fs::file_size(folder / name, ec);
    }
  EXPECT_EQ(running.get(), "ok big.zip");
  uintmax_t complete = fs::file_size(folder / "big.zip");
  for (const auto& [name, size] : seen) {
    EXPECT_EQ(name, "big.zip");
    EXPECT_EQ(size, complete) << name << " showed before it was complete";
  }
  EXPECT_TRUE(test::unzip_tests_clean(folder / "big.zip"));
}

TEST_F(ZipWalk, AKilledZipLeavesNothingBehind) {
  { std::ofstream sparse(folder / "big.bin"); }
  fs::resize_file(folder / "big.bin", 1ull << 30);
  std::vector<std::string> before = test::names_in(folder);
  std::string line = R"({"cmd":"zip_server_paths","args":{"id":"s1","paths":["big.bin"],"name":"big"},"road":"window"})";
  // killed at several moments of its run: reading the request, listing, writing
  for (int after_ms : {0, 20, 50, 100, 200, 400}) {
    auto child = platform::Child::spawn({.argv = {OV_BINARY_DIR "/ostrivelkane-call"}});
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->write_stdin(line + "\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ::kill(child->pid(), SIGKILL);
    child->wait();
    std::vector<std::string> after = test::names_in(folder);
    std::erase(after, "big.zip");  // a run that finished before its kill
    EXPECT_EQ(after, before) << "killed after " << after_ms << " ms";
    fs::remove(folder / "big.zip");
  }
}

}  // namespace
}  // namespace ov::files
