#include "platform/process_handle.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/process_list.hpp"

namespace ov::platform {
namespace {

int send_signal(int fd, int signal_number) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal_number, nullptr, 0));
}

}  // namespace

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!fd) return std::nullopt;
  ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
  return ProcessHandle(pid, std::move(fd));
}

std::optional<ProcessHandle> ProcessHandle::open_started(pid_t pid, std::uint64_t start_time) {
  auto handle = open(pid);
  if (!handle) return std::nullopt;
  auto entry = process_entry(pid);
  // read after the handle was taken and before its number could go: of it
  if (!entry || !handle->holds_number() || entry->start_time != start_time) return std::nullopt;
  return handle;
}

ProcessHandle ProcessHandle::copy() const {
  if (!fd_) return ProcessHandle(pid_, UniqueFd());
  return ProcessHandle(pid_, UniqueFd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0)));
}

bool ProcessHandle::holds_number() const {
  if (!fd_) return false;
  // signal 0 reaches a process until it is collected; one that is not ours
  // to signal still has its number
  return send_signal(fd_.get(), 0) == 0 || errno == EPERM;
}

bool ProcessHandle::ended() const {
  if (!fd_) return true;
  pollfd p{fd_.get(), POLLIN, 0};
  int ready;
  while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

void ProcessHandle::wait_ended() const {
  if (!fd_) return;
  pollfd p{fd_.get(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool ProcessHandle::signal(int signal_number) const {
  return fd_ && send_signal(fd_.get(), signal_number) == 0;
}

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  auto entry = process_entry(pid);
  if (!entry) return std::nullopt;
  return entry->start_time;
}

namespace {

// The process held, everything below it and, while it leads its group, the
// group: each held by a handle taken while it was known to be one of them.
class Tree {
 public:
  explicit Tree(const ProcessHandle& root) : root_(root.pid()) {
    auto entry = process_entry(root_);
    if (!entry || !root.holds_number()) return;
    // this program's own group is never ended with it
    leads_group_ = entry->group == root_ && root_ != ::getpgrp();
    members_.emplace(root_, root.copy());
  }

  bool empty() const { return members_.empty(); }

  // Takes in whatever the system lists below the members now (and in the
  // group), freezing each as it comes in, until a look finds none new.
  void gather() {
    if (members_.empty()) return;
    for (bool grew = true; grew;) {
      grew = false;
      for (const ProcessEntry& listed : list_processes()) {
        if (listed.ended || members_.contains(listed.pid) || listed.pid == ::getpid()) continue;
        if (!members_.contains(listed.parent) && !(leads_group_ && listed.group == root_)) continue;
        grew |= take(listed.pid);
      }
    }
  }

  void signal_all(int signal_number) const {
    for (const auto& [pid, handle] : members_) handle.signal(signal_number);
  }

  void wait_ended(std::chrono::milliseconds most) const {
    auto deadline = std::chrono::steady_clock::now() + most;
    std::vector<const ProcessHandle*> left;
    for (const auto& [pid, handle] : members_) left.push_back(&handle);
    while (std::chrono::steady_clock::now() < deadline) {
      std::erase_if(left, [](const ProcessHandle* h) { return h->ended(); });
      if (left.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  // A process comes in when, read after its handle was taken, it is below a
  // member or in the group, and that member (or the group's leader) still
  // has its number: then the number it names was the member's.
  bool take(pid_t pid) {
    auto handle = ProcessHandle::open(pid);
    if (!handle) return false;
    auto entry = process_entry(pid);
    if (!entry || !handle->holds_number()) return false;
    auto parent = members_.find(entry->parent);
    bool below = parent != members_.end() && parent->second.holds_number();
    bool in_group = leads_group_ && entry->group == root_ && members_.at(root_).holds_number();
    if (!below && !in_group) return false;
    handle->signal(SIGSTOP);
    members_.emplace(pid, std::move(*handle));
    return true;
  }

  pid_t root_;
  bool leads_group_ = false;
  std::map<pid_t, ProcessHandle> members_;
};

}  // namespace

void kill_process_tree(const ProcessHandle& root) {
  if (root.pid() <= 1 || root.pid() == ::getpid()) return;
  Tree tree(root);
  if (tree.empty()) return;
  // Frozen processes cannot start new ones: once a look finds none new
  // after all were frozen, none is left out.
  tree.signal_all(SIGSTOP);
  tree.gather();
  tree.signal_all(SIGKILL);
  tree.wait_ended(std::chrono::seconds(5));
}

}  // namespace ov::platform
