// Reading a host's session and process listing.
#include <gtest/gtest.h>

#include "ssh/state.hpp"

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

}  // namespace
}  // namespace ov
