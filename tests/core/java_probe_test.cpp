/*
 * Checks how a Java major version is read, first from plain text and then from programs that are
 * really run. The fixture writes small shell scripts into a temporary folder, so the probe starts
 * real processes without needing Java. The scripts cover both output streams, an overlong output
 * and programs that outlast the time limit.
 */
#include "core/java_probe.hpp"

#include <sys/stat.h>

#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

TEST(JavaMajor, ReadsTheQuotedVersion) {
  // A leading "1." is skipped, so 1.8.0_421 gives 8, while a bare 1 or 1.x gives nothing.
  // 4294967296 is one past the largest uint32_t and gives nothing instead of wrapping to 0.
  struct Case {
    std::string text;
    std::optional<uint32_t> major;
  } cases[] = {
      {"openjdk version \"21.0.5\" 2024-10-15\nOpenJDK Runtime Environment", 21},
      {"java version \"1.8.0_421\"", 8},
      {"openjdk version \"17\" 2021-09-14", 17},
      {"openjdk version \"25\"", 25},
      {"openjdk version \"+21.0\"", 21},
      {"openjdk version \"17.0.1", 17},  // no closing quote: to the end
      {"openjdk version \"21-ea\"", std::nullopt},
      {"openjdk version \"1\"", std::nullopt},
      {"openjdk version \"1.x\"", std::nullopt},
      {"openjdk version \"4294967296\"", std::nullopt},
      {"openjdk version \"\"", std::nullopt},
      {"openjdk version 21.0.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_java_major(c.text), c.major) << c.text;
}

class JavaProbe : public ::testing::Test {
 protected:
  fs::path script(const std::string& name, const std::string& body) {
    fs::path file = dir_.path() / name;
    test::write_file(file, "#!/bin/sh\n" + body);
    ::chmod(file.c_str(), 0755);
    return file;
  }
  test::TempDir dir_;
};

TEST_F(JavaProbe, PrefersStandardErrorAndFallsBackToStandardOutput) {
  // Standard output counts only when standard error is empty: in the third case the notice on
  // standard error hides the 17.
  struct Case {
    std::string body;
    std::optional<uint32_t> major;
  } cases[] = {
      {"[ \"$1\" = -version ] && echo 'openjdk version \"21.0.5\"' >&2\n", 21},
      {"echo 'openjdk version \"17.0.2\"'\n", 17},
      {"echo 'openjdk version \"17.0.2\"'; echo 'Picked up JAVA_TOOL_OPTIONS' >&2\n", std::nullopt},
      {"head -c 200000 /dev/zero | tr '\\0' x >&2; echo '\"11\"' >&2\n", std::nullopt},  // a flood is cut
  };
  int n = 0;
  for (const auto& c : cases)
    EXPECT_EQ(probe_java_version(script("java" + std::to_string(n++), c.body)), c.major) << c.body;
}

TEST_F(JavaProbe, NothingForProgramsThatDoNotRunOrDoNotEnd) {
  EXPECT_EQ(probe_java_version(dir_.path() / "absent"), std::nullopt);
  auto started = std::chrono::steady_clock::now();
  // prints its version, then keeps running with the pipes open
  auto stuck = script("stuck", "echo 'openjdk version \"21\"' >&2\nsleep 60\n");
  EXPECT_EQ(probe_java_version(stuck, std::chrono::milliseconds(300)), std::nullopt);
  // closes its pipes, then keeps running
  auto quiet = script("quiet", "exec >/dev/null 2>&1\nsleep 60\n");
  EXPECT_EQ(probe_java_version(quiet, std::chrono::milliseconds(300)), std::nullopt);
  // Both 300 ms limits must end the wait long before either 60 s sleep would.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ov
