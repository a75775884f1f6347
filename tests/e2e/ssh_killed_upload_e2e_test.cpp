// The app itself killed (kill -9) in the middle of an upload to an SSH host:
// the next start's first call on that server folder takes away what the
// upload left, and only that, and the same upload then lands whole.
#include <gtest/gtest.h>

#include <future>

#include "e2e/call_driver.hpp"
#include "e2e/live_call.hpp"
#include "ssh/server_fixture.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::window;
using Sizes = std::map<std::string, uintmax_t>;

class KilledUpload : public test::RemoteServerTest {
 protected:
  // The files below the server folder on the host, with their sizes.
  Sizes files_on_host() const {
    Sizes out;
    for (const auto& entry : fs::recursive_directory_iterator(srv))
      if (entry.is_regular_file()) out[entry.path().lexically_relative(srv).string()] = entry.file_size();
    return out;
  }
  Sizes working_files() const {
    Sizes out = files_on_host();
    std::erase_if(out, [](const auto& file) { return !file.first.ends_with(".uploading"); });
    return out;
  }
  size_t records() const {
    fs::path dir = app_dir() / "ssh-working";
    return fs::exists(dir) ? static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())) : 0;
  }
  // True once a working file that is not in `theirs` holds `bytes`.
  bool written(uintmax_t bytes, const Sizes& theirs) const {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms))
      for (const auto& [name, size] : working_files())
        if (!theirs.contains(name) && size >= bytes) return true;
    return false;
  }
  Json one(const Json& line) {
    auto run = test::call(home() / "scratch", {line});
    return run.replies().empty() ? Json() : run.replies()[0];
  }
};

void sparse_file(const fs::path& path, uintmax_t size) {
  fs::create_directories(path.parent_path());
  test::write_file(path, "head");
  fs::resize_file(path, size);
}

TEST_F(KilledUpload, TheNextStartTakesAwayWhatItLeftAndTheRetryLands) {
  ServerInstance there;
  there.id = id, there.name = "There", there.path = srv.string(), there.remoteHost = "h1";
  ASSERT_TRUE(test::add_instances({there}));
  fs::path pick = home() / "pick";
  fs::remove(srv / "server.jar");
  // files of a plugin's that are named as ours are
  test::write_file(srv / "plugins" / ".theirs.yml.uploading", "a plugin's");
  test::write_file(srv / ".b-world.dat.0badf00d.uploading", "a plugin's too");
  const Sizes theirs = working_files();
  const Sizes before = files_on_host();
  struct Case {
    const char* name;
    std::string command;
    Json args;
    fs::path big;  // the file the app is killed in
    Sizes landed;  // what the retry adds, relative to the folder
  };
  const Case cases[] = {
      {"one file", "add_server_files",
       {{"id", id}, {"path", "plugins"}, {"sources", {(pick / "big.jar").string()}}, {"merge", false}},
       pick / "big.jar", {{"plugins/big.jar", 1u << 20}}},
      {"a folder", "add_server_folders",
       {{"id", id}, {"path", ""}, {"sources", {(pick / "pack").string()}}, {"merge", false}},
       pick / "pack" / "sub" / "b-world.dat",
       {{"pack/a.txt", 1}, {"pack/sub/b-world.dat", 1u << 20}, {"pack/z.txt", 1}}},
  };
  test::write_file(pick / "pack" / "a.txt", "a");
  test::write_file(pick / "pack" / "z.txt", "z");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sparse_file(c.big, 600u << 20);
    {
      test::LiveCall app_process;
      auto reply = std::async(std::launch::async, [&] { return app_process.run(window(c.command, c.args), 120s); });
      ASSERT_TRUE(written(4u << 20, theirs));
      app_process.kill();
      EXPECT_TRUE(reply.get().is_null()) << "killed before it could answer";
    }
    // the killed app left its working file, and nothing under a final name
    EXPECT_GT(working_files().size(), theirs.size());
    EXPECT_EQ(records(), 1u);
    Sizes left = files_on_host();
    for (const auto& [name, size] : c.landed) EXPECT_FALSE(left.contains(name)) << name;

    // a fresh start; its first call on the folder
    Json listed = one(window("browse_server_files", {{"id", id}, {"path", ""}}));
    ASSERT_TRUE(listed.contains("ok")) << listed;
    EXPECT_EQ(files_on_host(), before);
    EXPECT_FALSE(fs::exists(srv / "pack")) << "the folders it made go too";
    EXPECT_EQ(records(), 0u);

    fs::resize_file(c.big, 1u << 20);
    Json retried = one(window(c.command, c.args));
    EXPECT_EQ(retried, (Json{{"ok", c.landed.size()}}));
    Sizes expected = before;
    expected.insert(c.landed.begin(), c.landed.end());
    EXPECT_EQ(files_on_host(), expected);
    EXPECT_EQ(records(), 0u);
    for (const auto& [name, size] : c.landed) fs::remove(srv / name);
    fs::remove_all(srv / "pack");
  }
}

}  // namespace
}  // namespace ov
