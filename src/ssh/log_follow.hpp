#pragma once
// Following a server's log on its host in pieces that may end at any time:
// a host that allows few sessions at once takes the follower's channel for
// other calls, and the next follower starts at the byte where the last one
// stopped, so no line is shown twice or lost.
//
//   LogFollower follower;
//   while (wanted) {
//     follower.begin();
//     ssh_stream(conn, follow_log_script(log, follower.place(), 200), tick,
//                [&](std::string_view bytes) { follower.take(bytes, show); return wanted; });
//   }
//
// Each follower follows one file: when the log is replaced (rotated) or cut,
// it ends within about a second, once it has passed on what that file held,
// and the next one reads the new file from its start.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// Where a follower stopped: the file (its inode on the host) and how many of
// its bytes were passed on.
struct LogPlace {
  std::string inode;
  uint64_t offset = 0;
  bool operator==(const LogPlace&) const = default;
};

// A line longer than this is passed on in pieces of it: a log without line
// feeds must not grow the buffer without end.
inline constexpr size_t kFollowedLineCap = 1024 * 1024;

// Shell text that waits (up to 10 s) for `log` to be a plain file and no
// link (nor its folder one), prints "ovfollow <inode> <offset>" and then the
// file from that offset on as it grows. From `from` when the file is still
// that one and not shorter; from its start when it was replaced or cut; with
// no place yet, from its last `last_lines` lines. It ends by itself about a
// second after the file was replaced or cut.
std::string follow_log_script(std::string_view log, const std::optional<LogPlace>& from, int last_lines);

// Cuts what followers print into lines and keeps the place they reached.
class LogFollower {
 public:
  // A follower starts: its first line says where.
  void begin();
  // Bytes of the follower's output; `line` gets each whole line without its
  // line feed. A follower that starts elsewhere than the last one stopped
  // (another file) first ends the line that one left unfinished.
  void take(std::string_view bytes, const std::function<void(std::string_view)>& line);
  // Where the next follower starts; none until a follower said where it was.
  const std::optional<LogPlace>& place() const { return place_; }

 private:
  void take_head(std::string_view& bytes, const std::function<void(std::string_view)>& line);
  std::optional<LogPlace> place_;
  bool started_ = false;  // the current follower's first line was read
  std::string head_;      // of it, until its line feed
  std::string partial_;   // a line not yet ended
};

}  // namespace ov
