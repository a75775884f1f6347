#pragma once
// Telling one version of a file from another without reading it, for what
// keeps a parsed file in memory: which file it is, its size and its times.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

inline FileStamp file_stamp(const struct stat& st) {
  auto ns = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          ns(st.st_mtim), ns(st.st_ctim)};
}

// A stamp as text, with the item's kind, for a screen's change-check; and
// the text of an item that is not there.
inline constexpr std::string_view kAbsentStamp = "absent";
inline std::string stamp_text(const FileStamp& stamp, mode_t mode) {
  return std::to_string(mode & S_IFMT) + " " + std::to_string(stamp.device) + " " + std::to_string(stamp.inode) +
         " " + std::to_string(stamp.size) + " " + std::to_string(stamp.modified_ns) + " " +
         std::to_string(stamp.changed_ns);
}

// Whether every later change of the file is sure to give another stamp: its
// last change lies well before `read_at` (when the read began). File times
// come from a coarse clock (a tick of the kernel, two seconds on FAT), so a
// file changed just before it was read may change again within the same
// tick, size and inode and keep its stamp.
inline bool stamp_settled(const FileStamp& stamp, std::chrono::system_clock::time_point read_at) {
  constexpr int64_t kCoarsestTimeNs = 3'000'000'000;
  int64_t read_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(read_at.time_since_epoch()).count();
  return stamp.changed_ns < read_ns - kCoarsestTimeNs;
}

}  // namespace ov
