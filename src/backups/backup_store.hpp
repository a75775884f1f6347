#pragma once
// Backup archives of local server folders: where a server's archives live,
// writing one, reading a file name back as a row, finding, deleting and
// pruning archives. Blocking file work throughout: callers run it through
// run_on_network_worker.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/backup.hpp"
#include "records/instance.hpp"
#include "records/settings.hpp"

namespace ov {

// Why an archive was made; callers pass one of these or the user's words.
inline constexpr std::string_view kNoteByHand = "손으로";
inline constexpr std::string_view kNoteScheduled = "자동";
inline constexpr std::string_view kNoteBeforeRestore = "되돌리기 전";
inline constexpr std::string_view kNoteBeforeUpgrade = "업그레이드 전";
inline constexpr std::string_view kNoteBeforeModpack = "모드팩 가져오기 전";
inline constexpr std::string_view kWorldsOnlyMark = " 월드만";

inline constexpr std::string_view kBadBackupName = "백업 이름이 형식이 맞지 않아요.";
inline constexpr std::string_view kBackupNotFound = "그 백업을 찾을 수 없어요.";

// A server's backups folder: `<backupRoot>/<folder name>-<id>` when the
// setting names an existing folder, else `backups` in the server's working
// folder `server-data/<id>`. Neither is created: a new archive makes its
// folder.
Result<std::filesystem::path> backups_dir(const ServerInstance& server, const AppSettings& settings);
Result<std::filesystem::path> backups_dir(const ServerInstance& server);

// The names of the app's own work (files::is_app_working_name), which never
// go into an archive at any depth: a job's half-built result among them.
bool left_out_by_name(std::string_view name);

// The world folders at the top of a server folder: those holding level.dat,
// and those named *_nether or *_the_end. None when the folder cannot be read.
std::vector<std::string> world_folder_names(const std::filesystem::path& server_folder);

// Writes one zip archive of `server_folder` into `backups_folder` (made
// with its parents when missing) and returns its row, `createdAt` being the
// seconds in its name. This is the one way every feature makes a local
// backup (by hand, scheduled, before a restore, an upgrade or a modpack
// import).
//
//   server_folder   the folder to archive; links are never followed
//   note            why (kNoteByHand, kNoteBeforeUpgrade, ... or the user's
//                   words); it becomes the name word "<secs>-<word>.zip"
//   worlds_only     only the world folders (world_folder_names, and the
//                   level server.properties names with its nether and end
//                   where they lie in the folder, worlds/main with the
//                   folders above it), and the note gets " 월드만"; fails with "담을 월드 폴더를 찾지
//                   못했어요. 서버를 한 번 켜 주세요." when there is none
//   left_out        when given, receives the paths (relative to the folder)
//                   of links, special files and files gone during the walk
//   most_in_flight  when not 0, the writer's bound on pieces in flight
//                   (ZipWriteOptions), for a packing that must stay small
//
// Left out of every archive: the names of left_out_by_name at any depth,
// and the backups folder itself when it lies inside the server folder. A file that cannot be read fails
// the backup ("백업할 파일을 읽을 수 없어요: " and its path). The archive is
// written as ".<name>.making" (O_EXCL) and renamed without replacing
// anything: a taken name gets the next second. Blocking; the caller holds
// the server's OperationLock and, for a running server, pauses its saving
// (with_saving_paused).
Result<BackupFile> create_backup_zip(const std::filesystem::path& server_folder, std::string_view note,
                                     const std::filesystem::path& backups_folder, bool worlds_only,
                                     std::vector<std::string>* left_out = nullptr, size_t most_in_flight = 0);

// The audit detail of a backup: its file name, and what the walk left out.
std::string backup_audit_detail(const BackupFile& made, const std::vector<std::string>& left_out);

// "<secs>-<name word>.zip": letters and digits of any script and "-" kept,
// every other character "_", at most 40 characters; "backup" for no note.
std::string backup_file_name(uint64_t secs, std::string_view note);

// The listing's rule: a name "<secs>-<word>.zip" read back as a row; none
// for any other name.
std::optional<BackupFile> backup_row(std::string_view file_name, uint64_t size_bytes);

// The rows of a folder, newest first (equal seconds keep the folder's
// order); a folder that cannot be read gives none.
std::vector<BackupFile> list_backup_files(const std::filesystem::path& backups_folder);

// The path of one archive of the folder, given by its file name.
Result<std::filesystem::path> resolve_backup_file(const std::filesystem::path& backups_folder,
                                                  std::string_view name);

Result<> delete_backup_file(const std::filesystem::path& backups_folder, std::string_view name);

// Removes the ".<name>.making" files of the folder that no writer holds any
// more: what a killed backup left behind.
void remove_unfinished_backups(const std::filesystem::path& backups_folder);

// A folder's newest archives, which no age removes.
inline constexpr size_t kNewestKeptByAge = 5;

// Of a server's backups, those past keeping at `now`: older by more than
// `days` days than the newest one (or than `now`, where that is earlier),
// never one of the newest kNewestKeptByAge nor one whose time is unknown
// (0); none with 0 days. The one rule of pruning, here and on SSH hosts.
std::vector<BackupFile> backups_past_keeping(std::vector<BackupFile> rows, uint32_t days, uint64_t now);

// Deletes the listed archives whose seconds lie more than `days` days
// before the newest archive's (or before `now`, where that is earlier),
// never one of the newest kNewestKeptByAge; 0 days keeps all. A clock set
// ahead, at a start or for a backup made meanwhile, so empties no folder.
// Without `now`, the wall clock as the boot clock vouches for it
// (unix_time_secs_vouched). Reports nothing.
void prune_old_backups(const std::filesystem::path& backups_folder, uint32_t days);
void prune_old_backups(const std::filesystem::path& backups_folder, uint32_t days, uint64_t now);

}  // namespace ov
