#pragma once
// Lines of a byte stream that arrives in pieces (a log, a crash report, a
// day file), each cut at a fixed length: a file of any shape, a gigabyte
// without a line feed among them, is read in bounded memory. The rest of a
// longer line is left out; a cut never ends inside a UTF-8 character.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The most bytes kept of one line.
inline constexpr size_t kLineKeptBytes = 16 * 1024;

class LineCutter {
 public:
  explicit LineCutter(size_t most = kLineKeptBytes) : most_(most) {}

  // Takes the next bytes and hands each line they complete to `line` (a
  // callable taking std::string_view and giving false to stop). Lines end at
  // "\n", a "\r" before it dropped. False when `line` stopped.
  template <class Line>
  bool feed(std::string_view bytes, Line&& line) {
    size_t start = 0, nl;
    while ((nl = bytes.find('\n', start)) != std::string_view::npos) {
      std::string_view piece = bytes.substr(start, nl - start);
      start = nl + 1;
      if (pending_.empty() && !cut_ && piece.size() <= most_) {
        if (!line(without_return(piece))) return false;
        continue;
      }
      keep(piece);
      bool more = line(cut_ ? std::string_view(pending_) : without_return(pending_));
      pending_.clear();
      cut_ = false;
      if (!more) return false;
    }
    keep(bytes.substr(start));
    return true;
  }

  // The last line when it has no "\n" after it; no empty line follows a
  // final "\n".
  template <class Line>
  bool finish(Line&& line) {
    if (pending_.empty() && !cut_) return true;
    bool more = line(cut_ ? std::string_view(pending_) : without_return(pending_));
    pending_.clear();
    cut_ = false;
    return more;
  }

 private:
  static std::string_view without_return(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

  void keep(std::string_view part) {
    if (cut_) return;
    size_t room = most_ - pending_.size();
    if (part.size() <= room) {
      pending_.append(part);
      return;
    }
    pending_.append(part.substr(0, room));
    cut_ = true;
    // the first byte left out continues a character: that character goes whole
    if ((static_cast<unsigned char>(part[room]) & 0xC0) == 0x80)
      for (int i = 0; i < 4 && !pending_.empty(); ++i) {
        auto last = static_cast<unsigned char>(pending_.back());
        pending_.pop_back();
        if ((last & 0xC0) != 0x80) break;
      }
  }

  size_t most_;
  std::string pending_;
  bool cut_ = false;  // the line in `pending_` was longer and is cut
};

// Reads the rest of an open file through a LineCutter, handing each line to
// `line` as LineCutter::feed does. True at the end of the file (the last
// line handed over too), false when `line` stopped; the error is the errno
// value of a failed read.
template <class Line>
std::expected<bool, int> read_cut_lines(int fd, Line&& line, size_t buffer_bytes = 65536) {
  LineCutter cutter;
  std::string buffer(buffer_bytes, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return cutter.finish(line);
    if (!cutter.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), line)) return false;
  }
}

// A whole text's lines, split and cut as above.
inline std::vector<std::string> cut_lines(std::string_view text, size_t most = kLineKeptBytes) {
  std::vector<std::string> lines;
  LineCutter cutter(most);
  auto keep = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  cutter.feed(text, keep);
  cutter.finish(keep);
  return lines;
}

}  // namespace ov
