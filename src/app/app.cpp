#include "app/setup.hpp"

#include <cstdio>

#include "agents/agent_state.hpp"
#include "agents/claude_cli.hpp"
#include "backups/housekeeping.hpp"
#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "console/line_handler.hpp"
#include "core/settings_store.hpp"
#include "core/web_events.hpp"
#include "core/working_folders.hpp"
#include "cores/core_swap.hpp"
#include "files/uploads.hpp"
#include "json/json.hpp"
#include "live/monitoring.hpp"
#include "logs/lag_watcher.hpp"
#include "mcp/mcp_endpoint.hpp"
#include "panel/panel_place.hpp"
#include "panel/panel_state.hpp"
#include "power/process_table.hpp"
#include "power/server_threads.hpp"
#include "power/start_with_app.hpp"
#include "servers/duplicate.hpp"
#include "servers/older_layout.hpp"
#include "ssh/host_watcher.hpp"
#include "ssh/state.hpp"
#include "ssh/ssh_instance_files.hpp"
#include "tasks/scheduler.hpp"
#include "tunnels/playit_agent.hpp"
#include "tunnels/quick_tunnel.hpp"
#include "web/server.hpp"

namespace ov {

App::App()
    : processes_(std::make_unique<ProcessTable>()),
      web_events_(std::make_unique<WebEventQueue>()),
      crashes_(std::make_unique<CrashTable>()),
      console_log_(std::make_unique<console::ConsoleLog>()),
      measurements_(std::make_unique<console::Measurements>()),
      monitoring_(std::make_unique<live::Monitoring>()),
      batcher_(std::make_unique<console::Batcher>()),
      server_threads_(std::make_unique<ServerThreads>()),
      remote_(std::make_unique<RemoteState>()),
      panel_(std::make_unique<panel::PanelState>()),
      uploads_(std::make_unique<files::UploadStore>()),
      web_panel_(std::make_unique<web::PanelSlot>()),
      agents_(std::make_unique<agents::AgentState>()),
      mcp_(std::make_unique<mcp::McpEndpoint>()),
      agent_endpoint_(mcp_.get()),
      tunnel_(std::make_unique<tunnel::TunnelSlot>()),
      playit_(std::make_unique<playit::AgentState>()) {
  provide_ssh_instance_files();
  panel::provide_panel_place();
}

App::~App() {
  // What calls into the App from threads of its own ends while the App is
  // whole (a member being reset is already out of reach): the web panel's
  // connections, which may reach any part, then the account links, then the
  // agents' readers and the MCP endpoint.
  web_panel_->end();
  playit_->end_links();
  agents_->end_all();
  mcp_->stop();
  playit_.reset();
  tunnel_.reset();
  mcp_.reset();
  agents_.reset();
  // The watcher and the console streams hand lines to the members below.
  remote_->stop_and_join();
  panel_->stop_and_join();
  web_panel_.reset();
  // The server threads before the tables they use.
  stop_task_ticker(*this);
  stop_lag_watcher(*this);
  server_threads_->stop_and_join();
}

void setup_app(App& app) {
  // Before anything can answer or start a server: a restore that a crash
  // cut short is undone.
  recover_unfinished_restores();
  // and the server list and the upgrade history agree with a core swap a kill cut short
  cores::recover_core_swaps();
  // and so is what a killed unzip, copy or modpack import left half made;
  // a server copy named before the kill stays only once registered
  recover_unfinished_jobs(&copy_is_registered, &job_place_looked_after);
  // which servers were there when this layout began, before a command can add one
  note_older_layout_servers();
  // The services start here in this order as their areas arrive: the console
  // batcher, the task ticker, the lag watcher, the SSH host watcher, the
  // panel consoles and sync, the removal of the old Claude registration,
  // housekeeping, the start-with-app servers, the playit agent, and the web
  // server with its tunnel.
  console::start_log_batcher(app);
  agents::remove_legacy_mcp_registration();
  app.task_ticker() = spawn_task_ticker(app);
  app.lag_watcher() = lag::spawn_lag_watcher(app);
  start_ssh_watcher(app);
  panel::start_panel_services(app);
  start_housekeeping(app);
  start_servers_with_app_later(app);
  // Uploads of the last run, then the web server when it was left on; a
  // failed start stays silent.
  if (auto key = playit::read_playit_secret(); !key) std::fprintf(stderr, "[playit] %s\n", key.error().c_str());
  else if (*key) start_detached([&app] { (void)playit::start_playit_agent(app); });
  files::clear_uploads();
  app.uploads().start_sweeping();
  auto settings = load_app_settings();
  // the log keeps why, for whoever finds the panel dark
  if (!settings) std::fprintf(stderr, "[web] %s\n", settings.error().c_str());
  if (settings && settings->webPanel) {
    auto started = web::start(app, settings->webPanelPort);
    if (!started) std::fprintf(stderr, "[web] %s\n", started.error().c_str());
    else if (auto running = web::panel_status(app); running && settings->webTunnel)
      start_detached([&app, port = running->tunnel_port] { (void)tunnel::start(app, port); });
  }
}

void stop_task_ticker(App& app) {
  // a tick under way (a backup, say) finishes first
  app.task_ticker().request_stop();
  if (app.task_ticker().joinable()) app.task_ticker().join();
}

void stop_lag_watcher(App& app) {
  app.lag_watcher().request_stop();
  if (app.lag_watcher().joinable()) app.lag_watcher().join();
}

void shutdown_app(App& app) {
  tunnel::stop(app);
  playit::stop_playit_agent(app);
  stop_task_ticker(app);
  stop_lag_watcher(app);
  agents::end_claude_terminals(app);
  agents::end_claude_chats(app);
  stop_servers_on_exit(app);
}

}  // namespace ov
