/*
 * Runs one transfer job between two sides, of which at most one may be local. sftp_transfer picks
 * the way: a push when the source is local, a pull when the destination is, and otherwise a relay
 * that pulls into a temporary folder here and pushes from there. The legs share one
 * ProgressEvents, and the job ends with one closing event whatever the outcome.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/paths.hpp"
#include "core/messages.hpp"
#include "platform/folders.hpp"
#include "platform/local_tree.hpp"
#include "transfer/legs.hpp"
#include "transfer/pane_commands.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kBothLocal = "둘 다 로컬이에요. 한쪽에서 SSH나 패널 서버를 골라주세요.";
constexpr std::string_view kCannotMakeRelay = "임시 폴더를 만들 수 없어요: ";

// Only the user can enter it; the runtime folder is the user's own and is
// emptied at log-out, the cache folder is the fallback.
Result<fs::path> make_relay_folder() {
  fs::path parent;
  if (auto runtime = platform::runtime_dir()) {
    parent = *runtime;
  } else {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value is passed over in favour of the home folder; with no home folder either,
    // ENOENT supplies the reason text.
    if (cache && *cache == '/') parent = fs::path(cache) / kAppIdentifier;
    else if (auto home = platform::home_dir()) parent = *home / ".cache" / kAppIdentifier;
    else return fail(std::string(kCannotMakeRelay) + msg::failure_reason(ENOENT));
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return fail(std::string(kCannotMakeRelay) + msg::failure_reason(error.value()));
  }
  // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
  // afterwards.
  std::string pattern = (parent / "drovank-relay-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail(std::string(kCannotMakeRelay) + msg::failure_reason(errno));
  ::chmod(pattern.c_str(), 0700);
  return fs::path(pattern);
}

Result<TransferResult> relay_transfer(ProgressEvents& events, const Side& from, const std::string& from_dir,
                                      const std::vector<std::string>& names, const Side& to,
                                      const std::string& to_dir) {
  auto relay = make_relay_folder();
  if (!relay) return fail(relay.error());
  std::string folder = relay->string();
  // Wrapped in a lambda so that each early return still reaches the removal of the relay folder
  // below.
  Result<TransferResult> result = [&]() -> Result<TransferResult> {
    auto first = pull_items(events, from, from_dir, names, folder);
    if (!first || first->cancelled) return first;
    std::vector<std::string> arrived;
    for (const std::string& name : names) {
      std::string trimmed = check_item_name(name).value_or(name);
      std::error_code error;
      // Only what landed is pushed; a name that did not arrive is left to the first leg's counts.
      // symlink_status looks at the link itself, so one that points nowhere counts as arrived.
      if (fs::exists(fs::symlink_status(*relay / trimmed, error))) arrived.push_back(trimmed);
    }
    auto second = push_items(events, folder, arrived, to, to_dir);
    if (!second) return second;
    // A file that passes both legs must count once, so the first leg's sent is dropped. Five
    // files, one failing in the pull, one skipped and three sent by the push, give sent 3, skipped
    // 1, failed 1.
    TransferResult merged;
    merged.sent = second->sent;
    merged.skipped = first->skipped + second->skipped;
    merged.failed = first->failed + second->failed;
    merged.cancelled = second->cancelled;
    merged.errors = first->errors;
    // The pull's errors come first and the push fills up to five: with 4 and 3, only one of the
    // push's is kept.
    for (std::string& error : second->errors)
      if (merged.errors.size() < 5) merged.errors.push_back(std::move(error));
    return merged;
  }();
  (void)platform::remove_tree(*relay);
  return result;
}

}  // namespace

Result<TransferResult> sftp_transfer(App& app, std::string job, Side from, std::string from_dir,
                                     std::vector<std::string> names, Side to, std::string to_dir) {
  // A cancel left from an earlier run under the same job id would otherwise stop this one at its
  // first check.
  clear_job_cancel(job);
  ProgressEvents events(app, job);
  Result<TransferResult> result = [&]() -> Result<TransferResult> {
    bool from_local = from.kind == SideKind::Local, to_local = to.kind == SideKind::Local;
    if (from_local && to_local) return fail(std::string(kBothLocal));
    if (from_local) return push_items(events, from_dir, names, to, to_dir);
    if (to_local) return pull_items(events, from, from_dir, names, to_dir);
    return relay_transfer(events, from, from_dir, names, to, to_dir);
  }();
  // A failure also closes as "done", told apart by its error text; "cancelled" is used only when a
  // leg returned normally with its flag set.
  if (result) events.emit("", 0, 0, 0, 0, result->cancelled ? "cancelled" : "done", "");
  else events.emit("", 0, 0, 0, 0, "done", result.error());
  clear_job_cancel(job);
  return result;
}

}  // namespace ov
