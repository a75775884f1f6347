// The live view of servers and the listing order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "power/process_table.hpp"
#include "servers/instance_view.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Checks what a listing shows about a server: its status, port, place in the order and removal
// from the list. The first three tests hand unsaved records from server() straight to
// instance_view, so the result rests on the record, the process table in app and the files on
// disk. The ordering and unlink tests store their records with change_instances first, because
// those calls work on the saved list.
class InstanceViews : public test::TempHomeTest {
 protected:
  App app;
  static ServerInstance server(const std::string& id, uint32_t sort, uint64_t created) {
    ServerInstance s;
    s.id = id;
    s.path = "/srv/" + id;
    s.sortOrder = sort;
    s.createdAt = created;
    return s;
  }
};

TEST_F(InstanceViews, LocalStatusComesFromTheProcessTable) {
  app.processes().with([](auto& table) {
    table["running"].server_id = "running";
    // Both entries count as live processes; the stop time set next is what turns "running" into
    // "stopping". The id "idle" gets no entry at all and so reads as stopped.
    table["stopping"].server_id = "stopping";
    table["stopping"].stop_requested_at = std::chrono::system_clock::now();
  });
  EXPECT_EQ(instance_view(app, server("running", 0, 0)).status, "running");
  EXPECT_EQ(instance_view(app, server("stopping", 0, 0)).status, "stopping");
  InstanceView stopped = instance_view(app, server("idle", 0, 0));
  EXPECT_EQ(stopped.status, "stopped");
  EXPECT_FALSE(stopped.crashReason);
  EXPECT_FALSE(stopped.checking);
  // The entries were filled in by hand with no process behind them, so they are taken out before
  // the fixture is torn down.
  app.processes().with([](auto& table) { table.clear(); });
}

// The card names the port the start test and the ping read: the file's, edited by hand too.
TEST_F(InstanceViews, ALocalServersPortIsItsFilesAsItStandsNow) {
  const fs::path folder = home() / "srv" / "by-hand";
  fs::create_directories(folder);
  ServerInstance local = server("by-hand", 0, 0);
  local.path = folder.string();
  local.core = "Paper";
  local.port = 25565;
  // Captures by reference, so each call sees the current local.port, including the value changed
  // further down.
  auto listed_port = [&] { return instance_view(app, local).instance.port; };
  test::write_file(folder / "server.properties", "motd=hi\nserver-port=25570\n");
  EXPECT_EQ(listed_port(), 25570);
  // changed by hand while listed: followed within about a second
  test::write_file(folder / "server.properties", "server-port = 25571\n");
  uint16_t seen = listed_port();
  // Polls every 50 ms and stops at the first sight of 25571. The ten seconds are only an upper
  // bound for a slow machine, not the expected delay.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); seen != 25571 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = listed_port();
  }
  EXPECT_EQ(seen, 25571);
  // no readable port in the file (a FIFO in its place included): the stored one
  fs::remove(folder / "server.properties");
  // Opening a FIFO for reading normally blocks until a writer comes, so a view that opened it like
  // a regular file would hang here instead of falling back to the stored port.
  ASSERT_EQ(::mkfifo((folder / "server.properties").c_str(), 0600), 0);
  local.port = 25566;  // another stored port is read anew at once
  EXPECT_EQ(listed_port(), 25566);
  // the path of an SSH server is no folder here
  ServerInstance ssh = local;
  // The copy keeps the local path, and remoteHost alone makes it remote. The view must then take
  // the stored 25590 without looking at that path.
  ssh.remoteHost = "host-1";
  ssh.port = 25590;
  EXPECT_EQ(instance_view(app, ssh).instance.port, 25590);
}

TEST_F(InstanceViews, RemoteServersAreCheckingUntilTheirHostWasAsked) {
  ServerInstance ssh = server("ssh", 0, 0);
  ssh.remoteHost = "host-1";
  InstanceView view = instance_view(app, ssh);
  EXPECT_EQ(view.status, "stopped");
  EXPECT_TRUE(view.checking);
  EXPECT_FALSE(view.uptimeSeconds);
}

TEST_F(InstanceViews, ListingOrdersBySortOrderThenCreationThenFileOrder) {
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    // Sort order 0 holds a (created 9) and d (created 3), giving d, a. In sort order 1, c and b
    // tie on creation 5, so they stay as stored, c before b, and not by id.
    list = {server("c", 1, 5), server("a", 0, 9), server("b", 1, 5), server("d", 0, 3)};
    return {};
  }));
  auto views = list_instances(app);
  ASSERT_TRUE(views) << views.error();
  std::vector<std::string> ids;
  for (const InstanceView& v : *views) ids.push_back(v.instance.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "a", "c", "b"}));
  // Sorting is done on the listed views; the stored list still begins with c.
  EXPECT_EQ(test::stored_instances()[0].id, "c");
}

TEST_F(InstanceViews, UnlinkRemovesAndRecordsOnlyWhatMatches) {
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    list = {server("a", 0, 0), server("b", 0, 0)};
    list[1].remoteHost = "host-1";
    return {};
  }));
  // A condition that matches nothing is a success with an empty list, not an error.
  auto none = unlink_instances(app, [](const ServerInstance& s) { return s.remoteHost == "host-2"; });
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto removed = unlink_instances(app, [](const ServerInstance& s) { return s.remoteHost == "host-1"; });
  EXPECT_EQ(*removed, std::vector<std::string>{"b"});
  EXPECT_EQ(test::stored_instances().size(), 1u);
  // The entry is filed under the removed server's id and can still be read after the record is
  // gone.
  EXPECT_EQ(test::last_audit(app, "b")->action, "목록에서 제거 (연결 삭제)");
}

}  // namespace
}  // namespace ov
