#pragma once
// A rename that never replaces what is at its target (EEXIST when the name is
// taken). Disks that refuse RENAME_NOREPLACE (FUSE disks of libfuse 2, as
// ntfs-3g is, and some network mounts answer EINVAL) get the same move made
// another way that still claims the name against every other writer: a file
// is linked to its new name and then unlinked from the old one; a folder, or
// a file on a disk without hard links, first takes the name with an empty
// entry of its own kind, which a replacing rename alone may then replace
// (a folder filled meanwhile is never replaced: rename refuses it). A kill
// between those two steps leaves two names of one file, or that empty
// entry. Errors are errno values.
#include <expected>
#include <filesystem>
#include <string>

namespace ov::platform {

// `from` in the open folder `from_dir` to `to` in `to_dir`, neither followed
// when it is a link. AT_FDCWD takes paths.
std::expected<void, int> rename_no_replace_at(int from_dir, const std::string& from, int to_dir,
                                              const std::string& to);

std::expected<void, int> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ov::platform
