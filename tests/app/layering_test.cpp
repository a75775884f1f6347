// The ground sits under every topic area: the core may use the JSON layer,
// the records and the platform layer, never the command table, a topic area
// or the application's state; the state, just above it, uses only the ground.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace ov {
namespace {

struct Layer {
  std::string folder;
  std::set<std::string> allowed;
  size_t more_than;  // files, so that a moved folder is noticed
};

TEST(Layering, GroundFoldersIncludeNoTopicAreaAndNoAppHeader) {
  const Layer layers[] = {
      {"core", {"core", "json", "records", "platform"}, 10},
      {"state", {"state", "core", "json", "records", "platform"}, 1},
  };
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/)re");
  for (const auto& layer : layers) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "src" / layer.folder)) {
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (std::regex_search(line, m, include)) {
          EXPECT_TRUE(layer.allowed.contains(m[1].str()))
              << layer.folder << "/" << entry.path().filename().string() << ":" << number << ": " << line;
        }
      }
    }
    EXPECT_GT(files, layer.more_than) << layer.folder;
  }
}

}  // namespace
}  // namespace ov
