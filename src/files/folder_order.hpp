#pragma once
// The order of one local folder as the file browser pages it: names and
// kinds only, read once and kept a short while, so that paging through a
// large folder reads it once instead of once a page. Sizes and times are
// looked up for the rows of a page when the page is served, so they are
// never older than the call.
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov::files {

// A folder as it stands: any entry added, removed or renamed moves its own
// change times, and another folder in its place has another inode.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FolderStamp& other) const;
};

// The stamp of an open folder, and whether it can be trusted to move on the
// next change: a change within the same tick of the file system's clock as
// the stamp leaves the times as they were, so a stamp not yet older than
// `read_at` (the clock just before the folder was looked at) cannot.
struct FolderLook {
  FolderStamp stamp;
  bool settled = false;
};
std::optional<FolderLook> look_at_folder(int dir_fd);

struct FolderOrder {
  struct Row {
    size_t name_at = 0;
    uint32_t name_size = 0;
    bool directory = false;
  };
  std::string names;      // every name, back to back
  std::vector<Row> rows;  // folders first, then by lower-cased name, stable

  std::string_view name(const Row& row) const { return std::string_view(names).substr(row.name_at, row.name_size); }
};

// Reads an open folder once (the descriptor stays the caller's) and orders
// it, names that are not UTF-8 among them. Left out: "." and "..", names
// beginning with `hidden_prefix`, and entries whose kind cannot be learnt. The kind comes
// from the listing itself where it gives one; with `look_at_each` every entry
// is looked at, and one that cannot be is left out. The error is the
// system's text.
Result<FolderOrder> read_folder_order(int dir_fd, std::string_view hidden_prefix, bool look_at_each);

// The orders read last, by canonical folder path: at most `folders` of them
// holding at most `names` names together, each dropped `keep` after it was
// read. One is handed out only while its folder still has the stamp it was
// read with.
class FolderOrders {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Limits {
    size_t folders;
    size_t names;
    std::chrono::milliseconds keep;
  };
  static constexpr Limits kLimits{4, 200'000, std::chrono::milliseconds(30'000)};

  explicit FolderOrders(Limits limits = kLimits, Clock clock = &std::chrono::steady_clock::now);

  std::shared_ptr<const FolderOrder> find(const std::string& folder, const FolderStamp& stamp);
  // Replaces what was kept for `folder`; the oldest go when the limits are
  // passed, and an order larger than the name limit is not kept at all.
  void keep(const std::string& folder, const FolderStamp& stamp, std::shared_ptr<const FolderOrder> order);

  size_t folders() const;
  size_t names() const;

 private:
  struct Kept {
    std::string folder;
    FolderStamp stamp;
    std::shared_ptr<const FolderOrder> order;
    std::chrono::steady_clock::time_point read_at;
  };
  void drop_expired(std::chrono::steady_clock::time_point now);

  Limits limits_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::list<Kept> kept_;  // newest first
  size_t names_ = 0;
};

}  // namespace ov::files
