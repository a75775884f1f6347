/*
 * Reads an open folder once into a sorted list of names, and keeps a few such lists in memory for
 * later pages. look_at_folder gives the stamp that FolderOrders::find compares with the one handed
 * to keep, so a list is found again only while the two are equal. read_folder_order does no
 * caching itself. The list and its running count of names change together under one mutex, and
 * expired lists are dropped whenever find or keep is called.
 */
#include "files/folder_order.hpp"

#include <fcntl.h>

#include "core/list_orders.hpp"
#include "files/local_io.hpp"

namespace ov::files {
namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool time_before(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

bool FolderStamp::operator==(const FolderStamp& other) const {
  return device == other.device && inode == other.inode && same_time(modified, other.modified) &&
         same_time(changed, other.changed);
}

// The clock is read before fstat, and both times must lie strictly before it. A folder changed at
// 100.004 s and looked at with the clock still at 100.004 is not settled; with the clock at
// 100.008 it is.
std::optional<FolderLook> look_at_folder(int dir_fd) {
  // The coarse clock is the one file times are taken from.
  timespec read_at{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0) return std::nullopt;
  FolderLook look;
  look.stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
  look.settled = time_before(st.st_mtim, read_at) && time_before(st.st_ctim, read_at);
  return look;
}

Result<FolderOrder> read_folder_order(int dir_fd, std::string_view hidden_prefix, bool look_at_each) {
  FolderOrder read;
  std::vector<FolderOrder::Row> rows;
  auto listed = visit_folder(dir_fd, hidden_prefix, [&](const dirent& entry) {
    bool directory = entry.d_type == DT_DIR;
    // A link is looked at as the link, so it never counts as a folder, whichever way its kind is
    // learnt.
    if (look_at_each || entry.d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      directory = S_ISDIR(st.st_mode);
    }
    std::string_view name = entry.d_name;
    // Rows hold offsets, not views, because `names` may move in memory as it grows. "ab" followed
    // by "cde" gives the rows {0, 2} and {2, 3}.
    rows.push_back({read.names.size(), static_cast<uint32_t>(name.size()), directory});
    read.names += name;
  }, true);
  if (!listed) return fail(listed.error());
  auto order = browse_order(
      rows.size(), [&](size_t i) { return read.name(rows[i]); }, [&](size_t i) { return rows[i].directory; });
  // Only the rows are put in order; the names stay as they were read, so each offset remains
  // valid.
  read.rows.reserve(rows.size());
  for (size_t i : order) read.rows.push_back(rows[i]);
  return read;
}

FolderOrders::FolderOrders(Limits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

void FolderOrders::drop_expired(std::chrono::steady_clock::time_point now) {
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (now - it->read_at < limits_.keep) {
      ++it;
      continue;
    }
    names_ -= it->order->rows.size();
    it = kept_.erase(it);
  }
}

std::shared_ptr<const FolderOrder> FolderOrders::find(const std::string& folder, const FolderStamp& stamp) {
  std::lock_guard lock(mutex_);
  drop_expired(clock_());
  // A folder has at most one entry, since keep removes the former one, so the first match decides.
  // An entry with another stamp is not removed here.
  for (const Kept& kept : kept_)
    if (kept.folder == folder) return kept.stamp == stamp ? kept.order : nullptr;
  return nullptr;
}

void FolderOrders::keep(const std::string& folder, const FolderStamp& stamp, std::shared_ptr<const FolderOrder> order) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  drop_expired(now);
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->folder == folder) {
      names_ -= it->order->rows.size();
      kept_.erase(it);
      break;
    }
  size_t size = order->rows.size();
  // The former entry is already gone at this point, so an order too large to keep leaves nothing
  // for its folder.
  if (size > limits_.names || limits_.folders == 0) return;
  // With room for 200,000 names, 150,000 held and 60,000 arriving, entries go from the back until
  // the sum fits. An emptied list always has room, as `size` was checked above.
  while (!kept_.empty() && (kept_.size() >= limits_.folders || names_ + size > limits_.names)) {
    names_ -= kept_.back().order->rows.size();
    kept_.pop_back();
  }
  kept_.push_front({folder, stamp, std::move(order), now});
  names_ += size;
}

size_t FolderOrders::folders() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

size_t FolderOrders::names() const {
  std::lock_guard lock(mutex_);
  return names_;
}

}  // namespace ov::files
