/*
 * Runs two tables of inputs through addon_target_for_core and looks_like_version and compares each
 * answer with the one written beside it.
 */
#include "core/addon_target.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Core names match only in their exact letter case: "Paper" gives the plugins folder and the paper
// loader, while "paper" and the empty text get the same refusal as an unmanaged core such as
// Vanilla.
TEST(AddonTarget, EachManagedCoreHasItsFolderAndLoader) {
  struct Case {
    std::string core;
    Result<AddonTarget> target;
  } cases[] = {
      {"Paper", AddonTarget{"plugins", "paper"}},
      {"Folia", AddonTarget{"plugins", "paper"}},
      {"Purpur", AddonTarget{"plugins", "paper"}},
      {"Velocity", AddonTarget{"plugins", "velocity"}},
      {"BungeeCord", AddonTarget{"plugins", "bungeecord"}},
      {"Forge", AddonTarget{"mods", "forge"}},
      {"NeoForge", AddonTarget{"mods", "neoforge"}},
      {"Fabric", AddonTarget{"mods", "fabric"}},
      {"paper", fail("이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.")},
      {"Vanilla", fail("이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.")},
      {"Pumpkin", fail("이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.")},
      {"", fail("이 서버 코어는 모드·플러그인 자동 관리를 지원하지 않아요.")},
  };
  for (const auto& c : cases) EXPECT_EQ(addon_target_for_core(c.core), c.target) << c.core;
}

// Blanks around the text are ignored and at least one dot is needed, so " 1.21.4 " passes and "1"
// doesn't. Empty parts are let through, as in "1..2", but full-width digits aren't.
TEST(LooksLikeVersion, OnlyDigitsAndDotsStartingWithADigit) {
  struct Case {
    std::string text;
    bool version;
  } cases[] = {
      {" 1.21.4 ", true}, {"1..2", true}, {"1.", true}, {"26.1", true},
      {"1", false}, {"", false}, {"  ", false}, {".1", false}, {"v1.2", false},
      {"1.21-pre1", false}, {"1.2 3", false}, {"１.２", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_version(c.text), c.version) << c.text;
}

}  // namespace
}  // namespace ov
