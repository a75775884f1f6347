// Archives written by create_backup_zip, checked by the peer tools: unzip -t
// and Python's zipfile, down to every byte unpacked again.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <regex>

#include "backups/backup_fixtures.hpp"
#include "backups/backup_store.hpp"
#include "core/zip_writer.hpp"
#include "support/odd_files.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Bytes that compress like a world's: runs of text among random stretches.
std::string world_like(size_t size, unsigned seed) {
  // The same seed gives the same bytes, so a failing case can be repeated. Each round adds either
  // up to 4096 random bytes or up to 100 copies of one line of 25 or 26 characters.
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if (random() % 2) {
      for (int i = 0; i < 4096 && out.size() < size; ++i) out.push_back(static_cast<char>(random()));
    } else {
      std::string line = "minecraft:stone x=" + std::to_string(random() % 64) + " y=64;";
      for (int i = 0; i < 100 && out.size() < size; ++i) out += line;
    }
  }
  // The text branch checks the size before adding a whole line, so it can run a few bytes over;
  // this cuts the result to the exact size asked for.
  out.resize(size);
  return out;
}

class BackupZipTest : public test::TempHomeTest {
 protected:
  fs::path server() const { return home() / "srv"; }
  fs::path backups() const { return home() / "backups"; }
};

TEST_F(BackupZipTest, HoldsTheFolderFoldersFirstAndLeavesOutWorkingFoldersAndLinks) {
  write_file(server() / "server.properties", "server-port=25565\n");
  write_file(server() / "empty.txt", "");
  write_file(server() / "world" / "level.dat", "level");
  write_file(server() / "world" / "region" / "r.0.0.mca", world_like(3 * 1024 * 1024 + 12345, 1));
  write_file(server() / "world" / "region" / "r.0.1.mca", world_like(1024 * 1024, 2));
  write_file(server() / "한글 폴더" / "파일.txt", "내용");
  write_file(server() / "run.sh", "#!/bin/sh\n");
  fs::permissions(server() / "run.sh", fs::perms(0755));
  write_file(server() / ".ostrivelkane-trash" / "old.txt", "trash");
  write_file(server() / "world" / ".ostrivelkane-backups" / "1-x.zip", "zip");
  write_file(server() / ".ostrivelkane-restoring" / "1" / "journal", "");
  // Neither the link nor the pipe can go in as a plain file, and both must be reported through
  // left_out. The working folders above are skipped without being reported, so the list checked
  // below holds just these two.
  fs::create_symlink("../server.properties", server() / "world" / "link");
  ASSERT_EQ(::mkfifo((server() / "pipe").c_str(), 0600), 0);

  std::vector<std::string> left_out;
  auto made = create_backup_zip(server(), "손으로", backups(), false, &left_out);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(std::regex_match(made->fileName, std::regex(R"(^\d+-손으로\.zip$)"))) << made->fileName;
  EXPECT_EQ(made->fileName, std::to_string(made->createdAt) + "-손으로.zip");
  EXPECT_EQ(made->note, "손으로");
  EXPECT_FALSE(made->worldsOnly);
  fs::path archive = backups() / made->fileName;
  EXPECT_DOUBLE_EQ(made->sizeMib, static_cast<double>(fs::file_size(archive)) / 1048576.0);
  // An archive holds everything in the server folder, so only its owner may read it, whatever the
  // modes of the files inside.
  EXPECT_EQ(fs::status(archive).permissions(), fs::perms(0600));
  std::sort(left_out.begin(), left_out.end());
  EXPECT_EQ(left_out, (std::vector<std::string>{"pipe", "world/link"}));
  EXPECT_FALSE(fs::exists(backups() / ("." + made->fileName + ".making")));

  std::string said;
  EXPECT_TRUE(test::unzip_tests_clean(archive, &said)) << said;
  test::PythonZipView view = test::python_zip_view(archive, true);
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.bad, "");
  for (const std::string& name : view.names) EXPECT_EQ(name.find(".ostrivelkane-"), std::string::npos) << name;
  EXPECT_EQ(test::entry_before_its_folder(view.names), "");
  auto run_sh = std::find(view.names.begin(), view.names.end(), "run.sh") - view.names.begin();
  // The stored mode also carries the file type bits, which the mask removes before the permissions
  // are compared.
  EXPECT_EQ(view.modes[static_cast<size_t>(run_sh)] & 0777, 0755u);

  // every byte comes back
  fs::path out = home() / "out";
  auto unpacked = test::run_program({"unzip", "-q", archive.string(), "-d", out.string()});
  ASSERT_TRUE(unpacked.status.success()) << unpacked.err;
  // Reading a pipe that nobody writes to would block, so it goes before the folder is read into a
  // map.
  fs::remove(server() / "pipe");
  auto want = test::folder_files(server());
  // folder_files reads through the link and walks these working folders, so their entries are
  // taken out by hand. It does not look into .ostrivelkane-restoring, which therefore needs no
  // line here.
  for (const char* gone : {"world/link", ".ostrivelkane-trash/", ".ostrivelkane-trash/old.txt",
                           "world/.ostrivelkane-backups/", "world/.ostrivelkane-backups/1-x.zip"})
    want.erase(gone);
  EXPECT_EQ(test::folder_files(out), want);
}

TEST_F(BackupZipTest, DeepTreesAndSpecialFilesBelowTheDescriptorLimit) {
  for (const test::DeepTree& c : test::kDeepTrees) {
    std::string deep = test::make_deep_tree(server() / "world", c.levels, c.name);
    test::make_socket(server() / "world" / "sock");
    test::make_fifo(server() / "pipe");
    std::vector<std::string> left_out;
    Result<BackupFile> made;
    {
      // The limit object lives only in this block, so the peer tools and the removal of the tree
      // run after it is gone. made is declared outside to outlast it. A walk that held one
      // descriptor open per level would run out on a tree deeper than the limit.
      test::DescriptorLimit limit(1024);
      made = create_backup_zip(server(), "깊이", backups(), false, &left_out);
    }
    ASSERT_TRUE(made) << c.name << ": " << made.error();
    std::sort(left_out.begin(), left_out.end());
    EXPECT_EQ(left_out, (std::vector<std::string>{"pipe", "world/sock"}));
    auto view = test::python_zip_view(backups() / made->fileName, true);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(view.bad, "");
    // The pipe and the socket add nothing to this count. The deepest path comes last, after the
    // folders that lead to it.
    EXPECT_EQ(view.names.size(), static_cast<size_t>(c.levels) + 2) << c.name;
    EXPECT_EQ(view.names.back(), "world/" + deep);
    // The deep part is taken down by its own helper first, which leaves remove_all only what
    // remains. The next tree then starts from empty folders.
    test::remove_deep_tree(server() / "world", c.name);
    fs::remove_all(server());
    fs::remove_all(backups());
  }
}

TEST_F(BackupZipTest, SeventyThousandEntriesGetZip64Records) {
  for (int d = 0; d < 70; ++d) {
    fs::path dir = server() / ("d" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < 1000; ++f) {
      int fd = ::open((dir / std::to_string(f)).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      // Even numbers give empty files and odd ones a single byte, so both kinds occur 35000 times.
      // A write of 0 bytes returns 0, which the comparison accepts.
      ASSERT_EQ(::write(fd, "x", f % 2), f % 2);
      ::close(fd);
    }
  }
  auto made = create_backup_zip(server(), "", backups(), false);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->note, "");
  EXPECT_TRUE(made->fileName.ends_with("-backup.zip")) << made->fileName;
  fs::path archive = backups() / made->fileName;
  std::string said;
  EXPECT_TRUE(test::unzip_tests_clean(archive, &said)) << said.substr(0, 2000);
  test::PythonZipView view = test::python_zip_view(archive, false);
  ASSERT_TRUE(view.ok);
  // 70 folders and 70 * 1000 files make 70070 entries. The plain end record counts entries in 16
  // bits, up to 65535, so the Zip64 end record has to be there too.
  EXPECT_EQ(view.names.size(), 70070u);
  EXPECT_TRUE(view.zip64);
}

TEST_F(BackupZipTest, LargeFilesCarryZip64SizesInTheirHeaders) {
  // the size from which a file's header reserves Zip64 sizes, lowered so
  // that a few MiB take the path a 4 GiB file takes (bench/backup.sh
  // writes a real 5 GiB one)
  write_file(server() / "a.dat", world_like(3 * 1024 * 1024 + 5, 3));
  write_file(server() / "b.txt", "after the big one");
  int root = ::open(server().c_str(), O_RDONLY | O_DIRECTORY);
  fs::create_directories(backups());
  fs::path archive = backups() / "wide.zip";
  int out = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(root, 0);
  ASSERT_GE(out, 0);
  ZipWriteOptions options;
  // From 0 on means that both files reserve the wide sizes, even the one of 17 bytes. b.txt comes
  // second so that a wrong length for the first entry would also put its offset out.
  options.zip64_sizes_from = 0;
  std::vector<ZipSource> sources = {{"a.dat", "a.dat", fs::file_size(server() / "a.dat"), 0644, false},
                                    {"b.txt", "b.txt", 17, 0644, false}};
  auto written = write_zip(out, root, server(), sources, options);
  ::close(out);
  ::close(root);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->bytes, fs::file_size(archive));
  std::string said;
  EXPECT_TRUE(test::unzip_tests_clean(archive, &said)) << said;
  test::PythonZipView view = test::python_zip_view(archive, true);
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.bad, "");
  EXPECT_EQ(view.names, (std::vector<std::string>{"a.dat", "b.txt"}));
  EXPECT_EQ(view.sizes, (std::vector<uint64_t>{3 * 1024 * 1024 + 5, 17}));
  auto a = test::run_program({"unzip", "-p", archive.string(), "a.dat"});
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(a.out == read_file(server() / "a.dat"));
}

TEST_F(BackupZipTest, TheBoundOnPiecesInFlightChangesNoByte) {
  // blocks of a large file and small files side by side, packed with room
  // for one piece, for three and for the writer's own two per worker
  write_file(server() / "region.mca", world_like(5 * 1024 * 1024 + 77, 4));
  for (int i = 0; i < 40; ++i) write_file(server() / ("data" + std::to_string(i)), world_like(1000 + 300 * i, i));
  int root = ::open(server().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  std::vector<ZipSource> sources = {{"region.mca", "region.mca", fs::file_size(server() / "region.mca"), 0644, false}};
  for (int i = 0; i < 40; ++i) {
    std::string name = "data" + std::to_string(i);
    sources.push_back({name, name, fs::file_size(server() / name), 0644, false});
  }
  fs::create_directories(backups());
  std::vector<std::string> archives;
  // 0 leaves the bound to the writer. With 1 the pieces must go through one at a time, which gives
  // the plainest order to compare the other two with.
  for (size_t bound : {size_t{1}, size_t{3}, size_t{0}}) {
    fs::path archive = backups() / ("bound" + std::to_string(bound) + ".zip");
    int out = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(out, 0);
    ZipWriteOptions options;
    options.most_in_flight = bound;
    auto written = write_zip(out, root, server(), sources, options);
    ::close(out);
    ASSERT_TRUE(written) << bound << ": " << written.error();
    std::string said;
    EXPECT_TRUE(test::unzip_tests_clean(archive, &said)) << said;
    archives.push_back(read_file(archive));
  }
  ::close(root);
  // The three runs differ in how many pieces wait at once and in when they were packed, and
  // neither may show in the bytes. Each archive has also passed unzip -t, so they cannot merely
  // agree on the same damage.
  EXPECT_TRUE(archives[0] == archives[1]);
  EXPECT_TRUE(archives[0] == archives[2]);
}

// Runs that look compressed already are stored as they are: each file
// alone, unpacked byte for byte, in an archive no larger than zip -6's.
TEST_F(BackupZipTest, BytesCompressedAlreadyAreStoredAndTheArchiveGrowsNoLarger) {
  std::mt19937 random(9);
  auto noise = [&](size_t n, int symbols) {
    std::string out(n, '\0');
    // 256 symbols fill the whole byte and cannot be compressed. 64 symbols carry 6 bits in each 8,
    // so such a file looks random but can still shrink by about a quarter, and storing it as it is
    // would break the size check below.
    for (char& c : out) c = static_cast<char>(symbols == 256 ? random() : 'A' + random() % symbols);
    return out;
  };
  // Random and zero stretches of 4096 bytes take turns, 128 pairs to the MiB. Judging the file as
  // a whole by its random half would store the zeros too and nearly double the archive.
  std::string halves;
  while (halves.size() < 1024 * 1024) halves += noise(4096, 256) + std::string(4096, '\0');
  std::string text;
  while (text.size() < 2 * 1024 * 1024) text += "[12:00:00] [Server thread/INFO]: Preparing spawn area " + std::to_string(text.size() % 97) + "%\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"random.bin, two blocks", noise(1536 * 1024 + 11, 256)},
      {"random.bin, under one judged run", noise(3000, 256)},
      {"random.bin, a few bytes", noise(40, 256)},
      {"log.txt", text},
      {"r.0.0.mca", world_like(3 * 1024 * 1024 + 5, 5)},
      {"sixty-four symbols", noise(300 * 1024, 64)},
      {"random sectors among zeros", halves},
  };
  fs::create_directories(backups());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Archives are opened with O_EXCL, so each case needs a name not used before.
    std::string file = "f" + std::to_string(++n);
    write_file(server() / file, c.bytes);
    int root = ::open(server().c_str(), O_RDONLY | O_DIRECTORY);
    fs::path archive = backups() / (file + ".zip");
    int out = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(root, 0);
    ASSERT_GE(out, 0);
    auto written = write_zip(out, root, server(), {{file, file, c.bytes.size(), 0644, false}}, ZipWriteOptions{});
    ::close(out);
    ::close(root);
    ASSERT_TRUE(written) << written.error();
    std::string said;
    EXPECT_TRUE(test::unzip_tests_clean(archive, &said)) << said;
    EXPECT_TRUE(test::run_program({"unzip", "-p", archive.string(), file}).out == c.bytes);
    fs::path peer = backups() / (file + ".peer.zip");
    // The paths go in as arguments, not as part of the command text, so spaces or quotes in them
    // do no harm. The cd keeps the entry name bare, and -X leaves out extra file attributes, so
    // the peer's archive is a lean one to measure against.
    auto zipped = test::run_program({"sh", "-c", "cd \"$1\" && zip -q -6 -X \"$2\" \"$3\"", "sh", server().string(), peer.string(), file});
    ASSERT_TRUE(zipped.status.success()) << zipped.err;
    // The allowance is 1% plus 64 bytes: a peer of 1500000 bytes allows 1515064. For the file of
    // 40 bytes the fixed part is what counts, as headers outweigh the data.
    EXPECT_LE(fs::file_size(archive), fs::file_size(peer) + fs::file_size(peer) / 100 + 64);
    fs::remove(server() / file);
  }
}

// Root reads every file, so the unreadable file is met by a child that gave
// up root.
template <class Fn>
int as_unprivileged(const Fn& fn) {
  // Without root the function runs in this process. As root it runs in a child, because a process
  // that gives up root cannot take it back for the remaining tests.
  if (::geteuid() != 0) return fn();
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // The child leaves through _exit, so it does not run the fixture's clean-up on folders the
    // parent still uses. 99 means that root could not be given up, and 98 below that the child did
    // not exit normally.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(fn());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(BackupZipTest, AFileThatCannotBeReadFailsTheBackupAndLeavesNothing) {
  write_file(server() / "ok.txt", "fine");
  write_file(server() / "world" / "secret.dat", "locked");
  fs::permissions(server() / "world" / "secret.dat", fs::perms::none);
  fs::create_directories(backups());
  // The child's user owns none of these folders, so it needs leave to pass through them and to
  // write in backups. Otherwise the backup would fail for another reason than the locked file.
  // secret.dat itself keeps its empty mode.
  for (const fs::path& p : {home().parent_path(), home(), server(), server() / "world", backups()})
    fs::permissions(p, fs::perms(0777));
  std::string want = "백업할 파일을 읽을 수 없어요: " + (server() / "world" / "secret.dat").string();
  // A failed EXPECT in the child would be lost to the parent, so the outcome travels as the exit
  // code. The last check also covers the hidden ".making" file, since is_empty counts names with a
  // leading dot.
  int code = as_unprivileged([&] {
    auto made = create_backup_zip(server(), "x", backups(), false);
    if (made) return 1;
    if (made.error() != want) return 2;
    return fs::is_empty(backups()) ? 0 : 3;
  });
  EXPECT_EQ(code, 0) << "1: made anyway, 2: another text, 3: files left";
}

}  // namespace
}  // namespace ov
