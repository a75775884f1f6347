/*
 * Supplies the checks and the local walk that a transfer builds on. Chosen names pass
 * check_item_names, then walk_local turns each into flat lists of files and folders, asking the
 * ItemRefusal about an item before looking at it on disk. Such refusals come from
 * app_names_refused_in, which rests on check_pane_new_name, and folders_worth_making drops the
 * folders that held nothing but refused items. Cancelled jobs sit in one process-wide set under
 * sftp_lock, while the pace of progress events is kept per ProgressEvents object.
 */
#include "transfer/panes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/text.hpp"
#include "files/relative_path.hpp"
#include "json/json.hpp"
#include "platform/local_tree.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"


namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kNotPanelServer = "패널 서버가 아니에요.";
constexpr auto kRunningGap = std::chrono::milliseconds(50);

std::mutex sftp_lock;
// Holds a job from sftp_cancel until clear_job_cancel; std::less<> lets a string_view be looked up
// without building a string.
std::set<std::string, std::less<>> sftp_jobs;

// A file found by the walk, or a link to one, which is sent as that file;
// anything else, a link to a folder included, is left alone.
void add_if_file(int dir_fd, const std::string& name, const std::string& path, const std::string& relative,
                 LocalItems& items) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  // The first look does not follow a link, so a link gets a second one that does. A dangling link
  // fails here and is left out; a link to a folder falls at the S_ISREG test.
  if (S_ISLNK(info.st_mode) && ::fstatat(dir_fd, name.c_str(), &info, 0) != 0) return;
  if (S_ISREG(info.st_mode)) items.files.push_back({path, relative, static_cast<uint64_t>(info.st_size)});
}

// One chosen item: a file, or a folder with everything below it, to any
// depth with one descriptor held. What cannot be read is left out; a folder
// that cannot be listed is still made, empty.
void walk_local(const std::string& path, const std::string& relative, const ItemRefusal& refuse, LocalItems& items) {
  // Records a refused item as a file of size 0 with its reason, so the caller can report it, and
  // stops the walk from going below it. Without a refuse function everything passes.
  auto refused = [&](const std::string& at, const std::string& rel) {
    if (!refuse) return false;
    auto why = refuse(rel);
    if (why) items.files.push_back({at, rel, 0, std::move(why)});
    return why.has_value();
  };
  if (refused(path, relative)) return;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  if (!S_ISDIR(info.st_mode)) return add_if_file(AT_FDCWD, path, path, relative, items);
  items.folders.push_back(relative);
  auto walk = platform::DeepWalk::open(AT_FDCWD, path);
  if (!walk) return;
  // at keeps the raw bytes the file system knows, while rel gets lossy UTF-8, so the two can
  // differ in length and each is cut at its own last slash.
  std::string at = path, rel = relative;
  for (;;) {
    auto name = walk->next();
    if (!name) {
      // Leaving a folder drops the last part of both paths: "/home/a/b" and "a/b" become "/home/a"
      // and "a". At depth 0 the chosen folder itself is finished.
      if (walk->depth() == 0 || !walk->leave()) return;
      at.resize(at.rfind('/'));
      rel.resize(rel.rfind('/'));
      continue;
    }
    std::string child = at + "/" + *name, child_rel = rel + "/" + to_utf8_lossy(*name);
    if (refused(child, child_rel)) continue;
    if (::fstatat(walk->folder(), name->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode)) {
      add_if_file(walk->folder(), *name, child, child_rel, items);
      continue;
    }
    items.folders.push_back(child_rel);
    // The paths move down only once the folder is entered; if that fails they still name the
    // current folder, and the walk goes on with the next sibling.
    if (walk->enter(*name)) {
      at = std::move(child);
      rel = std::move(child_rel);
    }
  }
}

}  // namespace

Result<std::string> check_item_name(std::string_view name) {
  std::string trimmed = trim(name);
  // The length 3 is spelled out because the set holds a NUL, which would otherwise end the literal
  // early.
  if (trimmed.empty() || trimmed == "." || trimmed == ".." ||
      trimmed.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return fail(std::string(kBadItemName));
  return trimmed;
}

std::string join_pane_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return std::string(folder) + std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

std::string join_panel_item(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

std::string strip_panel_folder(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

std::optional<std::string> parent_of_path(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // A path of slashes alone is empty by now, so "/" has no parent. "/srv/a/" gives "/srv", "/srv"
  // gives "/", and a bare "srv" gives none.
  if (path.empty()) return std::nullopt;
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

Result<panel::PanelTarget> panel_side_target(std::string_view instance_id) {
  auto server = find_instance(instance_id);
  if (!server) return fail(server.error());
  if (server->panelHost.empty()) return fail(std::string(kNotPanelServer));
  return panel::resolve_panel_target(*server);
}

namespace {

// A path of this computer with "." and ".." resolved, "//" collapsed and its
// links resolved as far as it exists, as text.
std::string local_path_normal(std::string_view path) {
  fs::path normal = fs::path(std::string(path)).lexically_normal();
  std::error_code ec;
  // Links are resolved in the part that exists and the rest is kept, so a folder not made yet can
  // still be compared; on an error the textual form stands.
  fs::path resolved = fs::weakly_canonical(normal, ec);
  if (!ec) normal = resolved;
  std::string out = normal.generic_string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// An item renamed into a host's file trash would pose as one the app put
// there; a file where a host's backups go would fail every backup after it.
Result<> check_pane_new_name(const Side& side, std::string_view dir, std::string_view name) {
  if (side.kind != SideKind::Local) {
    // nor may anything land inside the app's own folders there
    bool inside_own = false;
    // Tests dir part by part: "a/b/c" asks about "a", "b" and "c". The last part leaves rest
    // empty, which ends the loop.
    for (std::string_view rest = dir; !rest.empty() && !inside_own;) {
      auto slash = rest.find('/');
      inside_own = files::is_app_working_name(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (inside_own || files::is_app_working_name(name)) return fail(std::string(files::kAppWorkingName));
    return {};
  }
  // The name is tested first, so an ordinary one needs neither the server list nor the disk.
  if (!files::is_app_working_name(name)) return {};
  auto servers = load_instances();
  if (!servers) return fail(servers.error());
  std::string here = local_path_normal(dir);
  for (const ServerInstance& server : *servers) {
    if (!server.remoteHost.empty() || !server.panelHost.empty()) continue;
    // An empty path would be a prefix of every folder and match any absolute one.
    if (trim(server.path).empty()) continue;
    std::string folder = local_path_normal(server.path);
    // The prefix must end at a slash: for "/srv/mc", "/srv/mc/world" is inside and "/srv/mc2" is
    // not. The root needs its own case, as its slash is already within the prefix.
    if (here == folder || (here.starts_with(folder) && (folder == "/" || here[folder.size()] == '/')))
      return fail(std::string(files::kAppWorkingName));
  }
  return {};
}

ItemRefusal app_names_refused_in(Side side, std::string dir) {
  // Side and dir are owned by the closure, so it may outlive the caller's strings. A server list
  // that fails to load also comes back as a refusal.
  return [side = std::move(side), dir = std::move(dir)](std::string_view relative) -> std::optional<std::string> {
    auto [above, name] = split_last_slash(relative);
    auto allowed = check_pane_new_name(side, above.empty() ? dir : join_pane_path(dir, above), name);
    if (allowed) return std::nullopt;
    return allowed.error();
  };
}

std::vector<std::string> folders_worth_making(const std::vector<std::string>& folders,
                                              const std::vector<WalkedItem>& items) {
  struct Below {
    bool goes = false, refused = false, wanted = false;
  };
  // The keys are views into folders, which must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, Below> below;
  for (const std::string& folder : folders) below.emplace(folder, Below{});
  // each folder above `relative`, nearest last
  auto above = [&](std::string_view relative, auto&& each) {
    // For "a/b/x" this visits "a", then "a/b", but not the item itself.
    for (size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1))
      if (auto it = below.find(relative.substr(0, slash)); it != below.end()) each(it->second);
  };
  for (const WalkedItem& item : items) above(item.relative, [&](Below& b) { (item.refused ? b.refused : b.goes) = true; });
  for (const std::string& folder : folders) {
    Below& own = below[folder];
    // With "a/b/x" refused and "a/c/y" going, "a" and "a/c" are made and "a/b" is not. An empty
    // folder has neither mark, so it is wanted, and so is each folder above it.
    if (!own.goes && own.refused) continue;
    own.wanted = true;
    above(folder, [](Below& b) { b.wanted = true; });
  }
  std::vector<std::string> made;
  for (const std::string& folder : folders)
    if (below[folder].wanted) made.push_back(folder);
  return made;
}

Result<std::vector<std::string>> check_item_names(const std::vector<std::string>& names) {
  std::vector<std::string> checked;
  for (const std::string& name : names) {
    auto ok = check_item_name(name);
    if (!ok) return fail(ok.error());
    // The trimmed form is what callers must go on with; duplicates are kept.
    checked.push_back(std::move(*ok));
  }
  return checked;
}

Result<LocalItems> collect_local_items(std::string_view folder, const std::vector<std::string>& names,
                                       const ItemRefusal& refuse) {
  auto checked = check_item_names(names);
  if (!checked) return fail(checked.error());
  LocalItems items;
  for (const std::string& name : *checked) walk_local(join_pane_path(folder, name), name, refuse, items);
  return items;
}

bool is_job_cancelled(std::string_view job) {
  std::lock_guard held(sftp_lock);
  return sftp_jobs.find(job) != sftp_jobs.end();
}

void clear_job_cancel(std::string_view job) {
  std::lock_guard held(sftp_lock);
  // Found first and erased by iterator, since erasing by a string_view key needs a newer standard
  // library than finding by one.
  if (auto it = sftp_jobs.find(job); it != sftp_jobs.end()) sftp_jobs.erase(it);
}

void sftp_cancel(std::string job) {
  std::lock_guard held(sftp_lock);
  sftp_jobs.insert(std::move(job));
}

void ProgressEvents::running(const std::string& file, uint64_t sent, uint64_t total, uint32_t index,
                             uint32_t count) {
  auto now = std::chrono::steady_clock::now();
  // The end of the file with the highest index counts as last, even if others are still moving
  // beside it.
  bool last = index == count && sent >= total;
  {
    std::lock_guard held(lock_);
    bool first = !any_sent_;
    if (!first && !last && now - last_sent_ < kRunningGap) return;
    any_sent_ = true;
    last_sent_ = now;
  }
  // Sent after the lock is released, so a slow receiver does not hold up the other workers' time
  // check.
  emit(file, sent, total, index, count, "running", "");
}

void ProgressEvents::emit(const std::string& file, uint64_t sent, uint64_t total, uint32_t index, uint32_t count,
                          std::string_view stage, std::string_view note) {
  SftpProgress payload{job_, file, sent, total, index, count, std::string(stage), std::string(note)};
  app_.events().emit("sftp-progress", json::to_compact(payload));
}

void TransferCount::skipped(ProgressEvents& events, const std::string& file, uint64_t size, uint32_t index,
                            uint32_t count) {
  ++result.skipped;
  events.emit(file, 0, size, index, count, "skipped", kSameNameThere);
}

void TransferCount::failed(ProgressEvents& events, const std::string& file, uint64_t size, uint32_t index,
                           uint32_t count, const std::string& reason) {
  // The result's note carries the file name in front, while the event has its own field for it and
  // gets the bare reason. Nothing here locks, so workers sharing a count must guard it themselves.
  result.note_failure(file + ": " + reason);
  events.emit(file, 0, size, index, count, "failed", reason);
}

}  // namespace ov
