#pragma once
// The tiny real server jar (tests/tools/java/TinyServer.java), compiled and
// packed with the machine's JDK for tests that need a real Java launch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

inline std::optional<std::filesystem::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string all = path;
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Compiles into `work` and writes the jar at `jar`. The error says why a test
// should skip (no JDK) or what the JDK printed.
inline std::expected<void, std::string> build_tiny_server_jar(const std::filesystem::path& work,
                                                               const std::filesystem::path& jar) {
  using namespace std::chrono_literals;
  auto javac = on_path("javac"), packer = on_path("jar"), java = on_path("java");
  if (!javac || !packer || !java) return std::unexpected("no JDK (javac, jar, java) on PATH");
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(jar.parent_path());
  std::filesystem::path source = std::filesystem::path(OV_SOURCE_DIR) / "tests" / "tools" / "java" / "TinyServer.java";
  auto compiled = run_program({javac->string(), "-d", (work / "classes").string(), source.string()}, 60s);
  if (!compiled.status.success()) return std::unexpected("javac: " + compiled.err);
  write_file(work / "manifest.txt", "Main-Class: TinyServer\n");
  auto packed = run_program({packer->string(), "cfm", jar.string(), (work / "manifest.txt").string(), "-C",
                             (work / "classes").string(), "."},
                            60s);
  if (!packed.status.success()) return std::unexpected("jar: " + packed.err);
  return {};
}

}  // namespace ov::test
