#pragma once
// The app's own Java runtimes, one "temurin-<major>" folder each in the
// runtimes folder: downloading one from Adoptium (checked against the digest
// Adoptium states), reusing one downloaded before, and removing one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "java/java_runtimes.hpp"

namespace ov {

class App;
class EventHub;

// <app data>/runtimes, created when missing.
Result<std::filesystem::path> runtimes_dir();
// <app data>/runtimes/temurin-<major>, created when missing.
Result<std::filesystem::path> runtime_dir_for_major(uint32_t major);

// <folder>/bin/java, else <child>/bin/java of the first child that has one.
std::optional<std::filesystem::path> find_java_exe(const std::filesystem::path& folder);

// What Adoptium calls this machine ("x64", "aarch64", ...).
std::string adoptium_architecture();

// The runtime of this major: the one downloaded before, or a fresh
// download with "java-download" events ("failed" on an error). Downloads of
// one major never overlap: a second caller waits and reuses the first's.
Result<JavaRuntime> download_java_runtime(EventHub& events, uint32_t major);

// Deletes the managed runtime folder that holds `path`; its major (0 when
// the folder's name carries none).
Result<uint32_t> remove_runtime(std::string_view path);

// Commands.
Result<JavaRuntime> download_java(App& app, uint32_t major);
Result<std::string> remove_java_runtime(std::string path);

}  // namespace ov
