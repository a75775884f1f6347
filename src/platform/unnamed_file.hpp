#pragma once
// A file made in a folder without a name (O_TMPFILE), named only once it is
// complete: a process killed while writing it leaves nothing behind.
#include <sys/types.h>

#include <expected>
#include <string>

#include "platform/open_beneath.hpp"

namespace ov::platform {

// A new empty file in the folder `dir_fd`, open for reading and writing.
// The error is the errno value; EOPNOTSUPP (or EISDIR on older kernels)
// where the file system cannot make one.
std::expected<UniqueFd, int> open_unnamed_file(int dir_fd, mode_t mode);

// Gives the file its name in `dir_fd`, never over an existing entry (EEXIST).
// A file that has a name already gets one more (a hard link).
std::expected<void, int> name_unnamed_file(int fd, int dir_fd, const std::string& name);

}  // namespace ov::platform
