/*
 * Checks that a missing notice file gives an error asking for a reinstall, and that the built file
 * names two of the libraries used.
 */
#include <gtest/gtest.h>

#include "servers/app_commands.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

TEST(Notices, AMissingFileAsksForAReinstall) {
  test::TempDir dir;
  EXPECT_EQ(open_notices_in(dir.path()).error(), "앱에 담긴 고지 파일이 없어요. 앱을 다시 설치해 보세요.");
}

TEST(Notices, TheBuildPutsTheFileBesideTheProgram) {
  std::string text = test::read_file(OV_BINARY_DIR "/resources/오픈소스-고지.txt");
  EXPECT_NE(text.find("webkit2gtk"), std::string::npos);
  EXPECT_NE(text.find("nlohmann"), std::string::npos);
}

}  // namespace
}  // namespace ov
