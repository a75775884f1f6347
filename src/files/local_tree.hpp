#pragma once
// Whole trees under folders held open: removing, copying and moving them
// entry by entry from descriptors, never following a link on the way, so a
// link inside a tree (or one swapped in) cannot lead a step elsewhere.
// Errors are errno values.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace ov::files {

// The names in an open folder but "." and "..", in the order it gives them.
std::expected<std::vector<std::string>, int> entry_names_at(int dir_fd);

// Removes `name` in `dir_fd`: a folder with everything in it, anything else
// (a link included) as one entry.
std::expected<void, int> remove_tree_at(int dir_fd, const std::string& name);

struct TreeCopy {
  bool keep_links = false;   // copy links as links; else leave them out
  bool exclusive = true;     // the top must not exist yet (EEXIST)
  bool replace_files = false;  // a file already at the target is replaced, never written through
  bool keep_modes = false;   // carry permission bits over
  std::function<void()> on_file;  // after each copied file
};

// Copies `name` in `from_dir` to `to_name` in `to_dir`: a folder as a tree
// (merged into a folder already there unless `exclusive`), anything else as
// one file. Returns the number of files copied.
std::expected<uint64_t, int> copy_tree_at(int from_dir, const std::string& name, int to_dir,
                                          const std::string& to_name, const TreeCopy& how);

// Moves an entry without ever replacing one at the target (EEXIST): a rename,
// or across file systems a copy that is then removed at its source. A copy
// that fails is taken away again, so the entry stays whole where it was.
std::expected<void, int> move_entry_at(int from_dir, const std::string& name, int to_dir,
                                       const std::string& to_name);

// Copies an open file's bytes to another open file from where each stands.
std::expected<void, int> copy_file_bytes(int from_fd, int to_fd);

// Files below a folder, links followed; the app's old in-folder backups
// (".ostrivelkane-backups") count nothing. 0 when it cannot be listed.
uint64_t count_files_in_folder(const std::string& folder);

}  // namespace ov::files
