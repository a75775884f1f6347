#include "cores/upgrade.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "backups/backup_store.hpp"
#include "backups/local_backup.hpp"
#include "base/text.hpp"
#include "console/alerts.hpp"
#include "core/audit_log.hpp"
#include "core/guarded.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_moves.hpp"
#include "core/workers.hpp"
#include "core/working_folders.hpp"
#include "cores/core_download.hpp"
#include "cores/core_swap.hpp"
#include "cores/ssh_upgrade.hpp"
#include "cores/upgrade_history.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_target.hpp"
#include "servers/stopped_guard.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

constexpr std::string_view kUpgradeCategory = "업그레이드";
constexpr std::string_view kUpgradeAction = "서버 업그레이드";
constexpr std::string_view kRollbackAction = "업그레이드 복원";
constexpr std::string_view kNoCoreFile = "교체할 서버 jar 파일을 찾을 수 없어요.";
constexpr std::string_view kNothingToUndo = "복원할 업그레이드 기록이 없어요.";
constexpr std::string_view kOtherFileInTheWay =
    "새 코어가 들어갈 자리에 서버 코어가 아닌 다른 파일이 있어 업그레이드하지 않았어요. 그 파일을 옮기거나 지운 다음 "
    "다시 해주세요: ";
constexpr std::string_view kPanelCoreRefused = "패널 서버의 코어는 여기서 바꿀 수 없어요. 패널에서 버전을 바꿔주세요.";

// An upgrade and a rollback of one server never overlap.
KeyedLocks<std::string>& swap_locks() {
  static KeyedLocks<std::string> locks;
  return locks;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return strip_verbatim_prefix(real);
}

fs::path core_target(const ServerInstance& server, const fs::path& folder) {
  return folder / (server.core == "Pumpkin" ? std::string(kPumpkinExecutable) : std::string("server.jar"));
}

// The core file the server runs now: its recorded file when that exists, else
// what the folder holds.
std::optional<fs::path> current_core_file(const ServerInstance& server, const fs::path& folder) {
  if (server.core == "Pumpkin") return find_pumpkin_exe(server.serverJar, folder);
  if (server.serverJar)
    if (auto file = existing_file(fs::path(*server.serverJar))) return file;
  return find_server_jar(folder);
}

// The server when it lives on an SSH host; none for a local one. A panel
// server's core is the panel's own: refused, since its path is no folder.
Result<std::optional<ServerInstance>> find_place_server(std::string_view id) {
  auto server = find_instance(id);
  if (!server) return server.error() == kInstanceNotFound ? Result<std::optional<ServerInstance>>{} : fail(server.error());
  if (is_panel_server(*server)) return fail(std::string(kPanelCoreRefused));
  if (is_ssh_server(*server)) return std::optional(std::move(*server));
  return std::optional<ServerInstance>{};
}

void remove_folder(const fs::path& folder) { (void)platform::remove_tree(folder); }

// A file's folder held open, and the file's place in it.
struct OpenPlace {
  platform::UniqueFd dir;
  WholePlace place;
};

Result<OpenPlace> open_place(const fs::path& file) {
  fs::path folder = file.parent_path();
  platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(msg::failure_reason(errno));
  OpenPlace open{std::move(dir), {}};
  open.place = WholePlace{folder, "", open.dir.get(), file.filename().native()};
  return open;
}

// Another name for `file` at `kept` (the very file, or a whole copy on
// another disk): `file` stays where it is.
Result<> keep_copy(const fs::path& file, const fs::path& kept) {
  auto from = open_place(file);
  if (!from) return fail(from.error());
  auto to = open_place(kept);
  if (!to) return fail(to.error());
  if (auto put = keep_file_whole(from->dir.get(), from->place.name, to->place); !put) return fail(put.error().reason);
  return {};
}

// `from` takes the name `to` in one rename, over the file there when
// `replace`, else never over anything: on one disk as another name of the
// very file, else as a whole copy beside `to`. `from` stays where it is;
// `to` is as it was unless this succeeds.
Result<> put_copy_over(const fs::path& from, const fs::path& to, bool replace) {
  struct stat st {};
  auto source = platform::open_file_at(AT_FDCWD, from.c_str(), false, &st);
  if (!source) return fail(msg::failure_reason(source.error()));
  auto at = open_place(to);
  if (!at) return fail(at.error());
  auto copy = WholeCopy::of_file(source->get(), at->place, st.st_mode & 07777);
  if (!copy) return fail(copy.error().reason);
  if (auto named = copy->name(replace); !named) return fail(named.error().reason);
  return {};
}

// Takes away a file the app made; what could not go is said, after a space.
std::string remove_made(const fs::path& file) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return "";
  return " " + msg::copy_left_at(path_text(file), msg::failure_reason(errno));
}

// A copy a failed step no longer needs goes; the reply says if it stays.
Result<UpgradeHistoryEntry> failed_dropping(const fs::path& copy, std::string text) {
  return fail(text + remove_made(copy));
}

// Whether `name` is `prefix` and a time stamp, and after that nothing or a
// dash and more.
bool stamped_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  size_t end = name.find_first_not_of("0123456789", prefix.size());
  if (end == prefix.size()) return false;
  return end == std::string_view::npos || name[end] == '-';
}

// Whether two plain files (never through a link) hold the same bytes.
bool same_file_bytes(int dir_a, const std::string& a, int dir_b, const std::string& b) {
  struct stat sa {}, sb {};
  auto fa = platform::open_file_at(dir_a, a.c_str(), false, &sa);
  auto fb = platform::open_file_at(dir_b, b.c_str(), false, &sb);
  if (!fa || !fb || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (off_t at = 0; at < sa.st_size;) {
    ssize_t na = ::pread(fa->get(), ba.data(), ba.size(), at);
    ssize_t nb = ::pread(fb->get(), bb.data(), bb.size(), at);
    if (na <= 0 || na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
    at += na;
  }
  return true;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

void announce(App& app, std::string_view id, const std::string& text) {
  console::announce_server_alert(app, id, console::kAlertServer, text, console::AlertWeight::MustPass);
}

}  // namespace

// The old core stays in its place until the new one is whole beside it and
// takes its name in one rename; the copy of the old one a rollback needs is
// made and listed first, and goes again with every failure before the end.
Result<UpgradeHistoryEntry> upgrade_instance(App& app, UpgradeInput input) {
  auto remote = find_place_server(input.id);
  if (!remote) return fail(remote.error());
  std::lock_guard serial(swap_locks().of(input.id));
  if (*remote) return upgrade_ssh_instance(app, **remote, input);
  if (auto stopped = ensure_instance_stopped(app, input.id); !stopped) return fail(stopped.error());
  std::string target = trim(input.targetVersion);
  if (target.empty()) return fail("업그레이드할 Minecraft 버전을 선택해주세요.");
  auto server = find_instance(input.id);
  if (!server) return fail(server.error());
  // an upgrade the history cannot record could never be undone
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  if (server->core == "Forge" || server->core == "NeoForge")
    return fail(
        "Forge·NeoForge는 설치 스크립트 구조가 달라 자동 업그레이드를 아직 지원하지 않아요. 백업 후 새 서버를 "
        "생성한 뒤 설정을 옮겨주세요.");

  auto folder = canonical_path(server->path);
  if (!folder) return fail(folder.error());
  auto found = current_core_file(*server, *folder);
  if (!found) return fail(std::string(kNoCoreFile));
  auto core_file = canonical_path(*found);
  if (!core_file) return fail(core_file.error());
  if (!is_within(*core_file, *folder)) return fail("서버 폴더 밖의 jar 파일은 자동 업그레이드할 수 없어요.");
  // the new core's name holding another file than the core (a paper.jar
  // registered, a server.jar of the user's beside it): that file stays
  fs::path new_core = core_target(*server, *folder);
  if (new_core != *core_file && entry_exists(new_core))
    return fail(kOtherFileInTheWay, path_text(new_core));
  if (!input.skipBackup) {
    auto backups = backups_dir(*server);
    if (!backups) return fail(backups.error());
    std::vector<std::string> left_out;
    if (auto made = create_backup_zip(*folder, "업그레이드 전", *backups, false, &left_out); !made)
      return fail(made.error());
    announce_left_out_links(app, *server, left_out);
  }

  uint64_t stamp = next_upgrade_stamp(*history, server->id, unix_time_secs());
  auto archive = upgrade_archive_dir(server->id);
  if (!archive) return fail(archive.error());
  fs::path work = *archive / ("upgrade-" + std::to_string(stamp));
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) return fail(msg::kCannotCreateUpgradeStaging, msg::failure_reason(ec.value()));

  std::optional<std::string> build;
  if (std::string trimmed = trim(input.targetBuild.value_or("")); !trimmed.empty()) build = trimmed;
  auto downloaded = run_on_network_worker(
      [&] { return install_server_core(app.events(), server->core, target, build, work, ""); });
  if (!downloaded || !*downloaded) {
    remove_folder(work);
    if (!downloaded) return fail(downloaded.error());
    return fail("이 코어의 자동 업그레이드는 아직 지원하지 않아요.");
  }

  std::string old_name = path_text(core_file->filename());
  if (old_name.empty()) {
    remove_folder(work);
    return fail("현재 jar 파일 이름이 형식이 맞지 않아요.");
  }
  fs::path kept = *archive / ("previous-" + std::to_string(stamp) + "-" + old_name);
  UpgradeHistoryEntry entry{server->id, server->version, target, path_text(kept), stamp};
  // journaled before anything is kept, listed or swapped: whatever a kill
  // leaves, the next start makes the list and the history say what the
  // folder holds
  CoreSwap swap{CoreSwap::Kind::Upgrade, server->id, {}, new_core, **downloaded, kept,
                new_core == *core_file ? fs::path() : *core_file, target, build.value_or(""), entry};
  // a step failed with the old core in its place: nothing stays listed and
  // the copy goes; a history that cannot be set back keeps the journal,
  // and the next start sets it back
  auto failed = [&](std::string text, bool listed) -> Result<UpgradeHistoryEntry> {
    remove_folder(work);
    if (listed)
      if (auto taken = unrecord_upgrade(entry); !taken) return fail(text + " " + taken.error());
    drop_core_swap(server->id);
    return failed_dropping(kept, std::move(text));
  };
  if (auto journaled = write_core_swap(swap); !journaled) {
    remove_folder(work);
    return fail(journaled.error());
  }
  working_step("upgrade", 1);
  if (auto copied = keep_copy(*core_file, kept); !copied) {
    drop_core_swap(server->id);
    remove_folder(work);
    return fail(msg::kCannotKeepOldJar, copied.error());
  }
  working_step("upgrade", 2);
  // listed before the swap: while a kill may leave the new core in place, the old one is where a rollback finds it
  if (auto recorded = record_upgrade(entry); !recorded) return failed(recorded.error(), false);
  working_step("upgrade", 3);
  if (auto put = put_copy_over(**downloaded, new_core, new_core == *core_file); !put)
    return failed(std::string(msg::kNewJarNotPut) + put.error(), true);
  working_step("upgrade", 4);

  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, server->id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = target;
    record->coreBuild = build.value_or("");
    record->serverJar = path_text(new_core);
    return {};
  });
  if (!saved) {
    // the list still names the old core: the folder goes back to it
    Result<> back = new_core == *core_file ? put_copy_over(kept, new_core, true) : Result<>();
    if (back && new_core != *core_file && ::unlink(new_core.c_str()) != 0 && errno != ENOENT)
      back = fail(msg::failure_reason(errno));
    if (back) return failed(saved.error(), true);
    // the new core stays, and the journal with it: the next start lists it
    remove_folder(work);
    return fail(saved.error() + " " + msg::new_core_stayed(path_text(kept), back.error()));
  }
  working_step("upgrade", 5);
  if (new_core != *core_file && ::unlink(core_file->c_str()) != 0 && errno != ENOENT)
    announce(app, server->id, msg::old_core_stayed(path_text(*core_file), msg::failure_reason(errno)));
  drop_core_swap(server->id);
  remove_folder(work);
  append_audit_entry(app, server->id, kUpgradeCategory, kUpgradeAction, entry.fromVersion + " → " + entry.toVersion);
  return entry;
}

void recover_host_upgrades() {
  auto servers = load_instances();
  if (!servers) return;
  for (const ServerInstance& server : *servers) {
    if (!is_ssh_server(server)) continue;
    std::lock_guard serial(swap_locks().of(server.id));
    if (auto settled = recover_ssh_core_swap(server); !settled)
      std::fprintf(stderr, "[upgrade] %s\n", settled.error().c_str());
  }
}

void remove_upgrade_leftovers(const ServerInstance& server) {
  if (!is_local_server(server) || server.path.empty()) return;
  std::lock_guard serial(swap_locks().of(server.id));
  auto data = instance_data_path(server.id);
  if (!data) return;
  platform::UniqueFd archive(::open((*data / "upgrade").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!archive) return;
  auto names = platform::entry_names_at(archive.get());
  if (!names) return;
  for (const std::string& name : *names) {
    struct stat st {};
    if (stamped_name(name, "upgrade-") && ::fstatat(archive.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      (void)platform::remove_tree_at(archive.get(), name);
  }
  platform::UniqueFd folder(::open(server.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto history = load_upgrade_history();
  if (!folder || !history || history->unparsed) return;
  std::set<std::string> listed;
  for (const StoredUpgrade& stored : history->entries)
    if (stored.entry.serverId == server.id) listed.insert(fs::path(stored.entry.previousJar).filename().native());
  for (const std::string& name : *names) {
    // previous-<stamp>-<the core's own name>
    if (listed.contains(name) || !stamped_name(name, "previous-")) continue;
    size_t dash = name.find('-', 9);
    if (dash == std::string::npos || dash + 1 == name.size()) continue;
    if (same_file_bytes(archive.get(), name, folder.get(), name.substr(dash + 1)))
      (void)::unlinkat(archive.get(), name.c_str(), 0);
  }
}

// The same way back: the current core stays in its place until the kept one
// takes its name, and the kept one leaves the archive only once the list
// names it.
Result<UpgradeHistoryEntry> rollback_last_upgrade(App& app, std::string id) {
  auto remote = find_place_server(id);
  if (!remote) return fail(remote.error());
  std::lock_guard serial(swap_locks().of(id));
  if (*remote) return rollback_ssh_upgrade(app, **remote);
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  auto upgrades = upgrades_of(*history, id);
  if (upgrades.empty()) return fail(std::string(kNothingToUndo));
  const UpgradeHistoryEntry entry = upgrades.front();
  auto server = find_instance(id);
  if (!server) return fail(server.error());

  auto folder = canonical_path(server->path);
  if (!folder) return fail(folder.error());
  auto restore = canonical_path(entry.previousJar);
  std::error_code ec;
  if (!restore || !fs::is_regular_file(*restore, ec)) return fail("이전 jar 파일을 찾을 수 없어요.");
  auto archive = upgrade_archive_dir(id);
  if (!archive) return fail(archive.error());
  fs::path archive_dir = canonical_path(*archive).value_or(*archive);
  if (!is_within(*restore, *folder) && !is_within(*restore, archive_dir))
    return fail("이전 jar 파일의 경로가 형식이 맞지 않아요.");

  fs::path target = core_target(*server, *folder);
  uint64_t stamp = unix_time_secs();
  fs::path kept_current = archive_dir / ("rollback-" + std::to_string(stamp) + "-" + path_text(target.filename()));
  bool had_current = fs::is_regular_file(fs::symlink_status(target, ec));
  CoreSwap swap{CoreSwap::Kind::Rollback, id, {}, target, *restore, had_current ? kept_current : fs::path(), {},
                entry.fromVersion, {}, entry};
  if (auto journaled = write_core_swap(swap); !journaled) return fail(journaled.error());
  working_step("rollback", 1);
  // the current core's copy goes with every failure while it is in place
  auto failed = [&](std::string text) -> Result<UpgradeHistoryEntry> {
    drop_core_swap(id);
    if (!had_current) return fail(text);
    return failed_dropping(kept_current, text);
  };
  if (had_current)
    if (auto copied = keep_copy(target, kept_current); !copied) {
      drop_core_swap(id);
      return fail(msg::kCannotKeepCurrentJar, copied.error());
    }
  working_step("rollback", 2);
  if (auto put = put_copy_over(*restore, target, true); !put)
    return failed(std::string("이전 jar 파일을 복원할 수 없어요: ") + put.error());
  working_step("rollback", 3);

  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = entry.fromVersion;
    record->serverJar = path_text(target);
    return {};
  });
  if (!saved) {
    // the list still names the newer core: it goes back in place
    Result<> back;
    if (had_current) back = put_copy_over(kept_current, target, true);
    else if (::unlink(target.c_str()) != 0 && errno != ENOENT) back = fail(msg::failure_reason(errno));
    // the older core stays, and the journal with it: the next start lists it
    if (!back) return fail(saved.error() + " " + msg::newer_core_not_back(path_text(kept_current), back.error()));
    return failed(saved.error());
  }
  working_step("rollback", 4);
  // the kept file has done its work: a second rollback finds it gone
  if (::unlink(restore->c_str()) != 0 && errno != ENOENT)
    announce(app, id, msg::copy_left_at(path_text(*restore), msg::failure_reason(errno)));
  drop_core_swap(id);
  append_audit_entry(app, id, kUpgradeCategory, kRollbackAction, entry.fromVersion + " 버전으로 복원");
  return entry;
}

}  // namespace ov::cores
