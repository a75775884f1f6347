#pragma once
// What the two file panes share: item names and paths of each side, the
// panel side's target, the walk over chosen local items, the table of
// cancelled jobs and the "sftp-progress" events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "panel/panel_store.hpp"
#include "records/transfer.hpp"

namespace ov {

class App;

inline constexpr std::string_view kBadItemName = "이름에 빗금이나 ..을 쓸 수 없어요.";
inline constexpr std::string_view kSameNameThere = "받는 쪽에 같은 이름이 있어요.";

// Trimmed; refuses empty, ".", "..", "/", "\" and NUL.
Result<std::string> check_item_name(std::string_view name);
// Every name checked in order; the first refusal ends it.
Result<std::vector<std::string>> check_item_names(const std::vector<std::string>& names);
// Folder + "/" + name ("/" separates on both this computer and SSH hosts).
std::string join_pane_path(std::string_view folder, std::string_view name);
// A panel folder already stripped of "/" at both ends, joined with a name.
std::string join_panel_item(std::string_view folder, std::string_view name);
std::string strip_panel_folder(std::string_view folder);
// The folder above; none for "/" and for a single name.
std::optional<std::string> parent_of_path(std::string_view path);

Result<panel::PanelTarget> panel_side_target(std::string_view instance_id);

// Refuses a name of the app's own work (files::is_app_working_name) for an
// item made in `dir` of `side`, where the app keeps its own work: anywhere
// on an SSH host (the backups beside the server folders, the trash in
// folders not imported yet) or a panel (always in its server's folder), and
// in a server folder of this computer at any depth, through a link too.
// Every road that makes an item on a pane goes through it: the single-side
// commands and both legs of a transfer, for each item they write.
Result<> check_pane_new_name(const Side& side, std::string_view dir, std::string_view name);

struct LocalFile {
  std::string path;
  std::string relative;  // "/"-joined, starting with the chosen name
  uint64_t size = 0;
  std::optional<std::string> refused;  // why an item may not go: not sent, nothing below it walked
};

struct LocalItems {
  std::vector<LocalFile> files;
  std::vector<std::string> folders;  // each before what it holds
};

// One item a walk found, by its path relative to the chosen folder.
struct WalkedItem {
  std::string_view relative;
  bool refused = false;
};

// The folders of a walk (each before what it holds) that are made at the
// target: those that hold something that goes, and those that held nothing
// (an empty folder goes as one). A folder whose every item is refused is
// not made, nor the folders above it for it.
std::vector<std::string> folders_worth_making(const std::vector<std::string>& folders,
                                              const std::vector<WalkedItem>& items);

// Why the item at a relative path may not go, if it may not.
using ItemRefusal = std::function<std::optional<std::string>(std::string_view relative)>;

// check_pane_new_name for the item at each relative path below `dir` of
// `side`, by its own name: what holds it was let through already.
ItemRefusal app_names_refused_in(Side side, std::string dir);

// Links to folders are not followed: a chosen folder never leads elsewhere.
// An item `refuse` answers for is one refused file, whatever it is.
Result<LocalItems> collect_local_items(std::string_view folder, const std::vector<std::string>& names,
                                       const ItemRefusal& refuse = {});

bool is_job_cancelled(std::string_view job);
void clear_job_cancel(std::string_view job);
// Command.
void sftp_cancel(std::string job);

// The "sftp-progress" events of one job: "running" events come at most 20 a
// second, the job's first and last always; every other stage at once.
class ProgressEvents {
 public:
  ProgressEvents(App& app, std::string job) : app_(app), job_(std::move(job)) {}
  void running(const std::string& file, uint64_t sent, uint64_t total, uint32_t index, uint32_t count);
  void emit(const std::string& file, uint64_t sent, uint64_t total, uint32_t index, uint32_t count,
            std::string_view stage, std::string_view note);
  const std::string& job() const { return job_; }

 private:
  App& app_;
  std::string job_;
  std::mutex lock_;  // the files of one job may move side by side
  bool any_sent_ = false;
  std::chrono::steady_clock::time_point last_sent_{};
};

// The counting of one leg of a transfer.
struct TransferCount {
  TransferResult result;
  void skipped(ProgressEvents& events, const std::string& file, uint64_t size, uint32_t index, uint32_t count);
  void failed(ProgressEvents& events, const std::string& file, uint64_t size, uint32_t index, uint32_t count,
              const std::string& reason);
};

}  // namespace ov
