#pragma once
// A backup of a local server as the commands and the scheduler make it: the
// server's operation lock held, its saving paused while it runs, the archive
// written, the audit entry, old archives pruned.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backups/left_out_links.hpp"
#include "core/result.hpp"
#include "records/backup.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Runs `work` with a running local server's saving paused: "save-off",
// "save-all flush" and a 5-second wait before, "save-on" after. Linux does
// not lock the files a server writes, so this is what keeps an archive of a
// running server consistent. True when saving was paused (the server ran
// and took "save-off"); a stopped server runs `work` as it is.
bool with_saving_paused(App& app, std::string_view id, const std::function<void()>& work);

// Tells the user which links a backup of the server left out, the world's
// first, in an alert; nothing when it left out none.
void announce_left_out_links(App& app, const ServerInstance& server, const std::vector<std::string>& left_out);
// The same for links looked at already, where the folder changed since.
void announce_left_out_links(App& app, std::string_view server_id, const std::vector<LeftOutLink>& links);

struct LocalBackup {
  BackupFile made;
  bool paused = false;  // the server ran and its saving was paused
};

// The server's archive into its backups folder (whole, or worlds only),
// then the audit entry ("서버", `audit_action`), the alert that names the
// links it left out (the world's first), and the pruning by keepBackupDays.
Result<LocalBackup> back_up_local_server(App& app, const ServerInstance& server, std::string_view note,
                                         bool worlds_only, std::string_view audit_action);

}  // namespace ov
