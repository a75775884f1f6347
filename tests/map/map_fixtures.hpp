/*
 * Test regions come from a Python script fed with a JSON description, and PNG data URLs are turned
 * back into pixels so that tests can compare colours. MapServerTest extends ServerFolderTest with
 * the map folder below the server folder and registers that server as m1. Derived tests write
 * files under map_dir and then ask the commands about m1.
 */
#pragma once
// A local plugin server with the add-on's map folder, and the region
// summaries and colour maps that the test tree's writer (mnm_writer.py)
// makes for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base64.hpp"
#include "map/picture_codec.hpp"
#include "servers/server_fixtures.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

// ASSERT_TRUE leaves only this function when the script fails, so the calling test runs on with
// the failure recorded.
inline void run_mnm_writer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"python3", OV_SOURCE_DIR "/tests/map/mnm_writer.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto done = run_program(argv);
  ASSERT_TRUE(done.status.success()) << done.err;
}

// A region summary from a description (see mnm_writer.py).
inline void write_region(const std::filesystem::path& file, const nlohmann::json& spec) {
  std::filesystem::create_directories(file.parent_path());
  auto spec_file = file.parent_path() / (file.filename().string() + ".spec.json");
  write_file(spec_file, spec.dump());
  run_mnm_writer({"region", spec_file.string(), file.string()});
  std::filesystem::remove(spec_file);
}

// The picture of a "data:image/png;base64," text.
inline map::Picture tile_picture(std::string_view text) {
  std::string_view prefix = "data:image/png;base64,";
  EXPECT_TRUE(text.starts_with(prefix)) << text.substr(0, 40);
  // The check above does not stop the helper, and substr throws when its start lies past the end;
  // min keeps the start in range for a short text.
  auto bytes = base64_decode(text.substr(std::min(prefix.size(), text.size())));
  EXPECT_TRUE(bytes);
  auto picture = map::decode_picture(bytes.value_or(""));
  EXPECT_TRUE(picture) << picture.error();
  return picture.value_or(map::Picture{});
}

inline std::array<int, 4> pixel(const map::Picture& p, uint32_t x, uint32_t y) {
  // Rows follow each other without padding, four bytes a pixel: in a picture 128 wide, (5, 2)
  // starts at (2 * 128 + 5) * 4 = 1044. x and y must lie inside the picture.
  const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
  return {px[0], px[1], px[2], px[3]};
}

class MapServerTest : public ServerFolderTest {
 protected:
  std::filesystem::path map_dir;
  void SetUp() override {
    ServerFolderTest::SetUp();
    std::filesystem::create_directories(folder / "plugins");
    map_dir = folder / "plugins/Ostrivelkane/map";
    std::filesystem::create_directories(map_dir / "overworld");
    ServerInstance s;
    s.id = "m1";
    s.name = "m1";
    s.path = folder.string();
    s.core = "Paper";
    ASSERT_TRUE(add_instances({s}));
  }
};

}  // namespace ov::test
