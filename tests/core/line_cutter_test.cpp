// Lines of a stream fed in pieces, each cut at a fixed length.
#include "core/line_cutter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

// The lines of `pieces` fed one after the other, cut at `most` bytes.
std::vector<std::string> lines_of(const std::vector<std::string>& pieces, size_t most) {
  std::vector<std::string> lines;
  LineCutter cutter(most);
  // Copies each view into a string, so the result does not depend on how long the cutter's text
  // lives. Returning true asks for more lines.
  auto keep = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  for (const std::string& piece : pieces) cutter.feed(piece, keep);
  // Hands over a last line that had no line feed, such as "c" in the first case.
  cutter.finish(keep);
  return lines;
}

TEST(LineCutter, SplitsAndCutsLinesWhateverThePieces) {
  struct Case {
    std::string what;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {"short lines, a CR before the LF dropped", {"a\r\nbb\n\nc"}, {"a", "bb", "", "c"}},
      {"no empty line after a final line feed", {"a\n"}, {"a"}},
      {"nothing", {""}, {}},
      {"a line split between pieces", {"abc", "de\r", "\nf"}, {"abcde", "f"}},
      {"a long line cut, the rest left out", {"0123456789abc\nnext\n"}, {"01234567", "next"}},
      {"a long line cut across pieces", {"0123", "456789", "abc", "\nnext"}, {"01234567", "next"}},
      {"the CR of a cut line goes with the rest", {"01234567\r\n"}, {"01234567"}},
      {"a character at the cut goes whole", {"012345\xea\xb0\x80z\n"}, {"012345"}},
      {"a character that fits stays", {"01234\xea\xb0\x80z\n"}, {"01234\xea\xb0\x80"}},
      {"a cut line without a final line feed", {"0123456789"}, {"01234567"}},
  };
  // The limit of 8 counts bytes, not characters. The three-byte character after "012345" would end
  // at byte 9, so it is left out whole; after "01234" it ends at byte 8 and stays, and only the z
  // is lost.
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.pieces, 8), c.lines) << c.what;
}

TEST(LineCutter, StopsWhenTheReaderHasEnough) {
  std::vector<std::string> lines;
  LineCutter cutter(8);
  // Returns false on the second line, which must stop the feed before "c" and make feed itself
  // return false.
  auto two = [&](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < 2;
  };
  EXPECT_FALSE(cutter.feed("a\nb\nc\n", two));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

TEST(LineCutter, AWholeTextIsCutLikeAStream) {
  // The one-call form uses kLineKeptBytes as its limit, and the line after the cut one still
  // arrives whole.
  EXPECT_EQ(cut_lines(std::string(100000, 'x') + "\ny"), (std::vector<std::string>{std::string(kLineKeptBytes, 'x'), "y"}));
}

}  // namespace
}  // namespace ov
