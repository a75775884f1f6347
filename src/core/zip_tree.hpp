#pragma once
// Listing what goes into a zip (core/zip_writer.hpp): a file, or a folder
// with everything below it, beneath a root folder that is held open. Each
// folder is opened, read and closed before its contents are visited, so a
// tree of any depth costs two descriptors at most; links and special files
// (pipes, sockets, devices) are never followed nor opened, only named in
// `left_out`. Folders come before their contents, siblings in the order the
// folder listing gives.
#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zip_writer.hpp"

namespace ov {

struct ZipTreeOptions {
  // Names left out at every depth without a word (working folders).
  std::function<bool(std::string_view name)> leave_out;
  // A folder or file never added (the backups folder, the archive itself).
  std::optional<std::pair<dev_t, ino_t>> skip;
  // Permission bits as the files have them; false: 0644 and 0755.
  bool keep_modes = true;
  // An entry of a listing that cannot be looked at fails the walk; false:
  // it is skipped.
  bool unreadable_entries_fail = true;
};

struct ZipTree {
  std::vector<ZipSource> sources;
  // beneath the root: links, special files and entries gone since their
  // folder was read
  std::vector<std::string> left_out;
};

struct ZipTreeFailure {
  std::string relative;  // the folder that could not be read, or the entry
  int code = 0;          // errno
  bool listing = true;   // false: an entry of a listing could not be looked at
};

// Adds `relative` (beneath the root, "/"-separated) as the entry `name`: a
// file, or a folder's entry followed by everything below it. A link or a
// special file is left out.
std::expected<void, ZipTreeFailure> zip_add_path(ZipTree& tree, int root_fd, const std::string& relative,
                                                 const std::string& name, const ZipTreeOptions& options);

// Adds everything below the folder `relative` ("" for the root itself), the
// entries named below `name` ("" for none), without an entry of its own.
std::expected<void, ZipTreeFailure> zip_add_contents(ZipTree& tree, int root_fd, const std::string& relative,
                                                     const std::string& name, const ZipTreeOptions& options);

}  // namespace ov
