#pragma once
// The NBT files of the world and player tests, written by an encoder of the
// test tree (nbt_fixtures.py), and a registered local server to read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

// Writes every fixture below `dir` (see nbt_fixtures.py for the names).
inline void write_nbt_fixtures(const std::filesystem::path& dir) {
  auto done = run_program({"python3", OV_SOURCE_DIR "/tests/worlds/nbt_fixtures.py", dir.string()});
  ASSERT_TRUE(done.status.success()) << done.err;
}

}  // namespace ov::test
