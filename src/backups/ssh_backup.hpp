#pragma once
// Backups of a server on an SSH host: tar archives made on the host beside
// the server folder (ssh/archives.hpp), listed, restored and deleted
// there; nothing travels to this computer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/backup.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Makes an archive with the server's saving paused while the app runs it
// ("save-off", "save-all flush", a moment, "save-on" after). Gives the
// archive's name. `kind` is a fixed word: "manual", "auto", "before-restore".
Result<std::string> ssh_backup_with_save(App& app, const ServerInstance& server, std::string_view kind);

Result<BackupFile> create_ssh_backup(App& app, const ServerInstance& server, std::string_view note);
std::vector<BackupFile> list_ssh_backups(const ServerInstance& server);
// Stopped server only; a safety archive first. Gives the safety archive's row.
Result<BackupFile> restore_ssh_backup(App& app, const ServerInstance& server, std::string_view file_name);
// Deletes unfinished archives older than a day, and finished ones past
// `keep_days` by the local rule (backups_past_keeping, the host's times of
// the archives) when that is not 0; every failure is ignored.
void prune_ssh_backups(const ServerInstance& server, uint32_t keep_days);
Result<> delete_ssh_backup(App& app, const ServerInstance& server, std::string_view file_name);

}  // namespace ov
