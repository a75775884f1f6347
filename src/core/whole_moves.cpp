#include "core/whole_moves.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"
#include "platform/rename_no_replace.hpp"
#include "platform/unnamed_file.hpp"

namespace ov {
namespace {

using platform::UniqueFd;

constexpr const char* kInner = "item";

std::unexpected<PutFailure> failed(int code) { return std::unexpected(PutFailure{code, msg::failure_reason(code)}); }

void step() {
  static std::atomic<int> steps{0};
  working_step(kWholeJob, ++steps);
}

// The whole copy in the working folder takes its name in the place.
std::expected<void, PutFailure> name_it(const WorkingFolder& working, const WholePlace& place, bool replace) {
  step();
  if (replace) {
    if (::renameat(working.fd(), kInner, place.dir_fd, place.name.c_str()) != 0) return failed(errno);
  } else if (auto named = platform::rename_no_replace_at(working.fd(), kInner, place.dir_fd, place.name); !named) {
    return failed(named.error());
  }
  // the new entry on the disk before the caller goes on (a source removed)
  ::fsync(place.dir_fd);
  step();
  return {};
}

// The bytes of `source_fd` as the working folder's item, on the disk.
std::expected<void, PutFailure> copy_in(const WorkingFolder& working, int source_fd, mode_t mode) {
  int fd = ::openat(working.fd(), kInner, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return failed(errno);
  UniqueFd out(fd);
  if (auto copied = platform::copy_file_bytes(source_fd, fd); !copied) return failed(copied.error());
  // the umask would narrow it
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return failed(errno);
  if (::close(out.release()) != 0) return failed(errno);
  return {};
}

}  // namespace

std::expected<WholeCopy, PutFailure> WholeCopy::make(int source_fd, const WholePlace& place, mode_t mode) {
  auto working = WorkingFolder::make(kWholeJob, place.root, place.parent, place.dir_fd);
  if (!working) return std::unexpected(PutFailure{0, working.error()});
  if (auto copied = copy_in(*working, source_fd, mode); !copied) return std::unexpected(copied.error());
  return WholeCopy(std::move(*working), place);
}

std::expected<WholeCopy, PutFailure> WholeCopy::of_file(int source_fd, const WholePlace& place, mode_t mode) {
  auto working = WorkingFolder::make(kWholeJob, place.root, place.parent, place.dir_fd);
  if (!working) return std::unexpected(PutFailure{0, working.error()});
  // another disk, or one without links: a copy
  if (!platform::name_unnamed_file(source_fd, working->fd(), kInner))
    if (auto copied = copy_in(*working, source_fd, mode); !copied) return std::unexpected(copied.error());
  return WholeCopy(std::move(*working), place);
}

std::expected<void, PutFailure> WholeCopy::name(bool replace) { return name_it(working_, place_, replace); }

std::expected<void, PutFailure> put_file_whole(int source_fd, const WholePlace& place, mode_t mode, bool replace) {
  auto copy = WholeCopy::make(source_fd, place, mode);
  if (!copy) return std::unexpected(copy.error());
  return copy->name(replace);
}

std::expected<void, PutFailure> keep_file_whole(int from_dir, const std::string& name, const WholePlace& place) {
  struct stat st {};
  auto source = platform::open_file_at(from_dir, name.c_str(), false, &st);
  if (!source) return failed(source.error());
  auto linked = platform::name_unnamed_file(source->get(), place.dir_fd, place.name);
  if (linked) {
    ::fsync(place.dir_fd);
    return {};
  }
  if (linked.error() == EEXIST) return failed(EEXIST);
  // another disk, or one without links
  return put_file_whole(source->get(), place, st.st_mode & 07777, false);
}

namespace {

// The source lost part of itself to a removal that stopped: it gets that
// back from the named copy, which then leaves its name (back into the
// working folder, which takes it away). Where the source cannot be made
// whole, both stay as they are.
std::unexpected<PutFailure> put_back(const WorkingFolder& working, const WholePlace& from, const WholePlace& place,
                                     int removal) {
  std::string why = msg::failure_reason(removal);
  if (auto back = put_back_from_copy(place.dir_fd, place.name, from.dir_fd, from.name, working.name()); !back) {
    std::string not_back = msg::failure_reason(back.error());
    if (not_back != why) why += " " + not_back;
    return std::unexpected(PutFailure{removal, msg::whole_copy_and_part_left(why), true, why});
  }
  if (::renameat(place.dir_fd, place.name.c_str(), working.fd(), kInner) != 0)
    if (auto removed = platform::remove_tree_at(place.dir_fd, place.name); !removed) {
      std::filesystem::path copy = place.parent.empty() ? place.root : place.root / place.parent;
      return std::unexpected(
          PutFailure{removal, why + " " + msg::copy_left_at(path_text(copy / place.name), msg::failure_reason(removed.error()))});
    }
  return failed(removal);
}

}  // namespace

std::expected<void, PutFailure> move_entry_whole(const WholePlace& from, const WholePlace& place) {
  auto renamed = platform::rename_no_replace_at(from.dir_fd, from.name, place.dir_fd, place.name);
  if (renamed) return {};
  if (renamed.error() != EXDEV) return failed(renamed.error());
  // found now, what would stop the removal costs no copy and needs no putting back
  if (auto removable = platform::removable_tree_at(from.dir_fd, from.name); !removable)
    return failed(removable.error());
  auto working = WorkingFolder::make(kWholeJob, place.root, place.parent, place.dir_fd);
  if (!working) return std::unexpected(PutFailure{0, working.error()});
  platform::TreeCopy how;
  how.keep_links = true;
  how.keep_modes = true;
  how.sync = true;
  if (auto copied = platform::copy_tree_at(from.dir_fd, from.name, working->fd(), kInner, how); !copied)
    return failed(copied.error());
  if (auto noted = working->note_move({from.root, from.parent, from.name}, from.dir_fd, kInner, place.name); !noted)
    return std::unexpected(PutFailure{0, noted.error()});
  if (auto named = name_it(*working, place, false); !named) return named;
  if (auto removed = platform::remove_tree_at(from.dir_fd, from.name); !removed)
    return put_back(*working, from, place, removed.error());
  return {};
}

}  // namespace ov
