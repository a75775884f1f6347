#include "app/app.hpp"

#include "core/settings_store.hpp"
#include "core/web_events.hpp"
#include "web/server.hpp"
#include "web/uploads.hpp"

namespace ov {

App::App()
    : web_events_(std::make_unique<WebEventQueue>()), web_panel_(std::make_unique<web::PanelSlot>()) {}
App::~App() = default;

void setup_app(App& app) {
  // The services start here in this order as their areas arrive: the console
  // batcher, the task ticker, the lag watcher, the SSH host watcher, the
  // panel consoles and sync, the removal of the old Claude registration,
  // housekeeping, the start-with-app servers, the playit agent, and the web
  // server with its tunnel.
  // Uploads of the last run, then the web server when it was left on; a
  // failed start stays silent.
  web::clear_uploads();
  if (AppSettings settings = load_app_settings(); settings.webPanel)
    (void)web::start(app, settings.webPanelPort);
}

void shutdown_app(App& app) {
  // Tunnel, playit agent and Claude sessions stop here first once they exist.
  stop_servers_on_exit(app);
}

}  // namespace ov
