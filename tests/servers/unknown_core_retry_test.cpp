// The first listing of a process retries servers registered with an unknown
// core; later listings do not. One test per file: the retry runs once per
// process.
#include <gtest/gtest.h>

#include "servers/instance_view.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class UnknownCoreRetry : public test::TempHomeTest {};

TEST_F(UnknownCoreRetry, FirstListingRecognisesAJarThatArrivedLater) {
  App app;
  fs::path folder = home() / "srv";
  fs::create_directories(folder);
  ServerInstance s;
  s.id = "a";
  s.path = folder.string();
  s.core = "직접 등록";
  s.version = "확인 필요";
  ASSERT_TRUE(test::add_instances({s}));
  test::write_server_jar(folder / "server.jar", "net.minecraft.bundler.Main", "1.21.1");
  auto views = list_instances(app);
  ASSERT_TRUE(views) << views.error();
  EXPECT_EQ(views->front().instance.core, "Vanilla");
  EXPECT_EQ(test::stored_instances().front().version, "1.21.1");

  ASSERT_TRUE(change_instances([](std::vector<ServerInstance>& list) -> Result<> {
    list[0].core = "직접 등록";
    return {};
  }));
  EXPECT_EQ(list_instances(app)->front().instance.core, "직접 등록");
}

}  // namespace
}  // namespace ov
