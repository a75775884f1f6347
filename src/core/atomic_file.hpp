#pragma once
// Store files are replaced whole: a temporary file in the same folder is
// written, flushed to disk and renamed over the old one, so a crash leaves
// either the old file or the new one.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// Writes all of `bytes`, going on after interrupted and short writes: 0, or
// the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

// Flushes a folder's entries (a rename or a new file in it) to disk; best
// effort.
void sync_folder(const std::filesystem::path& folder);

// The error is the operating system's text (a full disk in the app's own
// words, as every job says it). `mode`, when given, is the new
// file's mode whatever the umask (an installed program's 0755).
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                               std::optional<mode_t> mode = std::nullopt);

// "<path>.tmp-<pid>-<n>": a name of its own for each temporary file this
// process makes beside `path`, two in one instant included.
std::filesystem::path store_temporary_path(const std::filesystem::path& path);

// Makes `path` anew (O_EXCL, no link followed) as a temporary file that its
// writer holds by an flock until the descriptor is closed, so that start-up
// housekeeping can tell a killed writer's leftover from a file still being
// written. The descriptor, or -1 with errno set.
int create_held_file(const std::filesystem::path& path, mode_t mode);

// Removes the plain file `name` of the open folder when no writer holds it;
// true when it went. Never opens anything but a plain file, never blocks.
bool remove_unheld_file(int dir_fd, const std::string& name);

// "<store>.tmp-<pid>-<n>": the name write_file_atomically gives its
// temporary file.
bool is_store_temporary_name(std::string_view name);

// Test seam: called with each held file's path right after it is made.
using HeldFileHook = void (*)(const std::filesystem::path& path);
void set_held_file_hook(HeldFileHook hook);

// Keeps a file that can no longer be read as NAME.bad-<seconds> beside it,
// so that overwriting it never loses what it held. Returns the copy's path.
Result<std::filesystem::path> keep_bad_copy(const std::filesystem::path& path);

// Before a store file is overwritten: keeps it aside as above when it is
// there and read but `parses` refuses its text. An error (the system's
// reason) when it is there but cannot be read, or the copy cannot be made:
// then nothing may be written over it.
Result<> keep_if_unparseable(const std::filesystem::path& path,
                             const std::function<bool(std::string_view text)>& parses);

// Writes a store over the file it was read from a moment before (under the
// store's lock): a file that was there but did not parse (`unparsed`) is
// kept aside as above first, and nothing is written when that copy cannot
// be made. So a change reads its store once. The error is the system's text.
Result<> replace_read_store(const std::filesystem::path& path, std::string_view bytes, bool unparsed);

}  // namespace ov
