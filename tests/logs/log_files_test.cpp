// Local log files: the listing and the tail reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include "logs/log_files.hpp"
#include "support/temp_home.hpp"

namespace ov::logs {
namespace {

namespace fs = std::filesystem;

// Works on a logs folder under a temporary home, first listing the files in it, then reading their
// last lines, plain or gzipped. The fixture makes the folder and offers helpers to write a gzip
// file and to set a file back by some hours. Names go through read_local_log, which checks them
// before touching the disk; read_log_tail takes a path as it is.
class LocalLogs : public test::TempHomeTest {
 protected:
  fs::path folder, logs;
  void SetUp() override {
    // The base set-up has to run first, since home() is used right after it.
    TempHomeTest::SetUp();
    folder = home() / "srv";
    logs = folder / "logs";
    fs::create_directories(logs);
  }
  void gzip(const fs::path& file, const std::string& text) {
    gzFile gz = gzopen(file.c_str(), "wb");
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
  }
  void age(const fs::path& file, int hours) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hours));
  }
};

TEST_F(LocalLogs, ListsLatestFirstThenNewest) {
  EXPECT_TRUE(list_local_log_files(home() / "none").empty());
  // The ending is matched with its case here, so OLD.LOG is left out, while a file named just .log
  // is listed.
  for (const char* name : {"latest.log", "2024-01-01-1.log.gz", "2024-01-02-1.log.gz", "OLD.LOG", "a.txt",
                           "b.log.bak", ".log"})
    test::write_file(logs / name, "x\n");
  fs::create_directories(logs / "dir.log");
  // latest.log is made the oldest of all, so its first place comes from its name and not from its
  // time.
  age(logs / "latest.log", 100);
  age(logs / "2024-01-01-1.log.gz", 50);
  age(logs / "2024-01-02-1.log.gz", 10);
  age(logs / ".log", 60);
  age(logs / "dir.log", 70);
  std::vector<std::string> names;
  for (const LogFile& f : list_local_log_files(folder)) names.push_back(f.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{"latest.log", "2024-01-02-1.log.gz", "2024-01-01-1.log.gz", ".log",
                                             "dir.log"}));
  // The listing takes a directory with a fitting name, but reading it gives the same answer as a
  // missing file.
  EXPECT_EQ(read_local_log(folder, "dir.log", 5).error(), "로그 파일을 찾을 수 없어요.");
  fs::last_write_time(logs / ".log", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{} - std::chrono::hours(48)));
  EXPECT_EQ(list_local_log_files(folder).size(), 4u) << "a time before 1970 is left out";
}

TEST_F(LocalLogs, TailKeepsTheLastLines) {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\r\n";
  test::write_file(logs / "latest.log", text);
  gzip(logs / "2024-01-01-1.log.gz", text + "no end");
  gzip(home() / "upper.LOG.GZ", "one\ntwo\n");
  // Blanks around the name are trimmed, and the carriage return goes with the line feed.
  EXPECT_EQ(*read_local_log(folder, " latest.log ", 3), (std::vector<std::string>{"line 8", "line 9", "line 10"}));
  EXPECT_TRUE(read_local_log(folder, "latest.log", 0)->empty());
  EXPECT_EQ(*read_local_log(folder, "2024-01-01-1.log.gz", 2), (std::vector<std::string>{"line 10", "no end"}));
  // For unpacking, the .gz ending is accepted in any case, unlike in the listing.
  EXPECT_EQ(*read_log_tail(home() / "upper.LOG.GZ", 5), (std::vector<std::string>{"one", "two"}));
}

// Each failure has its own wording. A name with a slash or backslash, or without a log ending, is
// refused for its form, while gone.log is well formed and merely absent.
TEST_F(LocalLogs, ReadFailuresAreWorded) {
  test::write_file(logs / "bad.log", "fine\nbro\xffken\nfine\n");
  test::write_file(logs / "broken.log.gz", "\x1f\x8b\x08\x00garbage that is no deflate stream");
  struct Case {
    std::string name;
    std::string starts;
  };
  const Case cases[] = {
      {"bad.log", "로그를 읽는 중 문제가 생겼어요: "},
      {"broken.log.gz", "로그를 읽는 중 문제가 생겼어요: "},
      {"a/b.log", "로그 파일 이름이 형식이 맞지 않아요."},
      {"..\\x.log", "로그 파일 이름이 형식이 맞지 않아요."},
      {"notes.txt", "로그 파일 이름이 형식이 맞지 않아요."},
      {"", "로그 파일 이름이 형식이 맞지 않아요."},
      {"gone.log", "로그 파일을 찾을 수 없어요."},
  };
  for (const Case& c : cases) {
    auto got = read_local_log(folder, c.name, 100);
    // Stops the test here, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(got.error().starts_with(c.starts)) << c.name << ": " << got.error();
  }
  // Given a path directly, a missing file is reported as a failed open rather than as not found.
  EXPECT_TRUE(read_log_tail(home() / "missing.log", 5).error().starts_with("로그를 열 수 없어요: "));
}

}  // namespace
}  // namespace ov::logs
