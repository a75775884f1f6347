#pragma once
// The NBT files of the world and player tests, written by an encoder of the
// test tree (nbt_fixtures.py), and a registered local server to read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "servers/server_fixtures.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

// Writes every fixture below `dir` (see nbt_fixtures.py for the names).
inline void write_nbt_fixtures(const std::filesystem::path& dir) {
  auto done = run_program({"python3", OV_SOURCE_DIR "/tests/worlds/nbt_fixtures.py", dir.string()});
  ASSERT_TRUE(done.status.success()) << done.err;
}

// A local server at `folder`, in the stored server list.
inline void register_world_server(const std::string& id, const std::filesystem::path& folder) {
  ServerInstance s;
  s.id = id;
  s.name = id;
  s.path = folder.string();
  s.core = "Paper";
  ASSERT_TRUE(add_instances({s}));
}

}  // namespace ov::test
