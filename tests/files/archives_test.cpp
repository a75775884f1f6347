// Zipping and unzipping in a server folder of this computer, with archives
// built by other tools: Python's zipfile for the compression methods, zstd and
// xz entries and entries that lie about their size made by hand; Info-ZIP's
// unzip checks ours.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "core/working_folders.hpp"
#include "files/archives.hpp"
#include "files/outcome.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"
#include "support/working_folder.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using test::audit_of;
using test::outcome;
using test::read_file;
using test::write_file;

// Runs a shell command; its exit status.
int run(const std::string& command) { return std::system(command.c_str()); }

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Writes a zip with Python's zipfile; `body` adds the entries to `z`.
void python_zip(const fs::path& file, const std::string& body) {
  fs::path script = file.parent_path() / (file.filename().string() + ".py");
  write_file(script, "import zipfile, sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n" + body);
  ASSERT_EQ(run("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'"), 0);
  fs::remove(script);
}

class Archives : public test::LocalServerTest {
 protected:
  fs::path folder, outside;
  void SetUp() override {
    LocalServerTest::SetUp();
    folder = fs::path(add_server("s1", "").path);
    outside = home() / "outside";
    fs::create_directories(outside);
    write_file(outside / "secret.txt", "secret");
  }
};

TEST_F(Archives, UnzipsEveryMethodIntoTheNextFreeFolder) {
  fs::create_directories(folder / "plugins" / "Pack");
  write_file(folder / "plugins" / "Pack-2", "");
  // bytes that each method really has to work on
  python_zip(folder / "plugins" / "Pack.ZIP",
             "  data = bytes((i * 7919) % 251 for i in range(200000))\n"
             "  for method, name in ((0, 'stored.bin'), (8, 'deflated.bin'), (12, 'cfg/bzip2.bin'), (14, 'lzma.bin')):\n"
             "    z.writestr(name, data + name.encode(), compress_type=method)\n"
             "  z.writestr('empty/', b'')\n"
             "  z.writestr('이름.txt', '한글'.encode())\n");
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((i * 7919) % 251);

  EXPECT_EQ(outcome(unzip_server_path(app, "s1", "plugins/Pack.ZIP")), "ok plugins/Pack-3");
  fs::path out = folder / "plugins" / "Pack-3";
  for (std::string name : {"stored.bin", "deflated.bin", "cfg/bzip2.bin", "lzma.bin"})
    EXPECT_TRUE(read_file(out / name) == data + name) << name;
  EXPECT_TRUE(fs::is_directory(out / "empty"));
  EXPECT_EQ(read_file(out / "이름.txt"), "한글");
  EXPECT_EQ(test::audit_of("s1").back(), "압축 풀기|plugins/Pack-3");
  EXPECT_EQ(outcome(unzip_server_path(app, "s1", "plugins/Pack.ZIP")), "ok plugins/Pack-4");
}

// Sets the uncompressed size of every entry, in its local header and in the
// central directory, to `size`.
void declare_sizes(const fs::path& zip, uint32_t size) {
  std::string bytes = read_file(zip);
  auto patch = [&](const std::string& signature, size_t offset) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(size >> (8 * i));
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  write_file(zip, bytes);
}

TEST_F(Archives, UnzipsZstdAndXzEntries) {
  // Python's zipfile writes neither method: the archive is laid out by hand
  fs::path script = home() / "methods.py";
  write_file(script, R"(import lzma, struct, subprocess, sys, zlib
data = bytes((i * 7919) % 251 for i in range(200000))
local, central = bytearray(), bytearray()
for method, name in ((93, b'zstd.bin'), (95, b'xz.bin')):
    raw = data + name
    packed = (subprocess.run(['zstd', '-q', '-c'], input=raw, capture_output=True, check=True).stdout
              if method == 93 else lzma.compress(raw, format=lzma.FORMAT_XZ))
    head = (method, 0, 0x21, zlib.crc32(raw), len(packed), len(raw), len(name))
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 63, 63, 0, *head, 0, 0, 0, 0, 0, len(local)) + name
    local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 63, 0, *head, 0) + name + packed
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2, len(central), len(local), 0)
open(sys.argv[1], 'wb').write(local + central + end)
)");
  ASSERT_EQ(run("/usr/bin/python3 '" + script.string() + "' '" + (folder / "methods.zip").string() + "'"), 0);
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((i * 7919) % 251);

  EXPECT_EQ(outcome(unzip_server_path(app, "s1", "methods.zip")), "ok methods");
  for (std::string name : {"zstd.bin", "xz.bin"})
    EXPECT_TRUE(read_file(folder / "methods" / name) == data + name) << name;
}

TEST_F(Archives, RefusesArchivesBeforeWritingAnything) {
  test::write_zip(folder / "links.zip", {{test::ZipItem::File, "a.txt", "a"}, {test::ZipItem::Link, "link", "/etc"}});
  python_zip(folder / "many.zip", "  for i in range(50001): z.writestr(str(i), b'')\n");
  // three entries that together promise one byte more than 2 GiB
  python_zip(folder / "huge.zip", "  for name in 'abc': z.writestr(name, b'x')\n");
  declare_sizes(folder / "huge.zip", 715'827'883);
  fs::create_directories(folder / "x.zip");
  write_file(folder / "broken.zip", "PK not really");
  struct Case {
    std::string path, error, folder;
  } cases[] = {
      {"links.zip", "압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: link", "links"},
      {"many.zip", "압축 파일 안에 항목이 너무 많아요(50001개). 50000개까지만 풀어요.", "many"},
      {"huge.zip", "압축을 풀면 2048MB가 넘어요. 2048MB까지만 풀어요.", "huge"},
      {"x.zip", "zip 파일이 아니에요.", "x"},
      {"../x.zip", "서버 폴더 밖은 만질 수 없어요.", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(unzip_server_path(app, "s1", c.path)), c.error) << c.path;
    if (!c.folder.empty()) {
      EXPECT_FALSE(fs::exists(folder / c.folder)) << c.path;
    }
  }
  EXPECT_TRUE(unzip_server_path(app, "s1", "broken.zip").error().starts_with("zip이 깨졌어요: "));
  EXPECT_FALSE(fs::exists(folder / "broken"));
}

// A plugin's file of terabytes the disk holds almost nothing of (a sparse
// file) is no zip: it is called broken at once, not read through.
TEST_F(Archives, ASparseFileOfTerabytesIsCalledBrokenAtOnce) {
  fs::path sparse = folder / "world.zip";
  write_file(sparse, "");
  std::error_code ec;
  fs::resize_file(sparse, 4ull << 40, ec);
  if (ec) GTEST_SKIP() << "this disk holds no file of 4 TiB: " << ec.message();
  {
    std::ofstream tail(sparse, std::ios::in | std::ios::out | std::ios::binary);
    tail.seekp(3ull << 40);
    tail << "PK not really";
  }
  EXPECT_TRUE(unzip_server_path(app, "s1", "world.zip").error().starts_with("zip이 깨졌어요: "));
  EXPECT_FALSE(fs::exists(folder / "world"));
}

TEST_F(Archives, AnArchiveSwappedWhileItIsCheckedLandsNoNameOfTheApps) {
  // two archives of one shape; the second would put a folder of the app's own
  using test::ZipItem;
  test::write_zip(home() / "plain.zip", {{ZipItem::File, "a.txt", "a"}, {ZipItem::File, "b/x.txt", "x"}});
  test::write_zip(home() / "own.zip",
                  {{ZipItem::File, "a.txt", "a"}, {ZipItem::File, ".ostrivelkane-restoring/x.txt", "x"}});
  // something in the server folder puts one and then the other at the
  // archive's path, over and over, while the owner unzips it
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  fs::copy_file(home() / "plain.zip", folder / "x.zip");
  std::thread swapper([&] {
    for (bool own = true; !stop; own = !own, ++swaps) {
      std::error_code ec;
      fs::create_hard_link(home() / (own ? "own.zip" : "plain.zip"), home() / "next.zip", ec);
      fs::rename(home() / "next.zip", folder / "x.zip", ec);
    }
  });
  // the swaps have begun before the first unzip (a busy machine may start
  // the swapper late), and go on through every one
  while (swaps < 2) std::this_thread::yield();
  for (int i = 0; i < 150; ++i) static_cast<void>(unzip_server_path(app, "s1", "x.zip"));
  stop = true;
  swapper.join();
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_NE(entry.path().filename(), ".ostrivelkane-restoring") << entry.path();
  // and the plain one, left in place, unpacks (how many did among the swaps
  // is the machine's pace)
  fs::remove(folder / "x.zip");
  fs::copy_file(home() / "plain.zip", folder / "x.zip");
  auto unpacked = unzip_server_path(app, "s1", "x.zip");
  EXPECT_TRUE(unpacked) << unpacked.error();
}

TEST_F(Archives, EntriesThatLeaveTheFolderAreLeftOut) {
  python_zip(folder / "evil.zip",
             "  for name in ('../evil.txt', '../../evil2.txt', '/abs.txt', 'C:/drive.txt', 'a\\\\..\\\\..\\\\b.txt', 'ok/fine.txt'):\n"
             "    z.writestr(zipfile.ZipInfo(name), b'x')\n");
  EXPECT_EQ(outcome(unzip_server_path(app, "s1", "evil.zip")), "ok evil");
  std::set<std::string> found;
  for (auto& e : fs::recursive_directory_iterator(home())) found.insert(fs::relative(e.path(), home()).string());
  EXPECT_FALSE(found.contains("evil.txt"));
  EXPECT_FALSE(found.contains("srv/evil.txt"));
  EXPECT_FALSE(found.contains("evil2.txt"));
  EXPECT_FALSE(found.contains("srv/b.txt"));
  EXPECT_EQ(read_file(folder / "evil" / "ok" / "fine.txt"), "x");
  EXPECT_EQ(fs::directory_iterator(folder / "evil")->path().filename(), "ok");
}

TEST_F(Archives, AnEntryIsStoppedAtItsDeclaredSize) {
  // a deflated entry whose recorded size is far below what its data holds
  python_zip(folder / "liar.zip", "  z.writestr('big.bin', b'A' * 100000, compress_type=8)\n");
  std::string bytes = read_file(folder / "liar.zip");
  auto patch = [&](size_t at) {
    bytes[at] = 10;
    bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  };
  patch(22);  // the local header's uncompressed size
  size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  patch(central + 24);
  write_file(folder / "liar.zip", bytes);
  auto result = unzip_server_path(app, "s1", "liar.zip");
  ASSERT_FALSE(result);
  // nothing of it stays, under its name or a working one
  EXPECT_FALSE(fs::exists(folder / "liar"));
  EXPECT_EQ(test::entries_named(folder, kWorkingPrefix), std::vector<std::string>{});
  EXPECT_TRUE(audit_of("s1").empty());
}

TEST_F(Archives, ZipsChosenItemsBesideThemUnderAFreeName) {
  write_file(folder / "server.properties", "motd=hi\n");
  fs::create_directories(folder / "plugins" / "Empty");
  write_file(folder / "plugins" / "a.jar", std::string(300000, 'j'));
  write_file(folder / "plugins" / "conf" / "b.yml", "b: 1\n");
  fs::create_directory_symlink(outside, folder / "plugins" / "escape");
  fs::create_symlink(outside / "secret.txt", folder / "plugins" / "secret-link.txt");
  fs::create_directory_symlink(folder / "plugins", folder / "plugins" / "conf" / "loop");
  fs::create_symlink("a.jar", folder / "plugins" / "a-link.jar");

  EXPECT_EQ(outcome(zip_server_paths(app, "s1", {"server.properties", "plugins"}, " backup ")), "ok backup.zip");
  EXPECT_EQ(outcome(zip_server_paths(app, "s1", {"server.properties", "plugins"}, "backup.zip")), "ok backup-2.zip");
  EXPECT_EQ(test::audit_of("s1").back(), "압축|backup-2.zip");
  fs::path zip = folder / "backup.zip";
  EXPECT_EQ(run("unzip -tqq '" + zip.string() + "'"), 0);
  std::string listing = capture("unzip -Z1 '" + zip.string() + "' | sort");
  // links go in neither followed nor as links, wherever they lead
  EXPECT_EQ(listing, "plugins/\nplugins/Empty/\nplugins/a.jar\nplugins/conf/\nplugins/conf/b.yml\nserver.properties\n");
  EXPECT_EQ(capture("unzip -p '" + zip.string() + "' plugins/a.jar"), std::string(300000, 'j'));
  EXPECT_EQ(capture("unzip -Z -v '" + zip.string() + "' | grep -c 'compression method:.*deflated'"), "3\n");

  // items inside a folder put the zip there, named below it
  EXPECT_EQ(outcome(zip_server_paths(app, "s1", {"plugins/conf", "plugins/a.jar"}, "Part.ZIP")), "ok plugins/Part.ZIP");
  EXPECT_EQ(capture("unzip -Z1 '" + (folder / "plugins" / "Part.ZIP").string() + "' | sort"),
            "a.jar\nconf/\nconf/b.yml\n");
  EXPECT_EQ(outcome(zip_server_paths(app, "s1", {"plugins/a.jar"}, "Part.ZIP")), "ok plugins/Part.ZIP-2.zip") << "only a lower-case .zip is cut off";

  struct Case {
    std::vector<std::string> paths;
    std::string name, error;
  } refusals[] = {{{}, "backup", "묶을 것을 골라주세요."},
                  {{}, " ", "이름을 입력해주세요."},
                  {{"plugins"}, "a/b", "이름에는 빗금을 넣을 수 없어요."},
                  {{"../outside"}, "x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {{"plugins/escape"}, "x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
                  {{"nothing"}, "x", "그 자리를 찾을 수 없어요."},
                  // a folder and a file inside it would write one entry twice
                  {{"plugins", "plugins/a.jar"}, "x", "plugins/a.jar이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요."}};
  for (const Case& c : refusals)
    EXPECT_EQ(outcome(zip_server_paths(app, "s1", c.paths, c.name)), c.error) << c.name;
  EXPECT_FALSE(fs::exists(folder / "x.zip"));
}

TEST_F(Archives, OurZipUnzipsBackToTheSameTree) {
  write_file(folder / "world" / "level.dat", std::string(5000, '\0') + "level");
  write_file(folder / "world" / "region" / "r.0.0.mca", std::string(70000, 'r'));
  write_file(folder / "world" / "세계.txt", "한글");
  ASSERT_EQ(outcome(zip_server_paths(app, "s1", {"world"}, "w")), "ok w.zip");
  ASSERT_EQ(outcome(unzip_server_path(app, "s1", "w.zip")), "ok w");
  for (std::string name : {"level.dat", "region/r.0.0.mca", "세계.txt"})
    EXPECT_TRUE(read_file(folder / "w" / "world" / name) == read_file(folder / "world" / name)) << name;
}

}  // namespace
}  // namespace ov::files
