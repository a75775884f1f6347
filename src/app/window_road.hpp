#pragma once
// The window's road into the command table: each invoke runs on the work
// pool (or, for the window's own rounds, on the thread that asks) and is
// answered exactly once.
#include "core/work_pool.hpp"
#include "platform/window.hpp"

namespace ov {

class App;

platform::InvokeHandler window_invoke_handler(App& app, WorkPool& pool);
// The same, run on the calling thread.
platform::InvokeHandler window_run_here(App& app);

}  // namespace ov
