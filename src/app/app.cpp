#include "app/app.hpp"

namespace ov {

App::App() = default;
App::~App() = default;

void setup_app(App&) {
  // The services start here in this order as their areas arrive: the console
  // batcher, the task ticker, the lag watcher, the SSH host watcher, the
  // panel consoles and sync, the removal of the old Claude registration,
  // housekeeping, the start-with-app servers, the playit agent, and the web
  // server with its tunnel.
}

void shutdown_app(App& app) {
  // Tunnel, playit agent and Claude sessions stop here first once they exist.
  stop_servers_on_exit(app);
}

}  // namespace ov
