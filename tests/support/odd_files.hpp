#pragma once
// Files a hostile folder holds, made on the spot: a pipe, a listening
// socket, a tree thousands of levels deep, and a descriptor limit like a
// desktop's for the test that walks it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace ov::test {

inline void make_fifo(const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; }

// A bound Unix socket; the socket's descriptor is closed, the entry stays.
inline void make_socket(const std::filesystem::path& at) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(at.native().size(), sizeof address.sun_path) << at;
  std::strcpy(address.sun_path, at.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(fd);
}

struct DeepTree {
  int levels;
  const char* name;
};
// 2,000 short levels, and a path far past PATH_MAX
inline constexpr DeepTree kDeepTrees[] = {{2000, "d"}, {300, "a-folder-name-of-20c"}};

// `levels` folders named `name`, one inside the other, below `top`, with
// the file "deep.txt" (holding "bottom") in the last; made a level at a
// time, so that it needs no path longer than one name. The relative path
// of deep.txt.
inline std::string make_deep_tree(const std::filesystem::path& top, int levels, const std::string& name) {
  std::filesystem::create_directories(top);
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(at, 0);
  std::string relative;
  for (int i = 0; i < levels; ++i) {
    EXPECT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
    int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
    relative += name + "/";
  }
  int file = ::openat(at, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(::write(file, "bottom", 6), 6);
  ::close(file);
  ::close(at);
  return relative + "deep.txt";
}

// Removes a tree made by make_deep_tree a level at a time from the top: the
// second level moves up in place of the first, so no path grows long and
// no descriptor is held.
inline void remove_deep_tree(const std::filesystem::path& top, const std::string& name) {
  std::error_code ec;
  for (std::filesystem::path first = top / name; std::filesystem::exists(first / name, ec);) {
    std::filesystem::rename(first / name, top / ".up", ec);
    std::filesystem::remove_all(first, ec);
    std::filesystem::rename(top / ".up", first, ec);
    if (ec) return;
  }
  std::filesystem::remove_all(top / name, ec);
}

// Lowers the soft limit of open descriptors for the life of the scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_max);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace ov::test
