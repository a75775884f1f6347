#pragma once
// The managed state every command body reaches through its App&.
#include <memory>

#include "core/event_hub.hpp"
#include "power/process_table.hpp"

namespace ov {

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  EventHub& events() { return events_; }
  ProcessTable& processes() { return processes_; }

 private:
  EventHub events_;
  ProcessTable processes_;
};

// Starts the background services once the application exists.
void setup_app(App& app);

// The shutdown calls, in order, when the event loop has ended.
void shutdown_app(App& app);

}  // namespace ov
