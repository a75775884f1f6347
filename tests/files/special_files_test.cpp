// A FIFO, a socket or a link in place of a server file: every command of a
// server on this computer answers at once, refusing the thing ("파일이
// 아니에요.") or leaving it out, and never waits on it or reads through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "addons/addon_files.hpp"
#include "files/adding.hpp"
#include "files/archives.hpp"
#include "files/browser_download.hpp"
#include "files/outcome.hpp"
#include "files/pictures.hpp"
#include "files/text_files.hpp"
#include "live/live_reads.hpp"
#include "console/log_entries.hpp"
#include "logs/crash_reports.hpp"
#include "logs/log_files.hpp"
#include "logs/log_sharing.hpp"
#include "logs/timeline.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov::files {
namespace {

enum class Odd { Fifo, Socket, Link };

std::string odd_name(Odd odd) {
  switch (odd) {
    case Odd::Fifo: return "FIFO";
    case Odd::Socket: return "socket";
    case Odd::Link: return "link";
  }
  return "";
}

class SpecialFiles : public test::ServerFolderTest {
 protected:
  fs::path outside;
  std::vector<fs::path> fifos;  // every FIFO made, to let a stuck reader go

  void SetUp() override {
    ServerFolderTest::SetUp();
    ASSERT_TRUE(test::add_local_server("s1", folder));
    outside = home() / "outside";
    fs::create_directories(outside);
    // what a followed link would reach: a FIFO out of the folder (waits for
    // good) next to a file that must never be read
    make_fifo(outside / "pipe");
    test::write_file(outside / "secret.txt", "secret");
    fs::create_directories(folder / "plugins");
    fs::create_directories(folder / "logs");
    fs::create_directories(folder / "crash-reports");
  }
  void TearDown() override {
    release_readers();
    ServerFolderTest::TearDown();
  }

  void make_fifo(const fs::path& at) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
    fifos.push_back(at);
  }
  void put(Odd odd, const fs::path& at) {
    fs::create_directories(at.parent_path());
    switch (odd) {
      case Odd::Fifo: make_fifo(at); break;
      case Odd::Socket: ASSERT_EQ(::mknod(at.c_str(), S_IFSOCK | 0644, 0), 0) << at; break;
      case Odd::Link: fs::create_symlink(outside / "pipe", at); break;
    }
  }
  // A writer that opens and closes lets a reader blocked on the FIFO go on.
  void release_readers() {
    for (const fs::path& fifo : fifos) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  // The call's answer, or a note that it waited on a special file. The
  // bound is generous: a read of a FIFO waits for good, not for seconds.
  std::string answer(const std::function<std::string()>& call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(15s) == std::future_status::ready) return done.get();
    while (done.wait_for(100ms) != std::future_status::ready) release_readers();
    return "waited on a special file: " + done.get();
  }
};

template <class T>
std::string error_or(const Result<T>& r, const std::function<std::string(const T&)>& ok) {
  return r ? ok(*r) : r.error();
}

// The file names of a listing's rows, each followed by a space.
template <class Row>
std::string file_names(const Result<std::vector<Row>>& rows) {
  return error_or<std::vector<Row>>(rows, [](const std::vector<Row>& listed) {
    std::string names;
    for (const Row& row : listed) names += row.fileName + " ";
    return names;
  });
}

TEST_F(SpecialFiles, EveryReadOfOneFileRefusesWhatIsNoFile) {
  test::write_file(folder / "logs" / "real.log", "[12:00:00] [Server thread/INFO]: Done\n");
  fs::path to = home() / "copied.bin";
  struct Case {
    std::string what;
    std::string place;  // where the odd thing stands
    std::function<std::string()> call;
    std::string refused;       // FIFO and socket
    std::string link_refused;  // a link out to a FIFO
  } cases[] = {
      {"download", "x.bin", [&] { return error_or<Handed>(read_server_file_download(app, "s1", "x.bin"), [](auto& h) { return "handed " + h.name; }); },
       "파일이 아니에요.", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"picture", "shot.png", [&] { return test::outcome(read_server_image(app, "s1", "shot.png")); },
       "파일이 아니에요.", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"copy out", "x.bin", [&] { return test::outcome(copy_server_file_out(app, "s1", "x.bin", to.string())); },
       "파일이 아니에요.", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"editor", "notes.txt", [&] { return test::outcome(read_editable_file(app, "s1", "notes.txt")); },
       "글자로 된 파일만 열 수 있어요.", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"texture animation", "anim.png.mcmeta",
       [&] {
         auto r = read_texture_animation(app, "s1", "anim.png");
         return r ? (*r ? std::string("an animation") : std::string("none")) : r.error();
       },
       "none", "none"},
      {"timeline", "logs/odd.log",
       [&] { return error_or<std::vector<TimelineEvent>>(logs::read_log_timeline(app, "s1", "odd.log", ""), [](auto& e) { return std::to_string(e.size()) + " events"; }); },
       "로그 파일을 찾을 수 없어요.", "로그 파일을 찾을 수 없어요."},
      {"share preview", "logs/odd.log",
       [&] { return error_or<SharePreview>(logs::preview_share_log(app, "s1", "odd.log"), [](auto& p) { return std::to_string(p.lines) + " lines"; }); },
       "로그 파일을 찾을 수 없어요.", "로그 파일을 찾을 수 없어요."},
      {"log entries", "logs/odd.log",
       [&] { return error_or<std::vector<ParsedLogEntry>>(console::list_log_entries(app, "s1", "", "", "odd.log"), [](auto& e) { return std::to_string(e.size()) + " entries"; }); },
       "로그 파일을 찾을 수 없어요.", "0 entries"},
      {"unzip", "pack.zip", [&] { return test::outcome(unzip_server_path(app, "s1", "pack.zip")); },
       "zip 파일이 아니에요.", "서버 폴더 밖은 만질 수 없어요."},
      {"live state", "plugins/Ostrivelkane/live.json",
       [&] { return error_or<std::optional<LiveState>>(live::read_live(app, "s1"), [](auto& s) { return s ? "a state" : "no state"; }); },
       "no state", "no state"},
      {"command book", "plugins/Ostrivelkane/commands.json",
       [&] { return error_or<CommandBook>(live::server_commands(app, "s1"), [](auto& b) { return b == CommandBook{} ? "empty book" : "a book"; }); },
       "empty book", "empty book"},
      {"day file", "plugins/Ostrivelkane/events-2021-01-01.jsonl",
       [&] { return error_or<std::vector<GameEvent>>(live::perf_history("s1", "2021-01-01"), [](auto& e) { return std::to_string(e.size()) + " events"; }); },
       "0 events", "0 events"},
  };
  for (Odd odd : {Odd::Fifo, Odd::Socket, Odd::Link}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + " of a " + odd_name(odd));
      fs::remove(folder / c.place);
      put(odd, folder / c.place);
      EXPECT_EQ(answer(c.call), odd == Odd::Link ? c.link_refused : c.refused);
      fs::remove(folder / c.place);
    }
    EXPECT_FALSE(fs::exists(to)) << "no file is left where a copy was refused";
  }
  EXPECT_EQ(test::read_file(outside / "secret.txt"), "secret");
}

TEST_F(SpecialFiles, ListingsLeaveOutWhatIsNoFile) {
  test::write_file(folder / "logs" / "latest.log", "[12:00:00] [Server thread/INFO]: Done\n");
  test::write_file(folder / "crash-reports" / "crash-real-server.txt", "---- Minecraft Crash Report ----\nDescription: real\n");
  fs::path data = folder / "plugins" / "Ostrivelkane";
  test::write_file(outside / "events.jsonl", R"({"at":1,"kind":"perf","tps":20})" "\n");
  put(Odd::Fifo, folder / "logs" / "fifo.log");
  put(Odd::Socket, folder / "logs" / "socket.log");
  put(Odd::Fifo, folder / "crash-reports" / "crash-fifo-server.txt");
  put(Odd::Socket, folder / "crash-reports" / "crash-socket-server.txt");
  fs::create_symlink(outside / "pipe", folder / "crash-reports" / "crash-link-server.txt");
  // the day reader never follows a link, to a FIFO or to a real day of events
  fs::create_directories(data);
  fs::create_symlink(outside / "events.jsonl", data / "events-2021-01-01.jsonl");
  put(Odd::Fifo, data / "events-2021-01-02.jsonl");
  test::write_server_jar(folder / "plugins" / "real.jar");
  put(Odd::Fifo, folder / "plugins" / "fifo.jar");
  put(Odd::Socket, folder / "plugins" / "socket.jar");

  auto logs = answer([&] { return file_names(logs::list_log_files(app, "s1")); });
  EXPECT_EQ(logs, "latest.log ");
  auto reports = answer([&] { return file_names(logs::list_crash_reports(app, "s1")); });
  EXPECT_EQ(reports, "crash-real-server.txt ");
  // the add-on scan reads every jar's bytes: one named like a jar is never waited on
  EXPECT_NE(answer([&] { return file_names(addons::scan_addons(app, "s1")); }).find("real.jar "), std::string::npos);
  for (std::string day : {"2021-01-01", "2021-01-02", ""}) {
    auto events = answer([&] {
      return error_or<std::vector<GameEvent>>(live::perf_history("s1", day), [](auto& e) { return std::to_string(e.size()) + " events"; });
    });
    EXPECT_EQ(events, "0 events") << day;
  }
}

TEST_F(SpecialFiles, AddingAFolderCopiesAndCountsItsFilesOnlyAndNeverLeavesIt) {
  fs::path source = home() / "picked";
  test::write_file(source / "a.txt", "a");
  test::write_file(source / "world" / "level.dat", "level");
  fs::create_directory_symlink("/", source / "root");
  fs::create_directory_symlink(outside, source / "world" / "out");
  fs::create_symlink(outside / "secret.txt", source / "secret-link.txt");
  put(Odd::Fifo, source / "pipe");
  put(Odd::Socket, source / "world" / "socket");
  test::EventLog events(app);

  auto added = answer([&] { return error_or<uint32_t>(add_server_folders(app, "s1", "", {source.string()}, false), [](auto& n) { return std::to_string(n) + " files"; }); });
  EXPECT_EQ(added, "2 files");
  EXPECT_EQ(test::read_file(folder / "picked" / "world" / "level.dat"), "level");
  for (const char* left_out : {"root", "world/out", "secret-link.txt", "pipe", "world/socket"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "picked" / left_out))) << left_out;
  // the progress total is what the copy copies
  std::vector<std::string> totals;
  for (const auto& e : events.all("remote-upload"))
    if (e.payload.find("\"stage\":\"files\"") != std::string::npos)
      totals.push_back(e.payload.substr(e.payload.find("\"total\":")));
  EXPECT_EQ(totals, (std::vector<std::string>{"\"total\":2}", "\"total\":2}"}));

  // a picked file that is no file is refused before anything is written
  auto refused = answer([&] { return error_or<uint32_t>(add_server_files(app, "s1", "", {(source / "pipe").string()}, false), [](auto& n) { return std::to_string(n) + " files"; }); });
  EXPECT_EQ(refused, (source / "pipe").string() + "을(를) 찾을 수 없어요.");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "pipe")));
}

}  // namespace
}  // namespace ov::files
