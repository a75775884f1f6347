// The rows of the two-pane file tab in the command table.
#include "commands/define.hpp"
#include "transfer/pane_commands.hpp"
#include "transfer/panes.hpp"

namespace ov {

void register_transfer_commands(Registry& r) {
  define<&sftp_list>(r, {173, "sftp_list", CommandKind::Async, {"side", "path"},
      "The listing of one side of the two-pane file tab; the command is not on the web allow list.", false});
  define<&sftp_make_dir>(r, {197, "sftp_make_dir", CommandKind::Async, {"side", "dir", "name"}, "", false});
  define<&sftp_rename>(r, {198, "sftp_rename", CommandKind::Async, {"side", "dir", "from", "to"}, "", false});
  define<&sftp_delete>(r, {199, "sftp_delete", CommandKind::Async, {"side", "dir", "names"}, "", false});
  define<&sftp_transfer>(r, {200, "sftp_transfer", CommandKind::Async,
      {"job", "from", "from_dir", "names", "to", "to_dir"},
      "Moves the chosen items; progress arrives as the `sftp-progress` event, and at the end the call returns a "
      "summary.", false});
  define<&sftp_cancel>(r, {201, "sftp_cancel", CommandKind::Sync, {"job"}, "", false, WebList::None, "", "", true});
}

}  // namespace ov
