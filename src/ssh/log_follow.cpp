#include "ssh/log_follow.hpp"

#include <charconv>
#include <utility>

#include "base/text.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kHeadWord = "ovfollow ";
// what a login's own start-up files print ahead of the script is skipped, a line at a time
constexpr size_t kHeadMost = 4096;
// the last lines of a first look are sought in this much of the file's end
constexpr uint64_t kLastLinesWindow = 256 * 1024;

std::optional<LogPlace> parse_head(std::string_view line) {
  if (!line.starts_with(kHeadWord)) return std::nullopt;
  line.remove_prefix(kHeadWord.size());
  size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  LogPlace place{std::string(line.substr(0, space)), 0};
  std::string_view number = line.substr(space + 1);
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), place.offset);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return place;
}

}  // namespace

std::string follow_log_script(std::string_view log, const std::optional<LogPlace>& from, int last_lines) {
  std::string_view folder = split_last_slash(log).first;
  std::string script = "f=" + shell_quote(log) + "; d=" + shell_quote(folder.empty() ? "." : folder) +
                       "; i=" + shell_quote(from ? from->inode : "") + "; o=" +
                       std::to_string(from ? from->offset : 0) + "\n";
  script +=
      "n=0\n"
      "while [ -L \"$d\" ] || [ -L \"$f\" ] || [ ! -f \"$f\" ]; do\n"
      "  n=$((n + 1)); [ \"$n\" -le 10 ] || exit 0; sleep 1\n"
      "done\n"
      "set -- $(stat -c '%i %s' -- \"$f\" 2>/dev/null); [ $# -eq 2 ] || exit 0\n"
      "if [ -n \"$i\" ]; then\n"
      "  { [ \"$1\" = \"$i\" ] && [ \"$2\" -ge \"$o\" ]; } || o=0\n"
      "else\n"
      "  b=$(($2 > " + std::to_string(kLastLinesWindow) + " ? $2 - " + std::to_string(kLastLinesWindow) + " : 0))\n"
      "  o=$(($2 - $(tail -c +$((b + 1)) -- \"$f\" | head -c $(($2 - b)) | tail -n " + std::to_string(last_lines) +
      " | wc -c)))\n"
      "fi\n"
      "printf 'ovfollow %s %s\\n' \"$1\" \"$o\"\n"
      // The follower keeps to the file it opened; this watch ends it once the
      // name leads to another file or the file got shorter, and itself with
      // it. It is no child of the follower, which would never reap it.
      "ino=$1 size=$2\n"
      "w=$( ( while kill -0 $$ 2>/dev/null; do\n"
      "    set -- $(stat -c '%i %s' -- \"$f\" 2>/dev/null)\n"
      "    { [ \"$1\" = \"$ino\" ] && [ \"${2:-0}\" -ge \"$size\" ]; } || exit 0\n"
      "    size=$2; sleep 1\n"
      "  done ) </dev/null >/dev/null 2>&1 & echo $!)\n"
      "exec tail -c +$((o + 1)) --pid=\"$w\" -f -- \"$f\" 2>/dev/null\n";
  return script;
}

void LogFollower::begin() {
  started_ = false;
  head_.clear();
}

void LogFollower::take_head(std::string_view& bytes, const std::function<void(std::string_view)>& line) {
  while (!started_ && !bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (head_.size() < kHeadMost) head_.append(piece.substr(0, kHeadMost - head_.size()));
    if (end == std::string_view::npos) {
      bytes = {};
      return;
    }
    bytes.remove_prefix(end + 1);
    auto place = parse_head(head_);
    head_.clear();
    if (!place) continue;
    started_ = true;
    if (place_ && *place_ != *place && !partial_.empty()) line(std::exchange(partial_, {}));
    place_ = std::move(place);
  }
}

void LogFollower::take(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  take_head(bytes, line);
  if (bytes.empty()) return;
  place_->offset += bytes.size();
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (partial_.empty() && end != std::string_view::npos && piece.size() <= kFollowedLineCap) {
      line(piece);
    } else {
      partial_.append(piece);
      for (; partial_.size() > kFollowedLineCap; partial_.erase(0, kFollowedLineCap))
        line(std::string_view(partial_).substr(0, kFollowedLineCap));
      if (end != std::string_view::npos) line(std::exchange(partial_, {}));
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace ov
