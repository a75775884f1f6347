#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/text.hpp"
#include "ssh/connection.hpp"
#include "ssh/sftp.hpp"
#include "transfer/legs.hpp"

namespace ov {
namespace {

constexpr size_t kPushChunk = 256 * 1024;

enum class PushOutcome { Sent, Skipped, Cancelled, Failed };

struct PushEnd {
  PushOutcome outcome;
  std::string reason;
};

class LocalReader {
 public:
  explicit LocalReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~LocalReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LocalReader(const LocalReader&) = delete;
  LocalReader& operator=(const LocalReader&) = delete;
  const std::string& error() const { return error_; }
  bool open() const { return fd_ >= 0; }
  Result<size_t> read(char* into, size_t capacity) {
    for (;;) {
      ssize_t got = ::read(fd_, into, capacity);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return fail(std::string(std::strerror(errno)));
    }
  }

 private:
  int fd_;
  std::string error_;
};

PushEnd upload_ssh_file(SftpHandle& sftp, ProgressEvents& events, const LocalFile& file, const std::string& target,
                        uint32_t index, uint32_t count) {
  LocalReader local(file.path);
  if (!local.open()) return {PushOutcome::Failed, local.error()};
  // Created exclusively: an item that appeared since the check is never replaced.
  auto remote = sftp.open_new(target);
  if (!remote) {
    if (sftp.lstat(target)) return {PushOutcome::Skipped, {}};
    return {PushOutcome::Failed, target + ": " + remote.error()};
  }
  auto give_up = [&](PushOutcome outcome, std::string reason) {
    (void)remote->close();
    (void)sftp.remove(target);
    return PushEnd{outcome, std::move(reason)};
  };
  std::string buffer(kPushChunk, '\0');
  uint64_t done = 0;
  for (;;) {
    if (is_job_cancelled(events.job())) return give_up(PushOutcome::Cancelled, {});
    auto got = local.read(buffer.data(), buffer.size());
    if (!got) return give_up(PushOutcome::Failed, got.error());
    if (*got == 0) break;
    if (auto written = remote->send(std::string_view(buffer.data(), *got)); !written)
      return give_up(PushOutcome::Failed, written.error());
    done += *got;
    events.running(file.relative, done, file.size, index, count);
  }
  if (auto settled = remote->settle(); !settled) return give_up(PushOutcome::Failed, settled.error());
  if (auto closed = remote->close(); !closed) {
    (void)sftp.remove(target);
    return {PushOutcome::Failed, closed.error()};
  }
  return {PushOutcome::Sent, {}};
}

PushEnd upload_panel_file(const panel::PanelTarget& target, ProgressEvents& events, const LocalFile& file,
                          const std::string& remote_path, uint32_t index, uint32_t count) {
  auto [folder_part, name_part] = split_last_slash(remote_path);
  std::string folder(folder_part), name(name_part);
  events.running(file.relative, 0, file.size, index, count);
  LocalReader local(file.path);
  if (!local.open()) return {PushOutcome::Failed, local.error()};
  auto sent = target.api.upload_stream(target.ref, folder, name, file.size,
                                       [&](char* into, size_t capacity) { return local.read(into, capacity); });
  if (!sent) return {PushOutcome::Failed, sent.error()};
  events.running(file.relative, file.size, file.size, index, count);
  return {PushOutcome::Sent, {}};
}

}  // namespace

Result<TransferResult> push_items(ProgressEvents& events, const std::string& from_dir,
                                  const std::vector<std::string>& names, const Side& to, const std::string& to_dir) {
  auto items = collect_local_items(from_dir, names);
  if (!items) return fail(items.error());
  std::shared_ptr<SshConnection> connection;
  std::shared_ptr<SftpHandle> sftp;
  std::optional<panel::PanelTarget> target;
  std::string base = strip_panel_folder(to_dir);
  if (to.kind == SideKind::Ssh) {
    auto connected = ssh_connect(to.id);
    if (!connected) return fail(connected.error());
    connection = *connected;
    auto opened = ssh_open_sftp(*connection);
    if (!opened) return fail(opened.error());
    sftp = *opened;
    for (const std::string& folder : items->folders) (void)sftp->mkdir(join_pane_path(to_dir, folder));
  } else {
    auto resolved = panel_side_target(to.id);
    if (!resolved) return fail(resolved.error());
    target = std::move(*resolved);
    std::vector<std::string> folders = items->folders;
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
      return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& folder : folders) {
      auto [above, name] = split_last_slash(folder);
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
    if (sftp) {
      std::string remote = join_pane_path(to_dir, file.relative);
      end = sftp->stat(remote) ? PushEnd{PushOutcome::Skipped, {}}
                               : upload_ssh_file(*sftp, events, file, remote, index, total);
    } else {
      std::string remote = join_panel_item(base, file.relative);
      auto present = panel::list_panel_dir_if_present(target->api, target->ref, remote);
      if (!present) end = {PushOutcome::Failed, present.error()};
      else if (*present != panel::ItemKind::Absent) end = {PushOutcome::Skipped, {}};
      else end = upload_panel_file(*target, events, file, remote, index, total);
    }
    switch (end.outcome) {
      case PushOutcome::Sent: ++count.result.sent; break;
      case PushOutcome::Skipped: count.skipped(events, file.relative, file.size, index, total); break;
      case PushOutcome::Failed: count.failed(events, file.relative, file.size, index, total, end.reason); break;
      case PushOutcome::Cancelled: count.result.cancelled = true; break;
    }
    if (count.result.cancelled) break;
  }
  return count.result;
}

}  // namespace ov
