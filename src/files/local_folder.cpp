/*
 * Turns path text into items known to lie inside one server folder, and opens them from a
 * descriptor of that folder. open() fixes the folder's canonical path and its descriptor;
 * existing(), fresh() and entry() differ in how far they follow links, and all end in inside_of(),
 * which compares the result with the folder's path. The opening calls then use only the part of
 * the path inside the folder.
 */
#include "files/local_folder.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"

namespace fs = std::filesystem;

namespace ov::files {

std::string LocalItem::name() const { return std::string(split_last_slash(inside).second); }

std::string LocalItem::parent() const { return std::string(split_last_slash(inside).first); }

// The path is made canonical first, because inside_of() compares it with other canonical paths
// part by part and a link left in it would make items inside look foreign.
Result<LocalFolder> LocalFolder::open(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = strip_verbatim_prefix(fs::canonical(folder, ec));
  if (ec) return fail(msg::failure_reason(ec.value()));
  int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  return LocalFolder(std::move(canonical), platform::UniqueFd(fd));
}

// Compares whole parts, not characters: for the folder "/srv/a", "/srv/ab/x" is Outside because
// "ab" is not "a", while "/srv/a/plugins/x.jar" gives the inside "plugins/x.jar". The folder
// itself gives an empty inside.
std::expected<LocalItem, PathError> LocalFolder::inside_of(const fs::path& canonical, bool exists) const {
  auto item = canonical.begin();
  for (auto part = path_.begin(); part != path_.end(); ++part, ++item) {
    // a trailing empty component of "/" itself
    if (part->empty()) continue;
    if (item == canonical.end() || *item != *part) return std::unexpected(PathError::Outside);
  }
  LocalItem out;
  out.path = canonical;
  out.exists = exists;
  for (; item != canonical.end(); ++item) {
    if (item->empty()) continue;
    // also where a link inside the folder leads into one
    if (is_app_working_name(item->native())) return std::unexpected(PathError::BadForm);
    if (!out.inside.empty()) out.inside += '/';
    out.inside += item->native();
  }
  return out;
}

// Follows every link, the last part's too, so a link leading out of the folder is refused by
// inside_of(). Any failure to resolve the path counts as NotFound.
std::expected<LocalItem, PathError> LocalFolder::existing(std::string_view text) const {
  auto parts = check_relative_path(text);
  if (!parts) return std::unexpected(parts.error());
  std::error_code ec;
  fs::path target = fs::canonical(path_ / join_parts(*parts), ec);
  if (ec) return std::unexpected(PathError::NotFound);
  return inside_of(target, true);
}

std::expected<LocalItem, PathError> LocalFolder::fresh(std::string_view text) const {
  auto parts = check_relative_path(text);
  if (!parts) return std::unexpected(parts.error());
  fs::path joined = path_ / join_parts(*parts);
  std::error_code ec;
  // exists() follows links and says no for one that points nowhere, so is_symlink() is asked as
  // well. Without it such a name would pass as free; this way existing() answers NotFound.
  if (fs::exists(joined, ec) || fs::is_symlink(joined, ec)) return existing(text);
  fs::path parent = fs::canonical(joined.parent_path(), ec);
  if (ec) return std::unexpected(PathError::NotFound);
  return inside_of(parent / parts->back(), false);
}

// Resolves only the parent and keeps the last part as written, so a link stays the link and its
// target does not matter. symlink_status() looks at the link itself, so one pointing nowhere still
// exists here.
std::expected<LocalItem, PathError> LocalFolder::entry(std::string_view text) const {
  auto parts = check_relative_path(text);
  if (!parts) return std::unexpected(parts.error());
  fs::path joined = path_ / join_parts(*parts);
  std::error_code ec;
  fs::path parent = fs::canonical(joined.parent_path(), ec);
  if (ec || !fs::exists(fs::symlink_status(joined, ec))) return std::unexpected(PathError::NotFound);
  return inside_of(parent / parts->back(), true);
}

// Starts from the held descriptor and `inside`, not from `item.path`, so the way to the item is
// walked anew when it is opened.
std::expected<platform::UniqueFd, int> LocalFolder::open_item(const LocalItem& item, int flags, mode_t mode) const {
  return platform::open_beneath(fd_.get(), item.inside, flags, mode);
}

std::expected<platform::UniqueFd, int> LocalFolder::open_file(const LocalItem& item, struct stat* st) const {
  return platform::open_file_beneath(fd_.get(), item.inside, st);
}

// For calls that take a folder's descriptor and a name, such as fstatat and unlinkat, to be used
// with item.name().
std::expected<platform::UniqueFd, int> LocalFolder::open_parent(const LocalItem& item) const {
  return platform::open_beneath(fd_.get(), item.parent(), O_RDONLY | O_DIRECTORY);
}

}  // namespace ov::files
