#include "core/shell_words.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWords, SplitsByTheShellsWordRulesWithoutExpansion) {
  struct Case {
    std::string text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"a  b\tc\nd", {"a", "b", "c", "d"}},
      {"a\rb", {"a\rb"}},                                   // CR belongs to the word
      {"a # rest of line\nb", {"a", "b"}},
      {"# only a comment", {}},
      {"a#b", {"a#b"}},                                     // inside a word: ordinary
      {"''#x", {"#x"}},
      {R"(C:\mc\x)", {"C:mcx"}},                            // a backslash takes the next character
      {R"('C:\mc\x')", {R"(C:\mc\x)"}},
      {"a\\\nb", {"ab"}},                                   // continuation inside a word
      {"a \\\nb", {"a", "b"}},                              // continuation between words
      {"a\\", {"a\\"}},                                     // a trailing backslash stays
      {R"(a\ b)", {"a b"}},
      {R"(-Dname="a b" -Dx='c d')", {"-Dname=a b", "-Dx=c d"}},
      {R"("\"\$\`\\\n\q")", {"\"$`\\\\n\\q"}},
      {"\"a\\\nb\"", {"ab"}},
      {R"('a\"b')", {R"(a\"b)"}},
      {R"($HOME ~ * `id` $(id))", {"$HOME", "~", "*", "`id`", "$(id)"}},
      {"\"\" ''", {"", ""}},
      {"마인 크래프트", {"마인", "크래프트"}},
  };
  for (const auto& c : cases) {
    auto words = split_shell_words(c.text);
    ASSERT_TRUE(words) << c.text;
    EXPECT_EQ(*words, c.words) << c.text;
  }
}

TEST(ShellWords, UnclosedQuotesAreErrors) {
  for (std::string text : {"'a", "\"a", "a 'b c", "\"a\\\"", "\"a\\"})
    EXPECT_FALSE(split_shell_words(text)) << text;
}

}  // namespace
}  // namespace ov
