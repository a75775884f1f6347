// The rows of the panel registry in the command table.
#include "commands/define.hpp"
#include "panel/panel_store.hpp"

namespace ov {

void register_panel_commands(Registry& r) {
  define<&panel::list_panel_hosts>(r, {165, "list_panel_hosts", CommandKind::Sync, {},
      "The registered panels; of each key only its presence is sent. The command is not on the web allow list "
      "(for the same reason as the SSH commands): a manager logged in on the web must not be able to register "
      "another panel or change keys.", false});
  define<&panel::save_panel_host>(r, {166, "save_panel_host", CommandKind::Sync, {"host", "key", "app_key"},
      "Adds or edits a panel. An absent `key` leaves the stored key unchanged, so an empty field sent by the "
      "screen does not erase it.", false});
  define<&panel::delete_panel_host>(r, {167, "delete_panel_host", CommandKind::Sync, {"id"}, "", false});
}

}  // namespace ov
