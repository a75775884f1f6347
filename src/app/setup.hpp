#pragma once
// The start-up wiring: the services the application runs, started once it
// exists and ended in order when the event loop is over.
#include "state/app.hpp"

namespace ov {

// Starts the background services once the application exists.
void setup_app(App& app);

// The shutdown calls, in order, when the event loop has ended.
void shutdown_app(App& app);

// Stops the scheduler thread and waits for a tick under way.
void stop_task_ticker(App& app);
// Stops the lag watcher and waits for a pass under way.
void stop_lag_watcher(App& app);

}  // namespace ov
