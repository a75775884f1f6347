// The rows of the panel area in the command table; all for the window only.
#include "commands/define.hpp"
#include "panel/panel_admin.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_sync.hpp"

namespace ov {

// Each row ties one function to a number, a command name, a kind and the names of its arguments.
// The numbers run from 165 to 172 and go on from 202 to 205; 173 to 201 do not occur here, so look
// for a number's holder elsewhere in the table before giving it to a new row.
void register_panel_commands(Registry& r) {
  // The rows that list, save and delete registered panels are Sync. The other nine are Async,
  // among them those that have to wait for a panel's answer.
  define<&panel::list_panel_hosts>(r, {165, "list_panel_hosts", CommandKind::Sync, {},
      "The registered panels; of each key only its presence is sent. The command is not on the web allow list "
      "(for the same reason as the SSH commands): a manager logged in on the web must not be able to register "
      "another panel or change keys.", false});
  // `key` and `app_key` are separate arguments because a panel is stored with two keys, one for
  // the account and one for the application routes.
  define<&panel::save_panel_host>(r, {166, "save_panel_host", CommandKind::Sync, {"host", "key", "app_key"},
      "Adds or edits a panel. An absent `key` leaves the stored key unchanged, so an empty field sent by the "
      "screen does not erase it.", false});
  // `id` is the panel's own id here, while in rows 202 and 203 the same argument name stands for a
  // server.
  define<&panel::delete_panel_host>(r, {167, "delete_panel_host", CommandKind::Sync, {"id"}, "", false});
  define<&panel::test_panel_host>(r, {168, "test_panel_host", CommandKind::Async, {"url", "key", "app_key", "role", "host_id"},
      "Tries the address with the keys once and saves nothing: it is the connection test of the registration "
      "dialog. While an existing panel is edited (`host_id` given), a key field left empty is filled with the "
      "stored key, since keys are never shown again and would otherwise have to be pasted anew for every test.",
      false});
  define<&panel::panel_create_options>(r, {169, "panel_create_options", CommandKind::Async, {"host_id"},
      "The choices for creating a server (owners, eggs, nodes); only for panels registered as administrator.", false});
  define<&panel::sync_panel_servers>(r, {170, "sync_panel_servers", CommandKind::Async, {},
      "Synchronises right away; the screen calls it when the app starts and when the panel tab opens, while the "
      "five-minute cycle runs on its own.", false});
  define<&panel::panel_unhide>(r, {171, "panel_unhide", CommandKind::Async, {"host_id", "identifier"},
      "Takes a hidden panel server (one removed from the list) back into the list.", false});
  // No argument says which key to use, because the request core picks it from `path`. The caller
  // therefore decides by the path alone whether the account key or the application key is sent.
  define<&panel::panel_call>(r, {172, "panel_call", CommandKind::Async, {"host_id", "method", "path", "body"},
      "The pass-through to the panel API (the admin tab and the panel tab inside a server), guarded by "
      "`panel::Api::call`; it must not be put on the web allow list. Body and answer travel as JSON text, because "
      "describing an untyped JSON value made the bindings export recurse without end and overflow its stack; the "
      "screen parses the answer text as JSON.", false});
  define<&panel::panel_startup>(r, {202, "panel_startup", CommandKind::Async, {"id"},
      "A panel server's start variables and its actual start command; the overview shows them in place of the "
      "Java and memory fields.", false});
  // The server is named by `id` alone, without a `host_id`, unlike the rows that act on a panel as
  // a whole.
  define<&panel::set_panel_variable>(r, {203, "set_panel_variable", CommandKind::Async, {"id", "env", "value"},
      "Changes one start variable; the panel accepts only the variables that the egg leaves open, and the change "
      "applies from the next start.", false});
  define<&panel::panel_free_allocations>(r, {204, "panel_free_allocations", CommandKind::Async, {"host_id", "node"},
      "The free address:port allocations on that node.", false});
  define<&panel::panel_create_server>(r, {205, "panel_create_server", CommandKind::Async, {"host_id", "server"},
      "Creates a new server on the panel and returns the new server's short id; not on the web allow list, since "
      "adding servers to a panel must not be opened to a web manager.", false});
}

}  // namespace ov
