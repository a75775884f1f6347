#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/messages.hpp"
#include "core/part_file.hpp"
#include "core/working_folders.hpp"
#include "files/local_files.hpp"
#include "platform/rename_no_replace.hpp"
#include "ssh/connection.hpp"
#include "ssh/sftp.hpp"
#include "transfer/legs.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kOpenLocalFolderFirst = "받을 로컬 폴더를 먼저 열어주세요.";
constexpr std::string_view kTooManySshFiles = "파일이 너무 많아요(5만 개 넘음). 폴더를 나눠 옮겨주세요.";
constexpr std::string_view kTooManyPanelFiles = "파일이 너무 많아요(2만 개 넘음). 폴더를 나눠 옮겨주세요.";
constexpr std::string_view kNotFoundThere = "을(를) 찾지 못했어요.";
constexpr std::string_view kLeadsOutside = "받을 자리가 받는 폴더 밖으로 이어져요.";
constexpr size_t kMaxSshPullFiles = 50000;
constexpr size_t kMaxPanelPullFiles = 20000;
constexpr size_t kLstatsAtOnce = 512;
// Files of a pull from a host in flight at once: small files cost a few
// round trips each, which overlap.
constexpr unsigned kSshPullsAtOnce = 8;

struct RemoteFile {
  std::string path;
  std::string relative;
  uint64_t size = 0;
  std::optional<std::string> refused;  // a walked name that may not be written here
};

struct RemoteItems {
  std::vector<RemoteFile> files;
  std::vector<std::string> folders;
};

// A walked name is written locally only when it is a plain name as it is,
// and one of the app's own only where the app keeps none.
std::optional<std::string> refused_name(const std::string& name, const std::string& relative,
                                        const ItemRefusal& refuse) {
  auto checked = check_item_name(name);
  if (!checked) return checked.error();
  if (*checked != name) return std::string(kBadItemName);
  return refuse(relative);
}

Result<RemoteItems> collect_ssh_items(SftpHandle& sftp, const std::string& from_dir,
                                      const std::vector<std::string>& names, const ItemRefusal& refuse) {
  struct Entry {
    std::string path, relative;
    SftpAttributes info;
  };
  std::vector<Entry> stack;
  RemoteItems items;
  for (const std::string& name : names) {
    auto checked = check_item_name(name);
    if (!checked) return fail(checked.error());
    // the chosen items may be links; nothing below them is followed
    std::string path = join_pane_path(from_dir, *checked);
    if (auto refused = refuse(*checked)) {
      items.files.push_back({path, *checked, 0, refused});
      continue;
    }
    auto info = sftp.stat(path);
    if (!info) return fail(path + ": " + info.error());
    stack.push_back({path, *checked, *info});
  }
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    if (entry.info.link) continue;
    if (!entry.info.directory) {
      // a FIFO or a device would hold the read open for good
      std::optional<std::string> refused;
      if (!entry.info.regular) refused = std::string(files::kNotAFile);
      items.files.push_back({entry.path, entry.relative, entry.info.size, refused});
      if (items.files.size() > kMaxSshPullFiles) return fail(std::string(kTooManySshFiles));
      continue;
    }
    items.folders.push_back(entry.relative);
    auto listed = sftp.list_dir(entry.path);
    if (!listed) return fail(entry.path + ": " + listed.error());
    // what each child is, asked of the host many at a time
    std::vector<std::string> paths;
    for (const SftpEntry& child : *listed) paths.push_back(entry.path + "/" + child.name);
    std::vector<Result<SftpAttributes>> infos;
    for (size_t at = 0; at < paths.size(); at += kLstatsAtOnce) {
      std::vector<std::string> some(paths.begin() + static_cast<ptrdiff_t>(at),
                                    paths.begin() + static_cast<ptrdiff_t>(std::min(paths.size(), at + kLstatsAtOnce)));
      for (auto& info : sftp.lstats(some)) infos.push_back(std::move(info));
    }
    for (size_t i = 0; i < listed->size(); ++i) {
      const SftpEntry& child = (*listed)[i];
      std::string relative = entry.relative + "/" + child.name;
      if (auto refused = refused_name(child.name, relative, refuse)) {
        items.files.push_back({paths[i], relative, 0, refused});
        continue;
      }
      if (!infos[i]) return fail(paths[i] + ": " + infos[i].error());
      stack.push_back({paths[i], relative, *infos[i]});
    }
    if (items.files.size() > kMaxSshPullFiles) return fail(std::string(kTooManySshFiles));
  }
  return items;
}

Result<RemoteItems> collect_panel_items(const panel::PanelTarget& target, const std::string& from_dir,
                                        const std::vector<std::string>& names, const ItemRefusal& refuse) {
  struct Entry {
    std::string path, relative;
    bool directory;
    uint64_t size;
  };
  std::string base = strip_panel_folder(from_dir);
  auto listed = target.api.list_files(target.ref, base);
  if (!listed) return fail(listed.error());
  std::vector<Entry> stack;
  RemoteItems items;
  for (const std::string& name : names) {
    auto checked = check_item_name(name);
    if (!checked) return fail(checked.error());
    auto row = std::find_if(listed->begin(), listed->end(), [&](const FileRow& r) { return r.name == *checked; });
    if (row == listed->end()) return fail(*checked + std::string(kNotFoundThere));
    if (auto refused = refuse(*checked)) {
      items.files.push_back({join_panel_item(base, *checked), *checked, row->sizeBytes, refused});
      continue;
    }
    stack.push_back({join_panel_item(base, *checked), *checked, row->directory, row->sizeBytes});
  }
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    if (entry.directory) {
      items.folders.push_back(entry.relative);
      auto rows = target.api.list_files(target.ref, entry.path);
      if (!rows) return fail(rows.error());
      for (const FileRow& row : *rows) {
        std::string relative = entry.relative + "/" + row.name;
        if (auto refused = refused_name(row.name, relative, refuse))
          items.files.push_back({entry.path + "/" + row.name, relative, row.sizeBytes, refused});
        else
          stack.push_back({entry.path + "/" + row.name, relative, row.directory, row.sizeBytes});
      }
    } else {
      items.files.push_back({entry.path, entry.relative, entry.size, std::nullopt});
    }
    if (items.files.size() > kMaxPanelPullFiles) return fail(std::string(kTooManyPanelFiles));
  }
  return items;
}

// Every folder between the target folder and the file must be a real folder,
// so that a link placed there cannot carry the file elsewhere.
bool stays_inside(const std::string& to_dir, const std::string& relative) {
  std::string at = to_dir;
  size_t start = 0;
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
    at = join_pane_path(at, relative.substr(start, slash - start));
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    start = slash + 1;
  }
  return true;
}

// The files of a pull land in a working folder (core/working_folders.hpp)
// inside their own folder first and take their names only once whole, so a
// kill or a lost link leaves no part of a file under its name, and the next
// start takes away what was left. One working folder per folder, made on
// first use and gone with the pull.
class Landing {
 public:
  struct Spot {
    WorkingFolder* folder;
    std::string inner;  // the file's name in the working folder
    std::string path;   // and its path
  };
  Result<Spot> spot_for(const std::string& local) {
    fs::path target(local);
    std::string folder = target.parent_path().string();
    std::lock_guard held(lock_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd) return fail(msg::failure_reason(errno));
      auto made = WorkingFolder::make("transfer", folder, "", fd.get());
      if (!made) return fail(made.error());
      it = folders_.emplace(folder, std::move(*made)).first;
    }
    std::string inner = std::to_string(++files_);
    return Spot{&it->second, inner, (fs::path(folder) / it->second.name() / inner).string()};
  }
  // Never over an item that appeared under the name meanwhile.
  static Result<> keep(const Spot& spot, const std::string& local) {
    std::string name = fs::path(local).filename().string();
    if (auto renamed = platform::rename_no_replace_at(spot.folder->fd(), spot.inner, spot.folder->parent_fd(), name);
        !renamed)
      return fail(msg::failure_reason(renamed.error()));
    return {};
  }

 private:
  std::mutex lock_;
  std::map<std::string, WorkingFolder> folders_;
  uint64_t files_ = 0;
};

// A step for each piece a transfer writes; a test build's call tool ends the
// process at a chosen one, as a kill -9 would.
void transfer_step() {
  static std::atomic<int> pieces{0};
  working_step("transfer", ++pieces);
}

enum class FileOutcome { Sent, Cancelled, Failed };

struct FileEnd {
  FileOutcome outcome;
  std::string reason;
};

FileEnd download_ssh_file(SftpHandle& sftp, ProgressEvents& events, const RemoteFile& file,
                          const std::string& target, uint32_t index, uint32_t count) {
  auto remote = sftp.open_read(file.path);
  if (!remote) return {FileOutcome::Failed, file.path + ": " + remote.error()};
  auto part = PartFile::create_beside(target);
  if (!part) return {FileOutcome::Failed, part.error()};
  transfer_step();
  uint64_t done = 0;
  bool cancelled = false;
  auto read = remote->read_to_end(
      [&](std::string_view piece) -> Result<> {
        if (is_job_cancelled(events.job())) {
          cancelled = true;
          return fail("cancelled");
        }
        if (auto written = part->write(piece); !written) return written;
        transfer_step();
        done += piece.size();
        events.running(file.relative, done, file.size, index, count);
        return {};
      },
      file.size);
  if (cancelled) return {FileOutcome::Cancelled, {}};
  if (!read) return {FileOutcome::Failed, read.error()};
  if (auto kept = part->keep(target); !kept) return {FileOutcome::Failed, kept.error()};
  return {FileOutcome::Sent, {}};
}

FileEnd download_panel_file(const panel::PanelTarget& target, ProgressEvents& events, const RemoteFile& file,
                            const std::string& local, uint32_t index, uint32_t count) {
  auto done = target.api.download_to_path(target.ref, file.path, local, [&](uint64_t received, uint64_t stated) {
    transfer_step();
    events.running(file.relative, received, stated ? stated : file.size, index, count);
  });
  if (!done) return {FileOutcome::Failed, done.error()};
  return {FileOutcome::Sent, {}};
}

}  // namespace

Result<TransferResult> pull_items(ProgressEvents& events, const Side& from, const std::string& from_dir,
                                  const std::vector<std::string>& names, const std::string& to_dir) {
  if (trim(to_dir).empty()) return fail(std::string(kOpenLocalFolderFirst));
  std::shared_ptr<SshConnection> connection;
  std::shared_ptr<SftpHandle> sftp;
  std::optional<panel::PanelTarget> target;
  Result<RemoteItems> items = RemoteItems{};
  // the local rule: none of the app's names in a server folder of this computer
  ItemRefusal refuse = app_names_refused_in(Side::local(), to_dir);
  if (from.kind == SideKind::Ssh) {
    auto connected = ssh_connect(from.id);
    if (!connected) return fail(connected.error());
    connection = *connected;
    auto opened = ssh_open_sftp(*connection);
    if (!opened) return fail(opened.error());
    sftp = *opened;
    items = collect_ssh_items(*sftp, from_dir, names, refuse);
  } else {
    auto resolved = panel_side_target(from.id);
    if (!resolved) return fail(resolved.error());
    target = std::move(*resolved);
    // nor are they asked of a panel, where they are the app's own (its trash)
    // and a folder of theirs would fail the whole walk
    refuse = [here = std::move(refuse), there = app_names_refused_in(from, from_dir)](std::string_view relative) {
      if (auto why = there(relative)) return why;
      return here(relative);
    };
    items = collect_panel_items(*target, from_dir, names, refuse);
  }
  if (!items) return fail(items.error());

  std::vector<WalkedItem> walked;
  for (const RemoteFile& file : items->files) walked.push_back({file.relative, file.refused.has_value()});
  // a folder that holds only refused items is not made here
  for (const std::string& folder : folders_worth_making(items->folders, walked)) {
    std::error_code ignored;
    if (stays_inside(to_dir, folder)) fs::create_directories(join_pane_path(to_dir, folder), ignored);
  }
  Landing landing;
  TransferCount count;
  std::mutex counting;  // guards count between the workers
  auto total = static_cast<uint32_t>(items->files.size());
  std::atomic<uint32_t> next{0};
  std::atomic<bool> stop{false};
  auto cancelled = [&] {
    std::lock_guard held(counting);
    count.result.cancelled = true;
    stop = true;
  };
  auto failed = [&](const RemoteFile& file, uint32_t index, const std::string& reason) {
    std::lock_guard held(counting);
    count.failed(events, file.relative, file.size, index, total, reason);
  };
  auto work = [&] {
    for (uint32_t i = next++; i < total && !stop; i = next++) {
      const RemoteFile& file = items->files[i];
      uint32_t index = i + 1;
      if (is_job_cancelled(events.job())) return cancelled();
      if (file.refused) {
        failed(file, index, *file.refused);
        continue;
      }
      if (!stays_inside(to_dir, file.relative)) {
        failed(file, index, std::string(kLeadsOutside));
        continue;
      }
      std::string local = join_pane_path(to_dir, file.relative);
      struct stat info {};
      if (::lstat(local.c_str(), &info) == 0) {
        std::lock_guard held(counting);
        count.skipped(events, file.relative, file.size, index, total);
        continue;
      }
      auto spot = landing.spot_for(local);
      FileEnd end = !spot  ? FileEnd{FileOutcome::Failed, spot.error()}
                    : sftp ? download_ssh_file(*sftp, events, file, spot->path, index, total)
                           : download_panel_file(*target, events, file, spot->path, index, total);
      if (end.outcome == FileOutcome::Sent)
        if (auto kept = Landing::keep(*spot, local); !kept) end = {FileOutcome::Failed, kept.error()};
      if (end.outcome == FileOutcome::Cancelled) return cancelled();
      if (end.outcome == FileOutcome::Failed) {
        failed(file, index, end.reason);
        continue;
      }
      std::lock_guard held(counting);
      ++count.result.sent;
    }
  };
  // a panel takes its files one at a time
  unsigned workers = sftp ? std::min<unsigned>(kSshPullsAtOnce, std::max<uint32_t>(total, 1)) : 1;
  {
    std::vector<std::jthread> helpers;
    for (unsigned w = 1; w < workers; ++w) helpers.push_back(start_thread([&](std::stop_token) { work(); }));
    work();
  }
  return count.result;
}

}  // namespace ov
