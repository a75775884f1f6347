#pragma once
// Backups of a panel server: made, listed, restored and deleted by the
// panel's own backup API; nothing is kept on this computer.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/backup.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

inline constexpr std::string_view kBackupNameMalformed = "백업 이름이 형식이 맞지 않아요.";

// The panel makes the backup in the background: the row is a placeholder
// (no file name, noted " · 만드는 중") until a listing shows the real one.
Result<BackupFile> create_panel_backup(App& app, const ServerInstance& server, std::string_view note);
Result<std::vector<BackupFile>> list_panel_backups(const ServerInstance& server);
// Stopped server only; a safety backup first, waited for until the panel
// reports it done. Gives the safety backup's row.
Result<BackupFile> restore_panel_backup(App& app, const ServerInstance& server, std::string_view file_name);
Result<> delete_panel_backup(App& app, const ServerInstance& server, std::string_view file_name);
// The scheduler's backup: asked of the panel, not waited for. Gives the
// backup's name.
Result<std::string> request_panel_auto_backup(App& app, const ServerInstance& server);

}  // namespace ov
