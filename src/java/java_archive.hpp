#pragma once
// Unpacks a downloaded JDK (tar.gz) into a fresh folder. Nothing is written
// outside it: names that climb out are skipped, every write goes through a
// component-by-component walk that follows no link, and a link is made only
// when its target stays inside through real folders.
#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace ov {

inline constexpr uint64_t kJavaArchiveMaxEntries = 50'000;
inline constexpr uint64_t kJavaArchiveMaxBytes = 1'572'864'000;  // 1,500 MiB unpacked

// `into` must exist. Stops at the first failure; the caller discards the
// folder then.
Result<> extract_java_archive(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace ov
