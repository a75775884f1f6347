/*
 * Pins the edge cases of the text helpers: case folding for ASCII letters alone, UTF-8 validation,
 * counting and cutting by character, and parsing of whole numbers. The validation tests slide one
 * fault or one multi-byte character through plain text, so a check that works in blocks is tried
 * at many offsets. Counting and cutting share one rule for broken text: a stray byte counts as one
 * character.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "base/text.hpp"

namespace ov {
namespace {

TEST(TextHelpers, EqualIgnoringAsciiCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-Type", "content-type"));
  EXPECT_TRUE(equal_ignoring_ascii_case("ABCDEF0123", "abcdef0123"));
  EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equal_ignoring_ascii_case("cookie", "cookies"));
  EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));  // '[' is 'Z' + 1, never folded
  // The differing bytes 89 and A9 are 0x20 apart, just like an ASCII letter's two cases, so
  // flipping that bit without first checking for a letter would wrongly match them.
  EXPECT_FALSE(equal_ignoring_ascii_case("\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"));  // Été / été
}

// The four faults are a byte that UTF-8 never uses, a lead byte without its continuation, an
// encoded surrogate and an overlong form.
TEST(TextHelpers, ABrokenByteIsFoundWhereverItStandsInALongText) {
  // long plain runs are checked in steps of eight bytes: a fault in any place of a step counts
  for (std::string_view bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xe0\x80\x80"}) {
    for (size_t at = 0; at < 20; ++at) {
      std::string text = std::string(at, 'a') + std::string(bad) + std::string(19 - at, 'b');
      EXPECT_FALSE(is_valid_utf8(text)) << at;
    }
  }
  for (size_t at = 0; at < 20; ++at) EXPECT_TRUE(is_valid_utf8(std::string(at, 'a') + "서버" + std::string(19 - at, 'b'))) << at;
  EXPECT_TRUE(is_valid_utf8(std::string(64, 'x')));
}

TEST(TextHelpers, Utf8LengthCountsCharactersAndStrayBytes) {
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("abc"), 3u);
  EXPECT_EQ(utf8_length("서버 하나"), 5u);
  // The literal is split because b is a hex digit too: written together, \xffb would be read as
  // one escape too large for a char.
  EXPECT_EQ(utf8_length("a\xff" "b"), 3u);
}

TEST(TextHelpers, CutToCharactersNeverSplitsACharacter) {
  EXPECT_EQ(cut_to_characters("서버 하나", 2), "서버");
  EXPECT_EQ(cut_to_characters("abc", 0), "");
  EXPECT_EQ(cut_to_characters("abc", 10), "abc");
  EXPECT_EQ(cut_to_characters("a\xff" "bc", 2), "a\xff");
}

TEST(TextHelpers, Utf8CheckFindsABadByteAnywhereInALongText) {
  std::string ascii(100, 'a');
  EXPECT_TRUE(is_valid_utf8(ascii));
  for (size_t at : {0u, 31u, 32u, 63u, 70u, 99u}) {
    std::string bad = ascii;
    bad[at] = '\xff';
    EXPECT_FALSE(is_valid_utf8(bad)) << at;
    std::string good = ascii;
    good.replace(at, 1, "\xed\x95\x9c");  // 한, across a 32-byte boundary at 31 and 63
    EXPECT_TRUE(is_valid_utf8(good)) << at;
    // Keeps the lead byte and one of its two continuations: at 31 the cut leaves 33 bytes, 31 of
    // them plain.
    EXPECT_FALSE(is_valid_utf8(good.substr(0, at + 2))) << "cut inside the character at " << at;
  }
}

TEST(TextHelpers, WholeNumbersAreDigitsWithOnePlusAtMostWithinTheirType) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> small;
    std::optional<std::uint64_t> large;
  } cases[] = {
      {"42", 42, 42},
      {"+7", 7, 7},
      {"007", 7, 7},
      {"4294967296", std::nullopt, 4294967296ull},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"++7", std::nullopt, std::nullopt},
      {"+-7", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Without a type argument the limit is that of 32 bits: 4294967296 is 2^32, one past the
    // largest value, and parses only as the 64-bit type below.
    EXPECT_EQ(parse_whole_number(c.text), c.small) << c.text;
    EXPECT_EQ(parse_whole_number<std::uint64_t>(c.text), c.large) << c.text;
  }
}

}  // namespace
}  // namespace ov
