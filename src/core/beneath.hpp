#pragma once
// Opening a file beneath a folder that is already open, so that a path from
// a listing, an archive or a caller can never reach outside it: no
// component may be a link, "..", or an absolute path.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ov {

// Like openat(2) relative to `folder_fd`, with every component checked
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or a component by
// component O_NOFOLLOW walk where the kernel lacks openat2). Returns the
// descriptor, or -1 with errno set (ELOOP for a link, EXDEV for a path that
// leaves the folder).
int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode = 0);

// A small file beneath `folder`, read whole: no link on the way, nothing but
// a regular file (a FIFO would hang the read), at most `cap` bytes. The error
// is the system's text (ENOENT's for a missing file, EFBIG's past the cap).
Result<std::string> read_file_beneath(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                      size_t cap);

}  // namespace ov
