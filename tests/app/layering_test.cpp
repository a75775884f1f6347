// The core sits under every topic area: it may use the JSON layer, the
// records, the platform layer and the command table, never a topic area or
// the application's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace ov {
namespace {

TEST(Layering, CoreIncludesNoTopicAreaAndNoAppHeader) {
  const std::set<std::string> allowed = {"core", "json", "records", "platform", "commands"};
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/)re");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "src" / "core")) {
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (std::regex_search(line, m, include)) {
        EXPECT_TRUE(allowed.contains(m[1].str())) << entry.path().filename() << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace ov
