#pragma once
// A full disk for a test: a small tmpfs mounted at a folder, taken away with
// the test. Mounting needs root; a test without it skips.
#include <sys/mount.h>

#include <filesystem>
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
  // A tmpfs of `size` ("4m") at `path` (made); false, errno set, when none can be.
  bool mount(const std::filesystem::path& path, const std::string& size) {
    path_ = path;
    std::filesystem::create_directories(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
    mounted_ = true;
    return true;
  }
  bool grow(const std::string& size) { return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace ov::test
