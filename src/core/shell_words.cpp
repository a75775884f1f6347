/*
 * Walks the text once with a single cursor: run alternates between skipping to the start of a word
 * and reading that word, and quoted stretches are appended to the word in progress. An unclosed
 * quote gives up the whole split, so no partial list comes out.
 */
#include "core/shell_words.hpp"

namespace ov {
namespace {

bool separates(char c) { return c == ' ' || c == '\t' || c == '\n'; }

class Splitter {
 public:
  explicit Splitter(std::string_view text) : s_(text) {}

  std::optional<std::vector<std::string>> run() {
    std::vector<std::string> words;
    while (skip_between_words()) {
      std::string word;
      if (!read_word(word)) return std::nullopt;
      words.push_back(std::move(word));
    }
    return words;
  }

 private:
  // Skips separators, comments and line continuations; false at the end.
  bool skip_between_words() {
    // "#" is looked for only here, between words: it starts a comment in "a #b" but is plain text
    // in "a#b".
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (separates(c)) {
        ++i_;
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
        i_ += 2;  // a continuation starts no word
      } else {
        return true;
      }
    }
    return false;
  }

  // Entered on a character that is not a separator. Adjacent pieces join, so a"b c"'d' is the one
  // word "ab cd", and a lone '' gives an empty word, which run keeps.
  bool read_word(std::string& word) {
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (separates(c)) return true;
      if (c == '\'') {
        // Nothing is escaped inside single quotes, so the next one closes.
        size_t close = s_.find('\'', i_);
        if (close == std::string_view::npos) return false;
        word.append(s_.substr(i_, close - i_));
        i_ = close + 1;
      } else if (c == '"') {
        if (!read_double_quoted(word)) return false;
      } else if (c == '\\') {
        if (i_ == s_.size()) {
          word += '\\';  // a backslash at the very end stays
        } else {
          char next = s_[i_++];
          // A backslash before a newline vanishes with it, and the word goes on with the next
          // line.
          if (next != '\n') word += next;
        }
      } else {
        word += c;
      }
    }
    return true;
  }

  bool read_double_quoted(std::string& word) {
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        word += c;
        continue;
      }
      if (i_ == s_.size()) return false;
      char next = s_[i_++];
      switch (next) {
        case '"': case '$': case '`': case '\\': word += next; break;
        case '\n': break;
        // Before other characters the backslash itself stays: "\n" keeps both characters, while
        // "\$" becomes "$".
        default: word += '\\'; word += next;
      }
    }
    return false;
  }

  // A view, not a copy: the text must outlive the splitter.
  std::string_view s_;
  // The next unread character; never past the end of the text.
  size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> split_shell_words(std::string_view text) {
  return Splitter(text).run();
}

}  // namespace ov
