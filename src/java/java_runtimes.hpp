#pragma once
// The Java runtimes found on this computer, and which Java major a server
// needs. The required-major rule lives here alone: the screens ask, they never
// apply a rule of their own.
#include <cstdint>
#include <optional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/record.hpp"

namespace ov {

inline constexpr std::string_view kManagedJavaSource = "Drovank이 다운로드한 것";

struct JavaRuntime {
  std::string path;  // a full path, or the bare "java" found on PATH
  uint32_t major = 0;  // 0: a host's Java whose version could not be read
  std::string source;
  bool managed = false;  // only runtimes in the app's own runtimes folder

  bool operator==(const JavaRuntime&) const = default;
};

// Where the search looks, so that tests can point it elsewhere.
struct JavaSearchPlaces {
  std::optional<std::filesystem::path> java_home;     // $JAVA_HOME
  std::vector<std::filesystem::path> system_folders;  // /usr/lib/jvm
  std::optional<std::filesystem::path> app_runtimes;  // <app data>/runtimes
  bool path_java = true;                              // "java" on PATH
};

// The places of this machine.
JavaSearchPlaces default_java_search_places();

// Every runtime found, newest major first, then by path text.
std::vector<JavaRuntime> find_java_runtimes(const JavaSearchPlaces& places);
std::vector<JavaRuntime> find_java_runtimes();

// Appends every <folder>/bin/java, descending `depth` folder levels.
void collect_java_exes(const std::filesystem::path& folder, unsigned depth,
                       std::vector<std::filesystem::path>& found);

// The Java major a server of this core and Minecraft version needs.
uint32_t required_java_major(std::string_view core, std::string_view version);

// Commands.
std::vector<JavaRuntime> list_java_runtimes();
Result<uint32_t> required_java(const std::string& id);

}  // namespace ov

OV_RECORD(ov::JavaRuntime);
