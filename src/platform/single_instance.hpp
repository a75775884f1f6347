#pragma once
// One running program per data folder. The holder keeps an exclusive lock on
// a file in the folder for as long as it runs (the kernel lets go when it
// ends, a kill included); a window that holds it also keeps a door open, a
// local socket in the same folder, on which a second start knocks to have
// that window brought to the front instead of opening another.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/open_beneath.hpp"

namespace ov::platform {

class FolderHold {
 public:
  // Takes the folder's lock without waiting: EWOULDBLOCK while another
  // process holds it, else the errno value of what failed. The folder must
  // exist.
  static std::expected<FolderHold, int> take(const std::filesystem::path& folder);

  FolderHold(FolderHold&&) noexcept = default;
  FolderHold& operator=(FolderHold&&) noexcept = default;

 private:
  explicit FolderHold(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The door of a window that holds `folder`: while it stands, every knock
// calls `on_knock` (on a thread of the door's own) and is answered. Only the
// folder's owner can knock: the socket lies in the folder and the peer's user
// is checked. Closing it (destroying the object) ends its thread and removes
// the socket.
class WindowDoor {
 public:
  static std::expected<std::unique_ptr<WindowDoor>, int> open(const std::filesystem::path& folder,
                                                              std::function<void()> on_knock);
  virtual ~WindowDoor() = default;
};

// Knocks on the door of the window that holds `folder`; true when it
// answered within a few seconds, false when there is no door (the holder
// is no window) or it did not answer.
bool knock_on_window(const std::filesystem::path& folder);

}  // namespace ov::platform
