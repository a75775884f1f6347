#pragma once
// A disk that refuses what ext4 allows, for a test: build/fuse-disk mounted
// at a folder, passing every call through to a backing folder beside it
// except where a rule says otherwise (tests/tools/fuse_disk.c lists them).
// Taken away with the test. Mounting needs /dev/fuse and root; a test
// without them skips.
#include <sys/mount.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

class FuseDisk {
 public:
  FuseDisk() = default;
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;
  ~FuseDisk() { unmount(); }

  // Mounts at `path` (made), over `<path>.backing`; false when none can be.
  bool mount(const std::filesystem::path& path) {
    path_ = path;
    std::filesystem::create_directories(path_);
    std::filesystem::create_directories(backing());
    std::filesystem::create_directories(control());
    auto started = start_peer({OV_BINARY_DIR "/fuse-disk", backing().string(), path_.string(), control().string()});
    if (!started.child || started.first_line != "mounted") {
      if (started.child) started.child->kill_tree();
      return false;
    }
    daemon_ = std::move(started.child);
    return true;
  }
  // A rule on from now on: its name, and what it holds.
  void rule(const std::string& name, const std::string& text = "") { write_file(control() / name, text); }
  // A rule that fails the calls on files whose names start with `prefix`.
  void fail(const std::string& name, const std::string& prefix, int error) {
    rule(name, prefix + " " + std::to_string(error) + "\n");
  }
  void lift(const std::string& name) { std::filesystem::remove(control() / name); }
  bool has_rule(const std::string& name) const { return std::filesystem::exists(control() / name); }

  void unmount() {
    if (!daemon_) return;
    ::umount2(path_.c_str(), MNT_DETACH);
    daemon_->wait();
    daemon_.reset();
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path backing() const { return path_.string() + ".backing"; }
  std::filesystem::path control() const { return path_.string() + ".control"; }
  std::filesystem::path path_;
  std::optional<platform::Child> daemon_;
};

}  // namespace ov::test
