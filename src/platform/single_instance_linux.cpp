/*
 * Two files in the data folder carry the protocol: a lock file held with flock, and a Unix stream
 * socket on which a later start sends one fixed line and gets one back. The lock must be taken
 * before the door is opened, because opening removes whatever socket already lies there. The
 * door's one thread polls the listener together with an eventfd that tells it to stop, and serves
 * one peer at a time.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

constexpr const char* kLockName = "app.lock";
constexpr const char* kDoorName = "window.sock";
constexpr std::string_view kKnock = "present\n";
constexpr std::string_view kAnswer = "ok\n";
constexpr int kWaitSeconds = 3;

// The socket's address: its path when it fits, else the same name reached
// through the held folder's descriptor.
bool door_address(const fs::path& folder, int folder_fd, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string path = (folder / kDoorName).native();
  // sun_path holds 108 bytes on Linux, so a path of 108 or more becomes something like
  // /proc/self/fd/7/window.sock, valid only while folder_fd stays open. At most 107 bytes get
  // through, which leaves the memset's zero as terminator.
  if (path.size() >= sizeof address.sun_path)
    path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + kDoorName;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

void set_timeouts(int fd) {
  timeval limit{kWaitSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // Without MSG_NOSIGNAL, a peer that has already closed would raise SIGPIPE, which by default
    // ends the program.
    ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Reads until `want` has come whole, or anything else has.
bool receive(int fd, std::string_view want) {
  std::string got;
  char buffer[16];
  // A stream may deliver the text in pieces: "pre" and then "sent\n" still add up to the 8 bytes
  // wanted. A time-out or an early close gives false.
  while (got.size() < want.size()) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got == want;
}

class LinuxDoor final : public WindowDoor {
 public:
  LinuxDoor(UniqueFd folder, UniqueFd listener, UniqueFd stop, std::function<void()> on_knock)
      : folder_(std::move(folder)), listener_(std::move(listener)), stop_(std::move(stop)),
        on_knock_(std::move(on_knock)) {
    thread_ = std::thread([this] { serve(); });
  }

  ~LinuxDoor() override {
    // The write makes the eventfd readable and so wakes the poll in serve(). The join waits for a
    // callback still running, so the door must not be destroyed from within on_knock.
    uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
    ::unlinkat(folder_.get(), kDoorName, 0);
  }

 private:
  void serve() {
    for (;;) {
      pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents) return;
      UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      ucred who{};
      socklen_t size = sizeof who;
      // SO_PEERCRED tells the user the peer had when it connected; another user's connection is
      // closed unread.
      if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &who, &size) != 0 || who.uid != ::geteuid()) continue;
      set_timeouts(peer.get());
      if (!receive(peer.get(), kKnock)) continue;
      on_knock_();
      // The answer waits for the callback to return: one that takes longer than kWaitSeconds makes
      // the knocking side give up and report false.
      send_all(peer.get(), kAnswer);
    }
  }

  UniqueFd folder_, listener_, stop_;
  std::function<void()> on_knock_;
  std::thread thread_;
};

}  // namespace

std::expected<FolderHold, int> FolderHold::take(const fs::path& folder) {
  UniqueFd fd(::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno);
  // The lock belongs to the open file, not to its name: it lasts until the descriptor in
  // FolderHold closes, and an app.lock left on disk means nothing by itself.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return std::unexpected(errno == EAGAIN ? EWOULDBLOCK : errno);
  }
  return FolderHold(std::move(fd));
}

std::expected<std::unique_ptr<WindowDoor>, int> WindowDoor::open(const fs::path& folder,
                                                                std::function<void()> on_knock) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(errno);
  sockaddr_un address{};
  if (!door_address(folder, dir.get(), address)) return std::unexpected(ENAMETOOLONG);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected(errno);
  // the caller holds the folder: a socket left there is a dead run's
  ::unlinkat(dir.get(), kDoorName, 0);
  // the folder is its owner's alone (0700), and each peer's user is checked
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(errno);
  if (::listen(listener.get(), 4) != 0) return std::unexpected(errno);
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop) return std::unexpected(errno);
  return std::make_unique<LinuxDoor>(std::move(dir), std::move(listener), std::move(stop), std::move(on_knock));
}

bool knock_on_window(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  sockaddr_un address{};
  if (!door_address(folder, dir.get(), address)) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  set_timeouts(fd.get());
  // This fails at once when no socket is there, or when one outlived the process that listened on
  // it.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  return send_all(fd.get(), kKnock) && receive(fd.get(), kAnswer);
}

}  // namespace ov::platform
