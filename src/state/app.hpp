#pragma once
// The managed state every command body reaches through its App&. Made,
// started and shut down on top, by app/setup.hpp.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/event_hub.hpp"
#include "json/value.hpp"

namespace ov {

class AgentEndpoint;
class ProcessTable;
class CrashTable;
class WebEventQueue;
class RemoteState;
struct ServerLogEvent;
class ServerThreads;
namespace web {
class PanelSlot;
}
namespace agents {
class AgentState;
}
namespace mcp {
class McpEndpoint;
}
namespace tunnel {
class TunnelSlot;
}
namespace playit {
class AgentState;
}
namespace console {
class ConsoleLog;
class Batcher;
struct Measurements;
}  // namespace console
namespace live {
struct Monitoring;
}
namespace panel {
class PanelState;
}
namespace files {
class UploadStore;
}

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  EventHub& events() { return events_; }
  ProcessTable& processes() { return *processes_; }

  // The queue browsers poll (core/web_events.hpp), and whether the built-in
  // web server runs: only then are events mirrored into the queue.
  WebEventQueue& web_events() { return *web_events_; }
  bool web_panel_running() const { return web_panel_running_.load(); }
  void set_web_panel_running(bool running) { web_panel_running_.store(running); }
  // The built-in web server while it runs (web/server.hpp).
  web::PanelSlot& web_panel() { return *web_panel_; }

  // Running servers: the reason of each server's last crash, the console log,
  // the console batcher (started by setup_app), the tps and spark figures
  // the console showed, and the threads that look after running servers.
  CrashTable& crashes() { return *crashes_; }
  console::ConsoleLog& console_log() { return *console_log_; }
  console::Batcher& batcher() { return *batcher_; }
  console::Measurements& measurements() { return *measurements_; }
  ServerThreads& server_threads() { return *server_threads_; }
  // The scheduler thread (tasks/scheduler.hpp), started by setup_app.
  std::jthread& task_ticker() { return task_ticker_; }
  // The lag watcher (logs/lag_watcher.hpp), started by setup_app.
  std::jthread& lag_watcher() { return lag_watcher_; }
  // The resource history of each server and the machine's probe.
  live::Monitoring& monitoring() { return *monitoring_; }

  // Servers on SSH hosts: which run, the host watcher and console streams.
  RemoteState& remote() { return *remote_; }

  // Servers on panels: their figures, console sessions and loops.
  panel::PanelState& panel() { return *panel_; }

  // The Claude sessions.
  agents::AgentState& agents() { return *agents_; }
  // The MCP endpoint (mcp/mcp_endpoint.hpp), and the same endpoint as the
  // Claude sessions reach it.
  mcp::McpEndpoint& mcp() { return *mcp_; }
  AgentEndpoint& agent_endpoint() { return *agent_endpoint_; }

  // Who holds which file that a browser or an agent stashed (files/uploads.hpp).
  files::UploadStore& uploads() { return *uploads_; }

  // The web panel's cloudflared tunnel, and the playit agent with its state.
  tunnel::TunnelSlot& tunnel() { return *tunnel_; }
  playit::AgentState& playit() { return *playit_; }

  // How the event loop is asked to end: set by whoever runs it, used by
  // quit() from any thread.
  void set_quit(std::function<void()> quit);
  void quit();
  // The updater's relaunch: once the loop has ended, the exit path starts
  // `executable` in place of this process after the shutdown.
  void request_relaunch(std::filesystem::path executable);
  std::optional<std::filesystem::path> relaunch_target() const;

 private:
  EventHub events_;
  std::unique_ptr<ProcessTable> processes_;
  std::unique_ptr<WebEventQueue> web_events_;
  std::atomic<bool> web_panel_running_{false};
  std::unique_ptr<CrashTable> crashes_;
  std::unique_ptr<console::ConsoleLog> console_log_;
  std::unique_ptr<console::Measurements> measurements_;
  std::unique_ptr<live::Monitoring> monitoring_;
  // The batcher outlives the server threads that push to it.
  std::unique_ptr<console::Batcher> batcher_;
  std::unique_ptr<ServerThreads> server_threads_;
  std::unique_ptr<RemoteState> remote_;
  std::unique_ptr<panel::PanelState> panel_;
  std::unique_ptr<files::UploadStore> uploads_;
  std::jthread task_ticker_;
  std::jthread lag_watcher_;
  // Last, so it is stopped first: its connections use the members above.
  std::unique_ptr<web::PanelSlot> web_panel_;
  // Ended first of all: the agents' tool calls reach every member above.
  std::unique_ptr<agents::AgentState> agents_;
  std::unique_ptr<mcp::McpEndpoint> mcp_;
  AgentEndpoint* agent_endpoint_;
  // Helper programs of their own, ended with the application.
  std::unique_ptr<tunnel::TunnelSlot> tunnel_;
  std::unique_ptr<playit::AgentState> playit_;
  mutable std::mutex exit_lock_;
  std::function<void()> quit_;
  std::optional<std::filesystem::path> relaunch_;
};

// Queues the event for browsers when the web server runs; otherwise does
// nothing, and costs nothing beyond one flag read.
void push_web_event(App& app, std::string_view event, json::Value payload);
// A console batch, in its JSON form.
void push_web_event(App& app, std::string_view event, const std::vector<ServerLogEvent>& batch);

}  // namespace ov
