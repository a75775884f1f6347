// The names the app gives its own work, against what users, plugins and
// others can make, through build/ostrivelkane-call: forged job records
// erase nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::executor;
using test::Json;
using test::read_file;
using test::write_file;

std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

class AppNames : public test::TempHomeTest {
 protected:
  std::vector<fs::path> folders;

  void TearDown() override {
    test::end_fake_groups(folders);
    TempHomeTest::TearDown();
  }
  ServerInstance add(const std::string& id, const fs::path& root) {
    ServerInstance s = test::local_server(root, id, "");
    folders.push_back(s.path);
    test::register_servers({s});
    return s;
  }
  test::CallRun run(const std::vector<Json>& lines) { return test::call(home() / "calls", lines); }
  void start() {
    auto started = run({executor("list_instances")});
    ASSERT_TRUE(started.replies().at(0).contains("ok")) << started.replies().at(0);
  }
};

// Records in the app's data of jobs a start undoes: one naming a folder
// outside every server folder as what it named, one listing a file it did
// not make as one that came in. The start erases neither.
TEST_F(AppNames, AForgedJobRecordErasesNothingItDidNotMake) {
  ServerInstance s = add("s1", home() / "servers");
  fs::path folder = s.path;
  start();
  fs::path outside = home() / "outside";
  write_file(outside / "precious" / "keep.txt", "precious");
  fs::create_directories(outside / ".ostrivelkane-part-forged");
  write_file(folder / "keep.txt", "mine");
  write_file(folder / "world" / "level.dat", "level");
  fs::create_directories(folder / ".ostrivelkane-part-r2");
  struct stat precious {};
  ASSERT_EQ(::stat((outside / "precious").c_str(), &precious), 0);
  fs::path records = app_dir() / "working-jobs";
  Json out = {{"name", hex("precious")}, {"dev", static_cast<uint64_t>(precious.st_dev)},
              {"ino", static_cast<uint64_t>(precious.st_ino)}};
  write_file(records / "forged1.json", Json{{"run", "x"}, {"job", "duplicate"}, {"root", hex(outside.string())},
                                            {"parent", ""}, {"name", ".ostrivelkane-part-forged"}, {"out", out}}
                                           .dump());
  // beside a server, where a copy of it lands: a folder that is no copy of it
  fs::path servers = folder.parent_path();
  write_file(servers / "other" / "keep.txt", "other");
  fs::create_directories(servers / ".ostrivelkane-part-copy");
  struct stat other {};
  ASSERT_EQ(::stat((servers / "other").c_str(), &other), 0);
  write_file(records / "forged2.json",
             Json{{"run", "x"}, {"job", "duplicate"}, {"root", hex(servers.string())}, {"parent", ""},
                  {"name", ".ostrivelkane-part-copy"},
                  {"out", {{"name", hex("other")}, {"dev", static_cast<uint64_t>(other.st_dev)},
                           {"ino", static_cast<uint64_t>(other.st_ino)}}}}
                 .dump());
  for (Json ids : {Json::array(), Json::array({Json::array({1, 2})})})
    write_file(records / ("forged-replace-" + std::to_string(ids.size()) + ".json"),
               Json{{"run", "x"}, {"job", "mrpack"}, {"root", hex(folder.string())}, {"parent", ""},
                    {"name", ".ostrivelkane-part-r2"},
                    {"replace", {{"from", hex("new")}, {"target", ""}, {"files", {hex("keep.txt"), hex("world/level.dat")}},
                                 {"ids", ids.empty() ? ids : Json::array({ids[0], ids[0]})}, {"made", Json::array()},
                                 {"done", false}}}}
                   .dump());
  start();
  EXPECT_EQ(read_file(outside / "precious" / "keep.txt"), "precious");
  EXPECT_TRUE(fs::is_directory(outside / ".ostrivelkane-part-forged")) << "no record proves it the app's";
  EXPECT_EQ(read_file(servers / "other" / "keep.txt"), "other");
  EXPECT_EQ(read_file(folder / "keep.txt"), "mine");
  EXPECT_EQ(read_file(folder / "world" / "level.dat"), "level");
  EXPECT_TRUE(fs::is_empty(records)) << "the records are dropped";
}

}  // namespace
}  // namespace ov
