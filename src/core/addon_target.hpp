#pragma once
// Where a server core keeps its add-ons and under which loader name the
// catalog knows them; and whether a text is a plain dotted version.
#include <string_view>

#include "core/result.hpp"

namespace ov {

struct AddonTarget {
  std::string_view folder;  // "plugins" or "mods"
  std::string_view loader;  // the catalog's loader name

  bool operator==(const AddonTarget&) const = default;
};

inline constexpr std::string_view kNoAddonManagement =
    "이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.";

// The core name is matched exactly, case included.
Result<AddonTarget> addon_target_for_core(std::string_view core);

// Digits and dots only, starting with a digit and holding a dot, after
// trimming: "1.21.4" and "1." are versions; "1", "v1.2", "1.2-pre" are not.
bool looks_like_version(std::string_view text);

}  // namespace ov
