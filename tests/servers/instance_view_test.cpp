// The live view of servers and the listing order.
#include <gtest/gtest.h>

#include "power/process_table.hpp"
#include "servers/instance_view.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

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
    table["stopping"].server_id = "stopping";
    table["stopping"].stop_requested_at = std::chrono::system_clock::now();
  });
  EXPECT_EQ(instance_view(app, server("running", 0, 0)).status, "running");
  EXPECT_EQ(instance_view(app, server("stopping", 0, 0)).status, "stopping");
  InstanceView stopped = instance_view(app, server("idle", 0, 0));
  EXPECT_EQ(stopped.status, "stopped");
  EXPECT_FALSE(stopped.crashReason);
  EXPECT_FALSE(stopped.checking);
  app.processes().with([](auto& table) { table.clear(); });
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
    list = {server("c", 1, 5), server("a", 0, 9), server("b", 1, 5), server("d", 0, 3)};
    return {};
  }));
  auto views = list_instances(app);
  ASSERT_TRUE(views) << views.error();
  std::vector<std::string> ids;
  for (const InstanceView& v : *views) ids.push_back(v.instance.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "a", "c", "b"}));
  EXPECT_EQ(test::stored_instances()[0].id, "c");
}

TEST_F(InstanceViews, UnlinkRemovesAndRecordsOnlyWhatMatches) {
  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    list = {server("a", 0, 0), server("b", 0, 0)};
    list[1].remoteHost = "host-1";
    return {};
  }));
  auto none = unlink_instances(app, [](const ServerInstance& s) { return s.remoteHost == "host-2"; });
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto removed = unlink_instances(app, [](const ServerInstance& s) { return s.remoteHost == "host-1"; });
  EXPECT_EQ(*removed, std::vector<std::string>{"b"});
  EXPECT_EQ(test::stored_instances().size(), 1u);
  EXPECT_EQ(test::last_audit(app, "b")->action, "목록에서 제거 (연결 삭제)");
}

}  // namespace
}  // namespace ov
