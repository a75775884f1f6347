// The call tool's standard output carries JSON lines only, also when the
// application prints its start lines (the web server left on).
#include <gtest/gtest.h>

#include "e2e/call_driver.hpp"
#include "tools/fake_server_process.hpp"

namespace ov {
namespace {

class CallTool : public test::TempHomeTest {};

TEST_F(CallTool, StartLinesGoToStandardErrorWithTheWebPanelOn) {
  test::write_file(app_dir() / "settings.json",
                   R"({"webPanel": true, "webPanelPort": )" + std::to_string(test::closed_port()) + "}");
  auto run = test::call(home() / "calls", {test::window("app_version")});
  ASSERT_EQ(run.lines.size(), 1u) << "every line of standard output is JSON, and only the reply is there";
  EXPECT_EQ(run.lines[0], (test::Json{{"ok", OV_VERSION}}));
  EXPECT_NE(run.err.find("[web] http://127.0.0.1:"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ov
