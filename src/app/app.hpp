#pragma once
// The managed state every command body reaches through its App&.
#include <atomic>
#include <memory>

#include "core/event_hub.hpp"
#include "power/process_table.hpp"

namespace ov {

class WebEventQueue;
namespace web {
class PanelSlot;
}

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  EventHub& events() { return events_; }
  ProcessTable& processes() { return processes_; }

  // The queue browsers poll (core/web_events.hpp), and whether the built-in
  // web server runs: only then are events mirrored into the queue.
  WebEventQueue& web_events() { return *web_events_; }
  bool web_panel_running() const { return web_panel_running_.load(); }
  void set_web_panel_running(bool running) { web_panel_running_.store(running); }
  // The built-in web server while it runs (web/server.hpp).
  web::PanelSlot& web_panel() { return *web_panel_; }

 private:
  EventHub events_;
  ProcessTable processes_;
  std::unique_ptr<WebEventQueue> web_events_;
  std::atomic<bool> web_panel_running_{false};
  // Last, so it is stopped first: its connections use the members above.
  std::unique_ptr<web::PanelSlot> web_panel_;
};

// Starts the background services once the application exists.
void setup_app(App& app);

// The shutdown calls, in order, when the event loop has ended.
void shutdown_app(App& app);

}  // namespace ov
