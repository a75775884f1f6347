/*
 * Builds the one command table of the process by passing an empty registry through each area's
 * register function. Those functions are declared here and not in headers, so a new area needs
 * both a declaration and a call in this file; with the declaration alone its commands would be
 * absent from the table.
 */
#include "commands/registry.hpp"

namespace ov {

// Each area adds its rows; the table keeps them in list order.
void register_core_commands(Registry& r);
void register_server_commands(Registry& r);
void register_journal_commands(Registry& r);
void register_download_commands(Registry& r);
void register_web_commands(Registry& r);
void register_power_commands(Registry& r);
void register_console_commands(Registry& r);
void register_server_core_commands(Registry& r);
void register_ssh_commands(Registry& r);
void register_file_commands(Registry& r);
void register_live_commands(Registry& r);
void register_claude_commands(Registry& r);
void register_backup_commands(Registry& r);
void register_task_commands(Registry& r);
void register_bookmark_commands(Registry& r);
void register_addon_commands(Registry& r);
void register_modpack_commands(Registry& r);
void register_panel_commands(Registry& r);
void register_transfer_commands(Registry& r);
void register_world_commands(Registry& r);
void register_player_commands(Registry& r);
void register_item_name_commands(Registry& r);
void register_playit_commands(Registry& r);
void register_log_commands(Registry& r);
void register_map_commands(Registry& r);
void register_item_icon_commands(Registry& r);
void register_server_icon_commands(Registry& r);

const Registry& command_registry() {
  // Built on the first call; C++ makes other threads wait until it is complete, and afterwards it
  // is const. A register function must not call command_registry() itself, since that would
  // re-enter this initialisation.
  static const Registry registry = [] {
    // A local that is returned by value, so register functions should not keep its address or
    // references into it.
    Registry r;
    register_core_commands(r);
    register_server_commands(r);
    register_journal_commands(r);
    register_download_commands(r);
    register_web_commands(r);
    register_power_commands(r);
    register_console_commands(r);
    register_server_core_commands(r);
    register_ssh_commands(r);
    register_file_commands(r);
    register_live_commands(r);
    register_claude_commands(r);
    register_backup_commands(r);
    register_task_commands(r);
    register_bookmark_commands(r);
    register_addon_commands(r);
    register_modpack_commands(r);
    register_panel_commands(r);
    register_transfer_commands(r);
    register_world_commands(r);
    register_player_commands(r);
    register_item_name_commands(r);
    register_playit_commands(r);
    register_log_commands(r);
    register_map_commands(r);
    register_item_icon_commands(r);
    register_server_icon_commands(r);
    return r;
  }();
  // The reference stays valid until static objects are destroyed at exit.
  return registry;
}

}  // namespace ov
