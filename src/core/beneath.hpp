#pragma once
// Opening beneath a folder for callers that hold the relative path as a
// std::filesystem::path and want a bare descriptor. The one implementation
// is platform/open_beneath.hpp; this only joins the parts and hands back
// errno the old way.
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/open_beneath.hpp"

namespace ov {

// The descriptor, or -1 with errno set (ELOOP for a link, EXDEV for an
// absolute path or "..", EINVAL for a path with no part).
inline int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode = 0) {
  if (relative.is_absolute()) return errno = EXDEV, -1;
  std::string joined;
  for (const auto& part : relative) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    if (text == "..") return errno = EXDEV, -1;
    if (!joined.empty()) joined += '/';
    joined += text;
  }
  if (joined.empty()) return errno = EINVAL, -1;
  auto fd = platform::open_beneath(folder_fd, joined, flags, mode);
  if (!fd) return errno = fd.error(), -1;
  return fd->release();
}

}  // namespace ov
