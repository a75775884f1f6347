#pragma once
// Asking a Java program which major version it is.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ov {

// The quoted version of `java -version` output: 21.0.5 gives 21, 1.8.0_421
// gives 8; nothing without a quoted number.
std::optional<uint32_t> parse_java_major(std::string_view text);

// A program that has not answered by then is ended: a chosen file that hangs
// must not hold a command (or a start) forever.
inline constexpr std::chrono::milliseconds kJavaProbeLimit = std::chrono::seconds(10);

// Runs the program with "-version" (a bare name is looked up on PATH) and
// reads the major from its standard error, or its standard output when that
// is empty. Nothing when it cannot run, prints no version or overruns `limit`.
std::optional<uint32_t> probe_java_version(const std::filesystem::path& program,
                                           std::chrono::milliseconds limit = kJavaProbeLimit);

}  // namespace ov
