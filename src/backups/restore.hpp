#pragma once
// Putting a backup archive back over a local server folder so that a stop at
// any instant, kill -9 included, leaves either the old contents or the
// restored ones, never a mix. The archive is unpacked into
// <server>/.ostrivelkane-restoring/<stamp>/new (the same volume) by several
// workers, each entry's CRC checked; then each top-level item it holds takes
// the place of the server's item of that name, the old one moving to
// .../old, and what the old folder held that the archive lacks (a region
// file made after the backup) moves back into the restored one; every step is written to a journal in
// the app's data for the server and flushed before its rename, and a commit
// mark ends it (backups/restore_journal.hpp). Items the archive lacks, at
// any depth, stay.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backups/left_out_links.hpp"
#include "backups/restore_journal.hpp"
#include "core/result.hpp"
#include "records/backup.hpp"

namespace ov {

inline constexpr std::string_view kNoRoomToRestore = "디스크 공간이 모자라 되돌릴 수 없어요.";

// Restores the archive `name` of `backups_folder` over `server_folder`
// after a safety backup of the whole folder (note "되돌리기 전") and returns
// that backup's row, journaled in `journal_folder` (restore_journal_dir).
// Runs recover_restores first. Refuses when the volumes
// lack room for the unpacked archive plus the safety backup. Absolute,
// "..", link and device entries are skipped. Once committed, the replaced
// items (which the safety backup holds) are removed with the staging.
// `safety_links`, when given, receives the links the safety backup left
// out (left_out_links), looked at before the swap replaces any, once that
// backup is made, even when the restore then fails: it stays. The staging
// and the safety backup are on the disk before the first item is swapped in,
// or nothing is. `left_behind`, when given, receives what to tell of a
// restore that went through but whose working folder (a copy of the old
// items) could not be removed; the next start removes it.
// Blocking; the caller holds the server's OperationLock and has checked that
// the server is stopped.
Result<BackupFile> restore_backup_file(const std::filesystem::path& server_folder,
                                       const std::filesystem::path& backups_folder,
                                       const std::filesystem::path& journal_folder, std::string_view name,
                                       std::vector<LeftOutLink>* safety_links = nullptr,
                                       std::string* left_behind = nullptr);

// Test seam: called after each step of a restore (1: unpacked; then after
// every rename, the moves back of what the archive lacks included; last:
// after the commit mark). Returning false ends the
// restore right there, as a crash at that instant would.
using RestoreStepHook = bool (*)(int step);
void set_restore_step_hook(RestoreStepHook hook);

}  // namespace ov
