#include "cores/ssh_upgrade.hpp"

#include <cstdio>

#include "base/text.hpp"
#include "console/alerts.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "core/working_folders.hpp"
#include "cores/core_download.hpp"
#include "cores/core_swap.hpp"
#include "cores/upgrade_history.hpp"
#include "platform/local_tree.hpp"
#include "servers/instance_store.hpp"
#include "ssh/archives.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/files.hpp"
#include "ssh/sessions.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/upload_list.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

constexpr std::string_view kNoRemoteCore = "교체할 서버 jar 파일을 찾을 수 없어요.";

std::string host_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

Result<CommandOutput> run_swap_command(std::string_view host, const std::string& command) {
  auto conn = ssh_connect(host);
  if (!conn) return fail(conn.error());
  return ssh_run(**conn, command);
}

// Takes away a copy on the host that a failed step no longer needs; what
// could not go is said, after a space.
std::string drop_host_copy(std::string_view host, const std::string& copy) {
  auto removed = run_swap_command(host, "rm -f -- " + shell_quote(copy));
  auto checked = removed ? check_ssh_output(std::move(*removed)) : Result<std::string>(fail(removed.error()));
  if (checked) return "";
  return " " + msg::copy_left_at(copy, checked.error());
}

// Before a swap: an earlier one whose host could not be asked is settled
// first, or this one waits, so that its journal is never written over.
Result<> settle_earlier_swap(const ServerInstance& server) {
  if (!read_core_swap(server.id)) return {};
  auto settled = recover_ssh_core_swap(server);
  if (!settled) return fail(settled.error());
  if (read_core_swap(server.id)) return fail(std::string(msg::kEarlierSwapUnsettled));
  return {};
}

// The downloaded core's bytes; the work folder is gone afterwards.
Result<std::string> fetch_core_bytes(App& app, const ServerInstance& server, const std::string& version,
                                     const std::optional<std::string>& build, uint64_t stamp) {
  auto archive = upgrade_archive_dir(server.id);
  if (!archive) return fail(archive.error());
  fs::path work = *archive / ("upgrade-" + std::to_string(stamp));
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) return fail("업그레이드 준비 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  auto downloaded =
      run_on_network_worker([&] { return install_server_core(app.events(), server.core, version, build, work, ""); });
  Result<std::string> bytes = fail("이 코어의 자동 업그레이드는 아직 지원하지 않아요.");
  if (!downloaded) bytes = fail(downloaded.error());
  else if (*downloaded) bytes = read_whole_file(**downloaded);
  ec = platform::remove_tree(work);
  return bytes;
}

// After the swap's step failed: the host asked at once which core it holds,
// over a connection of its own, and the list and history settled by its
// answer (whether the swap happened). A host that cannot be asked keeps the
// journal, and the history with it, for the next start: the error then
// says so after the step's own.
Result<bool> settled_after_cut(const ServerInstance& server, const std::string& step_error) {
  auto settled = recover_ssh_core_swap(server);
  if (!settled) return fail(step_error + " " + settled.error());
  if (!*settled) return fail(step_error + " " + std::string(msg::kSwapAskedAtNextStart));
  return **settled;
}

}  // namespace

Result<UpgradeHistoryEntry> upgrade_ssh_instance(App& app, const ServerInstance& server, const UpgradeInput& input) {
  if (auto stopped = ensure_ssh_server_stopped(app, server); !stopped) return fail(stopped.error());
  if (auto earlier = settle_earlier_swap(server); !earlier) return fail(earlier.error());
  std::string target = trim(input.targetVersion);
  if (target.empty()) return fail("업그레이드할 Minecraft 버전을 선택해주세요.");
  if (server.core == "Pumpkin") return fail("SSH 서버의 Pumpkin은 자동 업그레이드를 아직 지원하지 않아요.");
  if (server.core == "Forge" || server.core == "NeoForge")
    return fail(
        "Forge·NeoForge는 설치 스크립트 구조가 달라 자동 업그레이드를 아직 지원하지 않아요. 백업 후 새 서버를 "
        "생성한 뒤 설정을 옮겨주세요.");
  std::string core_name = trim(server.serverJar.value_or(""));
  if (core_name.empty()) return fail(std::string(kNoRemoteCore));
  // an upgrade the history cannot record could never be undone
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  auto progress = [&](std::string_view stage) { emit_remote_upload(app, "upgrade", server.name, stage, 0, 0); };
  if (!input.skipBackup) {
    progress("taring");
    if (auto made = ssh_create_backup(server.remoteHost, server.path, "before-upgrade"); !made)
      return fail(made.error());
  }
  uint64_t stamp = next_upgrade_stamp(*history, server.id, unix_time_secs());
  std::optional<std::string> build;
  if (std::string trimmed = trim(input.targetBuild.value_or("")); !trimmed.empty()) build = trimmed;
  progress("fetching");
  auto bytes = fetch_core_bytes(app, server, target, build, stamp);
  if (!bytes) {
    progress("done");
    return fail(bytes.error());
  }
  progress("swapping");
  auto swapped = [&]() -> Result<std::string> {
    if (core_name.find_first_of("/\\") != std::string::npos) return fail(std::string(kNoRemoteCore));
    std::string folder = host_folder(server.path);
    std::string core_file = folder + "/" + core_name;
    std::string backups = remote_backup_folder(folder);
    std::string kept = backups + "/previous-" + std::to_string(stamp) + "-" + core_name;
    UpgradeHistoryEntry listed{server.id, server.version, target, kept, stamp};
    // journaled here before anything is kept, listed or uploaded there: the
    // next start asks the host which core is in place and makes the list
    // and the history agree
    CoreSwap swap{CoreSwap::Kind::Upgrade, server.id, server.remoteHost, core_file, {}, kept, {}, target,
                  build.value_or(""), listed};
    if (auto journaled = write_core_swap(swap); !journaled) return fail(journaled.error());
    working_step("ssh-upgrade", 1);
    auto failed = [&](std::string text) -> Result<std::string> {
      drop_core_swap(server.id);
      return fail(text + drop_host_copy(server.remoteHost, kept));
    };
    // the old core stays in its place until the upload takes its name; a copy is kept first
    auto copied = run_swap_command(server.remoteHost, "test -f " + shell_quote(core_file) + " && mkdir -p -- " +
                                                          shell_quote(backups) + " && cp -p -- " +
                                                          shell_quote(core_file) + " " + shell_quote(kept));
    if (!copied) return failed(copied.error());
    if (!check_ssh_output(std::move(*copied))) return failed(std::string(kNoRemoteCore));
    working_step("ssh-upgrade", 2);
    // listed before the upload: a kill after it leaves the old core where a rollback finds it
    if (auto recorded = record_upgrade(listed); !recorded) return failed(recorded.error());
    working_step("ssh-upgrade", 3);
    if (auto sent = ssh_upload_file(server.remoteHost, folder, core_name, *bytes); !sent) {
      // a lost connection may have cut off the answer of a move that ran
      auto settled = settled_after_cut(server, sent.error());
      if (!settled) return fail(settled.error());
      if (!*settled) return failed(std::string(msg::kNewJarNotPut) + sent.error());
    }
    working_step("ssh-upgrade", 4);
    return kept;
  }();
  progress("done");
  if (!swapped) return fail(swapped.error());

  UpgradeHistoryEntry entry{server.id, server.version, target, *swapped, stamp};
  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, server.id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = target;
    record->coreBuild = build.value_or("");
    return {};
  });
  // the host holds the new core: the old one is where a rollback finds it,
  // and the journal stays for the next start to list it
  if (!saved) return fail(saved.error() + " " + msg::old_core_listed(entry.previousJar));
  working_step("ssh-upgrade", 5);
  drop_core_swap(server.id);
  append_audit_entry(app, server.id, "업그레이드", audit_action("서버 업그레이드", AuditPlace::Ssh),
                     entry.fromVersion + " → " + entry.toVersion);
  return entry;
}

Result<std::optional<bool>> recover_ssh_core_swap(const ServerInstance& server) {
  auto swap = read_core_swap(server.id);
  if (!swap || swap->host.empty()) return std::nullopt;
  // a journal of another host than the server's now says nothing of its files
  if (swap->host != server.remoteHost) return std::nullopt;
  std::string core = shell_quote(swap->target.native()), kept = shell_quote(swap->kept.native());
  std::string question;
  if (swap->kind == CoreSwap::Kind::Upgrade) {
    // the upload lands whole after the copy: the core is the copy's bytes, or the new one's
    question = "if [ ! -f " + kept + " ] || [ ! -f " + core + " ]; then echo old; elif cmp -s " + core + " " + kept +
               "; then echo old; else echo new; fi";
  } else {
    // the kept core takes the core's name in one move: while it is still
    // kept the core is its bytes or not; once gone, the core is it unless
    // the core is still the copy of the newer one
    std::string incoming = shell_quote(swap->incoming.native());
    question = "if [ ! -f " + core + " ]; then echo old; elif [ -f " + incoming + " ]; then if cmp -s " + core + " " +
               incoming + "; then echo new; else echo old; fi; elif [ -f " + kept + " ] && cmp -s " + core + " " +
               kept + "; then echo old; else echo new; fi";
  }
  auto asked = run_swap_command(server.remoteHost, question);
  if (!asked || asked->status != 0) return std::nullopt;  // an unreachable host: the next start asks again
  std::string said = trim(asked->out);
  if (said != "old" && said != "new") return std::nullopt;
  if (auto done = settle_core_swap(*swap, said == "new"); !done) return fail(done.error());
  // what the swap left that has done its work goes where it still holds the
  // core's bytes: undone, the copy of the core in place; a rollback done,
  // the kept core it put back
  const fs::path& spare = said == "old" ? swap->kept : swap->incoming;
  if (!spare.empty())
    (void)run_swap_command(server.remoteHost,
                           "cmp -s " + core + " " + shell_quote(spare.native()) + " && rm -f -- " + shell_quote(spare.native()));
  return said == "new";
}

Result<UpgradeHistoryEntry> rollback_ssh_upgrade(App& app, const ServerInstance& server) {
  if (auto stopped = ensure_ssh_server_stopped(app, server); !stopped) return fail(stopped.error());
  if (auto earlier = settle_earlier_swap(server); !earlier) return fail(earlier.error());
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  auto upgrades = upgrades_of(*history, server.id);
  if (upgrades.empty()) return fail("복원할 업그레이드 기록이 없어요.");
  const UpgradeHistoryEntry entry = upgrades.front();
  std::string core_name = trim(server.serverJar.value_or(""));
  if (core_name.empty()) return fail("서버 jar 파일을 찾을 수 없어요.");
  uint64_t stamp = unix_time_secs();
  if (core_name.find_first_of("/\\") != std::string::npos) return fail("서버 jar 파일 이름이 형식이 맞지 않아요.");
  std::string folder = host_folder(server.path);
  std::string backups = remote_backup_folder(folder);
  std::string_view kept_name = entry.previousJar;
  if (!kept_name.starts_with(backups + "/") || kept_name.size() <= backups.size() + 1 ||
      kept_name.substr(backups.size() + 1).find('/') != std::string_view::npos)
    return fail("이전 jar 파일의 경로가 형식이 맞지 않아요.");
  kept_name.remove_prefix(backups.size() + 1);
  std::string core_file = folder + "/" + core_name;
  std::string kept_current = backups + "/rollback-" + std::to_string(stamp) + "-" + core_name;

  auto found = run_swap_command(server.remoteHost, "test -f " + shell_quote(entry.previousJar));
  if (!found) return fail(found.error());
  if (!check_ssh_output(std::move(*found))) return fail("이전 jar 파일(" + std::string(kept_name) + ")을 찾을 수 없어요.");
  // journaled before anything is kept or moved there, as the upgrade is:
  // the next start asks the host which core is in place and makes the list
  // agree; the build goes with the version it named
  CoreSwap swap{CoreSwap::Kind::Rollback, server.id, server.remoteHost, core_file, entry.previousJar, kept_current,
                {}, entry.fromVersion, "", entry};
  if (auto journaled = write_core_swap(swap); !journaled) return fail(journaled.error());
  working_step("ssh-rollback", 1);
  auto failed = [&](std::string text) -> Result<UpgradeHistoryEntry> {
    drop_core_swap(server.id);
    return fail(text + drop_host_copy(server.remoteHost, kept_current));
  };
  // the current core stays in its place until the kept one takes its name; a copy is kept first
  auto kept = run_swap_command(server.remoteHost, "if [ -f " + shell_quote(core_file) + " ]; then cp -p -- " +
                                                      shell_quote(core_file) + " " + shell_quote(kept_current) + "; fi");
  if (!kept) return failed(kept.error());
  if (auto checked = check_ssh_output(std::move(*kept)); !checked)
    return failed(std::string(msg::kCannotKeepCurrentJar) + checked.error());
  working_step("ssh-rollback", 2);
  auto moved = run_swap_command(server.remoteHost, "mv -f -- " + shell_quote(entry.previousJar) + " " +
                                                       shell_quote(core_file));
  auto checked = moved ? check_ssh_output(std::move(*moved)) : Result<std::string>(fail(moved.error()));
  if (!checked) {
    // a lost connection may have cut off the answer of the move that ran
    auto settled = settled_after_cut(server, checked.error());
    if (!settled) return fail(settled.error());
    if (!*settled) return failed("이전 jar 파일을 복원할 수 없어요: " + checked.error());
  }
  working_step("ssh-rollback", 3);

  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* record = find_in(list, server.id);
    if (!record) return fail("서버를 찾을 수 없어요.");
    record->version = entry.fromVersion;
    record->coreBuild = "";
    return {};
  });
  // the host holds the older core: the journal stays for the next start to list it
  if (!saved) return fail(saved.error() + " " + msg::older_core_in_place(kept_current));
  working_step("ssh-rollback", 4);
  drop_core_swap(server.id);
  append_audit_entry(app, server.id, "업그레이드", audit_action("업그레이드 복원", AuditPlace::Ssh),
                     entry.fromVersion + " 버전으로 복원");
  return entry;
}

}  // namespace ov::cores
