// The program's command line, run for real.
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

// Starts the built program as a child process and checks the exit code and both output streams of
// its bindings export, for a missing path, a good path and a path that cannot be written.
const std::string kProgram = OV_BINARY_DIR "/ostrivelkane";

TEST(CommandLine, ExportBindingsWithoutAPathFails) {
  auto run = test::run_program({kProgram, "--export-bindings"});
  EXPECT_EQ(run.status.code, 1);
  EXPECT_EQ(run.err, "--export-bindings 뒤에 경로가 있어야 해요\n");
  EXPECT_EQ(run.out, "");
}

TEST(CommandLine, ExportBindingsWritesTheFileQuietly) {
  test::TempDir dir;
  auto path = dir.path() / "bindings.ts";
  // The empty DISPLAY leaves the child no X display to open, so the export has to finish without a
  // window.
  auto run = test::run_program({kProgram, "--export-bindings", path.string()}, std::chrono::seconds(30),
                               {{"DISPLAY", ""}});
  EXPECT_EQ(run.status.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::string text = test::read_file(path);
  EXPECT_TRUE(text.starts_with("// 만들어지는 파일입니다 — 손으로 고치지 마세요.")) << text.substr(0, 200);
  EXPECT_NE(text.find("import { call } from \"./bridge\";"), std::string::npos);
  EXPECT_NE(text.find("appVersion(): Promise<string>"), std::string::npos);
}

TEST(CommandLine, ExportToAnUnwritablePlaceFails) {
  auto run = test::run_program({kProgram, "--export-bindings", "/nonexistent-folder/b.ts"});
  EXPECT_EQ(run.status.code, 1);
  // The wording is left open here; it is enough that the failure gives some reason.
  EXPECT_FALSE(run.err.empty());
}

}  // namespace
}  // namespace ov
