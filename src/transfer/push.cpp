/*
 * Sends files and folders of this computer to an SSH host or a panel. push_items collects the
 * local items, opens the destination, sweeps what earlier pushes left, makes the folders and then
 * takes the files one by one. A file goes up under a working name and is renamed to its real one
 * only when whole, so a push cut off halfway leaves no partial file under the target name. The
 * per-file functions hand back a PushEnd, which push_items turns into counts; a file that fails
 * does not stop the ones after it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/part_file.hpp"
#include "core/working_folders.hpp"
#include "panel/panel_working.hpp"
#include "ssh/connection.hpp"
#include "ssh/sftp.hpp"
#include "ssh/working_files.hpp"
#include "transfer/legs.hpp"

namespace ov {
namespace {

// The most that one read and one send carry: a 600 KiB file takes at least three reads with data,
// then one that returns 0.
constexpr size_t kPushChunk = 256 * 1024;

enum class PushOutcome { Sent, Skipped, Cancelled, Failed };

// reason is filled only for Failed; the other outcomes carry an empty one.
struct PushEnd {
  PushOutcome outcome;
  std::string reason;
};

// Owns the descriptor: it is closed on destruction, and copying is ruled out because two owners
// would close the same number twice. Check open() before calling read().
class LocalReader {
 public:
  explicit LocalReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // errno is turned into text right here, since a later call may overwrite it.
    if (fd_ < 0) error_ = msg::failure_reason(errno);
  }
  ~LocalReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LocalReader(const LocalReader&) = delete;
  LocalReader& operator=(const LocalReader&) = delete;
  const std::string& error() const { return error_; }
  bool open() const { return fd_ >= 0; }
  // Hands back the bytes read, which may be fewer than capacity, and 0 at the end of the file. A
  // read that a signal interrupted is tried again rather than reported as a failure.
  Result<size_t> read(char* into, size_t capacity) {
    for (;;) {
      ssize_t got = ::read(fd_, into, capacity);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return fail(msg::failure_reason(errno));
    }
  }

 private:
  int fd_;
  std::string error_;
};

// A step for each piece a push sends; a test build's call tool ends the
// process at a chosen one, as a kill -9 would.
void push_step() {
  // One counter for the whole process, so the numbers run on from one file and one push to the
  // next.
  static std::atomic<int> pieces{0};
  working_step("transfer", ++pieces);
}

// Where a push to a host writes: the file's working name beside its target,
// recorded (ssh/working_files.hpp) as a path below "/" on the host, so that
// a later push to the host takes away what a killed app or a lost link left.
struct SshPush {
  // Both references are borrowed: push_items keeps the connection and the handle alive for its
  // whole loop.
  SshConnection& connection;
  SftpHandle& sftp;
  std::string host_id;
};

PushEnd upload_ssh_file(const SshPush& to, ProgressEvents& events, const LocalFile& file, const std::string& target,
                        uint32_t index, uint32_t count) {
  // Opened before anything is made on the host, so an unreadable local file leaves nothing there
  // to take away.
  LocalReader local(file.path);
  if (!local.open()) return {PushOutcome::Failed, local.error()};
  auto [dir, name] = split_last_slash(target);
  std::string working = join_pane_path(dir, working_upload_name(name));
  // The root is "/", the same one push_items sweeps, so the leading slash is cut: "/srv/a" is
  // recorded as "srv/a". A path that is still relative gives an empty list.
  WorkingFiles held(to.host_id, "/", working.starts_with('/') ? std::vector<std::string>{working.substr(1)}
                                                              : std::vector<std::string>{},
                    {});
  auto remote = to.sftp.open_new(working);
  if (!remote) return {PushOutcome::Failed, target + ": " + remote.error()};
  // For the exits between opening the remote file and the rename: the handle is closed first, then
  // the working file is discarded.
  auto give_up = [&](PushOutcome outcome, std::string reason) {
    (void)remote->close();
    held.discard(to.connection);
    return PushEnd{outcome, std::move(reason)};
  };
  std::string buffer(kPushChunk, '\0');
  uint64_t done = 0;
  for (;;) {
    // Asked before each piece, so a cancel during a large file does not wait for the rest of it.
    if (is_job_cancelled(events.job())) return give_up(PushOutcome::Cancelled, {});
    auto got = local.read(buffer.data(), buffer.size());
    if (!got) return give_up(PushOutcome::Failed, got.error());
    if (*got == 0) break;
    if (auto written = remote->send(std::string_view(buffer.data(), *got)); !written)
      return give_up(PushOutcome::Failed, written.error());
    push_step();
    done += *got;
    events.running(file.relative, done, file.size, index, count);
  }
  // Both settle and close must succeed before the rename, or a file whose write error shows up
  // only now would get the target name.
  if (auto settled = remote->settle(); !settled) return give_up(PushOutcome::Failed, settled.error());
  if (auto closed = remote->close(); !closed) return give_up(PushOutcome::Failed, closed.error());
  // a plain rename never replaces: an item that appeared since the check stays
  if (auto moved = to.sftp.rename(working, target); !moved) {
    held.discard(to.connection);
    // lstat does not follow links, so a link that points nowhere also counts as an item there and
    // the file is skipped. If nothing is found, the rename's own error is reported.
    if (to.sftp.lstat(target)) return {PushOutcome::Skipped, {}};
    return {PushOutcome::Failed, target + ": " + moved.error()};
  }
  held.done();
  return {PushOutcome::Sent, {}};
}

// The same on a panel: sent under a working name (panel/panel_working.hpp)
// and renamed by the panel, which never renames over an item.
PushEnd upload_panel_file(const panel::PanelTarget& target, ProgressEvents& events, const LocalFile& file,
                          const std::string& remote_path, uint32_t index, uint32_t count) {
  auto [folder_part, name_part] = split_last_slash(remote_path);
  std::string folder(folder_part), name(name_part);
  std::string working = working_upload_name(name);
  std::string working_path = join_panel_item(folder, working);
  events.running(file.relative, 0, file.size, index, count);
  LocalReader local(file.path);
  if (!local.open()) return {PushOutcome::Failed, local.error()};
  panel::PanelWorkingNames held(target, {working_path});
  // The content is pulled through this callback, so the file is never held whole here. A read
  // error is passed on as the callback's result, and the 0 at the end of the file counts as no
  // step.
  auto sent = target.api.upload_stream(target.ref, folder, working, file.size, [&](char* into, size_t capacity) {
    auto got = local.read(into, capacity);
    if (got && *got > 0) push_step();
    return got;
  });
  if (!sent) {
    held.discard();
    return {PushOutcome::Failed, sent.error()};
  }
  if (auto moved = target.api.rename_file(target.ref, working_path, remote_path); !moved) {
    held.discard();
    // Asked only after the rename failed: an item that is there now turns the failure into a skip.
    // When this look fails too, the rename's error is the one reported.
    auto present = panel::list_panel_dir_if_present(target.api, target.ref, remote_path);
    if (present && *present != panel::ItemKind::Absent) return {PushOutcome::Skipped, {}};
    return {PushOutcome::Failed, moved.error()};
  }
  held.done();
  // The callback above reports no progress, so the full size is announced once the file has its
  // real name.
  events.running(file.relative, file.size, file.size, index, count);
  return {PushOutcome::Sent, {}};
}

}  // namespace

Result<TransferResult> push_items(ProgressEvents& events, const std::string& from_dir,
                                  const std::vector<std::string>& names, const Side& to, const std::string& to_dir) {
  // Refused files stay in the list with their reason: the loop counts them as failed, and they
  // keep their place in the numbering.
  auto items = collect_local_items(from_dir, names, app_names_refused_in(to, to_dir));
  if (!items) return fail(items.error());
  std::vector<WalkedItem> walked;
  for (const LocalFile& file : items->files) walked.push_back({file.relative, file.refused.has_value()});
  // a folder that holds only refused items is not made there
  const std::vector<std::string> folders = folders_worth_making(items->folders, walked);
  std::shared_ptr<SshConnection> connection;
  // Set only for an SSH destination, as target is only for a panel; the loop picks its path by
  // testing this one.
  std::shared_ptr<SftpHandle> sftp;
  std::optional<panel::PanelTarget> target;
  std::string base = strip_panel_folder(to_dir);
  std::string host_dir = to_dir;
  if (to.kind == SideKind::Ssh) {
    auto connected = ssh_connect(to.id);
    if (!connected) return fail(connected.error());
    connection = *connected;
    auto opened = ssh_open_sftp(*connection);
    if (!opened) return fail(opened.error());
    sftp = *opened;
    // the working files are recorded by their paths on the host
    if (!host_dir.starts_with('/'))
      if (auto real = sftp->realpath(host_dir)) host_dir = *real;
    // what an earlier push to this host left
    sweep_working_files(*connection, to.id, "/");
    // Failures are passed over: a folder may already exist, and one that is really missing shows
    // up as failures of the files meant for it.
    for (const std::string& folder : folders) (void)sftp->mkdir(join_pane_path(to_dir, folder));
  } else {
    auto resolved = panel_side_target(to.id);
    if (!resolved) return fail(resolved.error());
    target = std::move(*resolved);
    panel::sweep_panel_working_names(*target);
    // Parents must come before what they hold, so folders are ordered by their slashes: "a" (0),
    // "a/b" (1), "a/b/c" (2). Equal depths keep their order.
    std::vector<std::string> shallow_first = folders;
    std::stable_sort(shallow_first.begin(), shallow_first.end(), [](const std::string& a, const std::string& b) {
      return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& folder : shallow_first) {
      auto [above, name] = split_last_slash(folder);
      // "a/b" is made as "b" inside "a" below base; "a" has nothing above it and goes straight
      // into base.
      std::string parent = above.empty() ? base : join_panel_item(base, std::string(above));
      (void)target->api.create_folder(target->ref, parent, std::string(name));
    }
  }

  TransferCount count;
  auto total = static_cast<uint32_t>(items->files.size());
  for (uint32_t i = 0; i < total; ++i) {
    const LocalFile& file = items->files[i];
    uint32_t index = i + 1;
    if (is_job_cancelled(events.job())) {
      count.result.cancelled = true;
      break;
    }
    PushEnd end;
    if (file.refused) {
      end = {PushOutcome::Failed, *file.refused};
    } else if (sftp) {
      std::string remote = join_pane_path(host_dir, file.relative);
      // stat follows links, so a link that points nowhere looks absent here; the rename then
      // refuses and upload_ssh_file reports the skip.
      end = sftp->stat(remote) ? PushEnd{PushOutcome::Skipped, {}}
                               : upload_ssh_file({*connection, *sftp, to.id}, events, file, remote, index, total);
    } else {
      std::string remote = join_panel_item(base, file.relative);
      // A look that fails counts the file as failed, since it cannot tell whether something is
      // there; only a clear Absent lets the upload start.
      auto present = panel::list_panel_dir_if_present(target->api, target->ref, remote);
      if (!present) end = {PushOutcome::Failed, present.error()};
      else if (*present != panel::ItemKind::Absent) end = {PushOutcome::Skipped, {}};
      else end = upload_panel_file(*target, events, file, remote, index, total);
    }
    switch (end.outcome) {
      case PushOutcome::Sent: ++count.result.sent; break;
      case PushOutcome::Skipped: count.skipped(events, file.relative, file.size, index, total); break;
      case PushOutcome::Failed: count.failed(events, file.relative, file.size, index, total, end.reason); break;
      // The file cut off here enters no count. Files sent before it stay counted, and the caller
      // gets a successful Result with cancelled set, not an error.
      case PushOutcome::Cancelled: count.result.cancelled = true; break;
    }
    if (count.result.cancelled) break;
  }
  return count.result;
}

}  // namespace ov
