#pragma once
// A full disk for a test: a small tmpfs mounted at a folder, taken away with
// the test. Mounting needs root; a test without it skips.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ov::test {

class SmallDisk {
 public:
  SmallDisk() = default;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  // A tmpfs of `size` ("4m", or with more options: "4m,nr_inodes=64") at
  // `path` (made); false, errno set, when none can be.
  bool mount(const std::filesystem::path& path, const std::string& size) {
    path_ = path;
    std::filesystem::create_directories(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
    mounted_ = true;
    return true;
  }
  bool grow(const std::string& size) { return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0; }
  const std::filesystem::path& path() const { return path_; }
  // Fills the disk with the file "filler" until `room` bytes are left to
  // its user; false when no more than that is left already.
  bool leave_only(uint64_t room) const {
    struct statvfs space {};
    if (::statvfs(path_.c_str(), &space) != 0) return false;
    uint64_t left = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    if (left <= room) return false;
    std::ofstream out(path_ / "filler", std::ios::binary);
    const std::string block(64 << 10, 'f');
    for (uint64_t rest = left - room; rest > 0;) {
      uint64_t piece = rest < block.size() ? rest : block.size();
      out.write(block.data(), static_cast<std::streamsize>(piece));
      rest -= piece;
    }
    return static_cast<bool>(out.flush());
  }
  // Takes every inode the disk has left with empty files "inode-<n>" (mount
  // it with a few: "4m,nr_inodes=64"); false when none could be taken.
  bool use_all_inodes() const {
    int made = 0;
    for (;; ++made) {
      std::ofstream out(path_ / ("inode-" + std::to_string(made)));
      if (!out) break;
    }
    return made > 0;
  }
  // Every path on the disk with its size (0 for what is no file): what a
  // step left there or changed shows as a difference.
  std::map<std::string, uint64_t> contents() const {
    std::map<std::string, uint64_t> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      out[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return out;
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace ov::test
