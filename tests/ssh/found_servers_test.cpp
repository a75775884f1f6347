// Reading a host's session and process listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "ssh/state.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

TEST(FoundServers, FoldersMatchProcessesAndProcessesTheirSession) {
  std::string listing =
      "junk before\n"
      "@sessions\n"
      "qd-a-b 100\n"
      "other 200\n"
      "bad x\n"
      "@procs\n"
      "101 /srv/mc/srv one/\n"
      "201 /srv/mc/by hand\n"
      "301 /srv/mc/bare\n"
      "401\n"
      "@tree\n"
      "101 100\n"
      "100 1\n"
      "201 150\n"
      "150 200\n"
      "301 1\n";
  std::vector<std::pair<std::string, std::string>> servers = {
      {"a_b", "/srv/mc/srv one"}, {"c", "/srv/mc/by hand//"}, {"d", "/srv/mc/bare"}, {"e", "/srv/mc/none"}};
  auto found = parse_found_servers(listing, servers);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found["a_b"], (RemoteRun{"qd-a-b", 101, true}));
  EXPECT_EQ(found["c"], (RemoteRun{"other", 201, false}));
  EXPECT_EQ(found["d"], (RemoteRun{"", 301, false}));
  EXPECT_FALSE(found.contains("e"));
}

TEST(FoundServers, TheWalkUpStopsAfterThirtyParents) {
  // pid 1000 has 40 ancestors; the session sits at the 31st
  std::string listing = "@sessions\ndeep 969\nnear 971\n@procs\n1000 /srv/x\n@tree\n";
  for (int pid = 1000; pid > 960; --pid) listing += std::to_string(pid) + " " + std::to_string(pid - 1) + "\n";
  EXPECT_EQ(parse_found_servers(listing, {{"x", "/srv/x"}})["x"].session, "near");
  std::string far = "@sessions\ndeep 969\n@procs\n1000 /srv/x\n@tree\n";
  for (int pid = 1000; pid > 960; --pid) far += std::to_string(pid) + " " + std::to_string(pid - 1) + "\n";
  EXPECT_EQ(parse_found_servers(far, {{"x", "/srv/x"}})["x"].session, "");
}

namespace fs = std::filesystem;

// The listing run by this machine's sh, as a host runs it, with a Java (a
// copy of sleep named java) in `folder` started from `binary`.
struct ListedJava {
  std::string listing;
  pid_t pid = 0;
};

ListedJava list_beside_a_java(const fs::path& tools, const fs::path& binary, const fs::path& folder) {
  fs::create_directories(binary.parent_path());
  fs::create_directories(folder);
  fs::copy_file("/bin/sleep", binary, fs::copy_options::overwrite_existing);
  platform::SpawnRequest request;
  request.argv = {binary.string(), "30"};
  request.cwd = folder;
  request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
  auto java = platform::Child::spawn(request);
  EXPECT_TRUE(java) << java.error();
  if (!java) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto listed = test::run_program({"sh", "-c", std::string(sessions_script())}, std::chrono::seconds(30),
                                  {{"PATH", tools.string() + ":/usr/bin:/bin"}});
  java->kill_tree();
  java->wait();
  return {listed.out, java->pid()};
}

// A line feed in a folder's or a program's name never makes a line of the
// listing of its own: no server is seen running by a name made to read as
// one, and a Java is still seen in its folder, with GNU's tools and BusyBox's.
TEST(FoundServers, NamesHoldingLineFeedsForgeNoServer) {
  test::TempDir scratch;  // a run of its own: another run beside it lists its Javas too
  fs::path root = scratch.path() / "line-feeds";
  fs::path bare = root / "bare";
  fs::create_directories(bare);
  for (bool busybox : {false, true}) {
    SCOPED_TRACE(busybox ? "BusyBox" : "GNU");
    fs::path tools = root / (busybox ? "busybox-bin" : "no-bin");
    fs::create_directories(tools);
    if (busybox) {
      auto applets = test::run_program({"busybox", "--list"});
      std::istringstream names(applets.out);
      for (std::string name; std::getline(names, name);)
        if (!name.empty() && !fs::exists(fs::symlink_status(tools / name))) fs::create_symlink("/bin/busybox", tools / name);
    }
    const std::vector<std::pair<std::string, std::string>> servers = {{"bare", bare.string()}};
    // a folder whose name reads as a listing's line naming another pid in the server's folder
    fs::path forged = root / "x\n1 ";
    for (const auto& part : bare.relative_path()) forged /= part;
    auto first = list_beside_a_java(tools, root / "bin" / "java", forged);
    EXPECT_FALSE(parse_found_servers(first.listing, servers).contains("bare")) << first.listing;
    // a folder whose name is the server's with a line feed after it
    auto second = list_beside_a_java(tools, root / "bin" / "java", bare.string() + "\n");
    EXPECT_FALSE(parse_found_servers(second.listing, servers).contains("bare")) << second.listing;
    // a Java whose path reads as a listing's line of its own: it is still seen, in its real folder
    auto third = list_beside_a_java(tools, root / "bin\nl " / "proc" / "1" / "exe -> " / "x" / "java", bare);
    auto found = parse_found_servers(third.listing, servers);
    ASSERT_TRUE(found.contains("bare")) << third.listing;
    EXPECT_EQ(found["bare"].pid, static_cast<uint32_t>(third.pid));
  }
}

}  // namespace
}  // namespace ov
