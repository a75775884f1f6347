#include "cores/upgrade.hpp"

#include "backups/backup_store.hpp"
#include "backups/local_backup.hpp"
#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/guarded.hpp"
#include "core/helpers.hpp"
#include "core/workers.hpp"
#include "cores/core_download.hpp"
#include "cores/ssh_upgrade.hpp"
#include "cores/upgrade_history.hpp"
#include "platform/local_tree.hpp"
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
constexpr std::string_view kPanelCoreRefused = "패널 서버의 코어는 여기서 바꿀 수 없어요. 패널에서 버전을 바꿔주세요.";

// An upgrade and a rollback of one server never overlap.
KeyedLocks<std::string>& swap_locks() {
  static KeyedLocks<std::string> locks;
  return locks;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return fail(ec.message());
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

}  // namespace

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
  if (ec) return fail("업그레이드 준비 폴더를 생성할 수 없어요: ", ec.message());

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
  if (auto moved = move_file(*core_file, kept); !moved) {
    remove_folder(work);
    return fail("기존 jar 파일을 보관할 수 없어요: ", moved.error());
  }
  fs::path new_core = core_target(*server, *folder);
  auto put_old_back = [&] {
    if (new_core != *core_file) fs::remove(new_core, ec);
    (void)move_file(kept, *core_file);
  };
  if (auto moved = move_file(**downloaded, new_core); !moved) {
    (void)move_file(kept, *core_file);
    remove_folder(work);
    return fail("새 jar 파일을 교체할 수 없어 기존 파일을 복원했어요: ", moved.error());
  }
  remove_folder(work);

  UpgradeHistoryEntry entry{server->id, server->version, target, path_text(kept), stamp};
  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, server->id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = target;
    record->coreBuild = build.value_or("");
    record->serverJar = path_text(new_core);
    return {};
  });
  if (!saved) {
    // the list still names the old core: it goes back where it was
    put_old_back();
    return fail(saved.error());
  }
  record_upgrade(entry);
  append_audit_entry(app, server->id, kUpgradeCategory, kUpgradeAction, entry.fromVersion + " → " + entry.toVersion);
  return entry;
}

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
  bool had_current = fs::is_regular_file(target, ec);
  if (had_current)
    if (auto moved = move_file(target, kept_current); !moved)
      return fail("현재 jar 파일을 보관할 수 없어요: ", moved.error());
  if (auto moved = move_file(*restore, target); !moved) {
    if (had_current) (void)move_file(kept_current, target);
    return fail("이전 jar 파일을 복원할 수 없어요: ", moved.error());
  }

  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = entry.fromVersion;
    record->serverJar = path_text(target);
    return {};
  });
  if (!saved) {
    // the list still names the newer core: both files go back
    (void)move_file(target, *restore);
    if (had_current) (void)move_file(kept_current, target);
    return fail(saved.error());
  }
  append_audit_entry(app, id, kUpgradeCategory, kRollbackAction, entry.fromVersion + " 버전으로 복원");
  return entry;
}

}  // namespace ov::cores
