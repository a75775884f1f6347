// The bindings committed in the front end are the ones the program writes.
#include <gtest/gtest.h>

#include "bindings/export.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

TEST(Bindings, TheCommittedFileIsCurrent) {
  std::string committed = test::read_file(OV_SOURCE_DIR "/frontend/src/bindings.ts");
  EXPECT_TRUE(committed == bindings_text())
      << "frontend/src/bindings.ts is out of date: run ./x bindings and commit the result";
}

TEST(Bindings, AreTheSameOnEveryRun) { EXPECT_EQ(bindings_text(), bindings_text()); }

}  // namespace
}  // namespace ov
