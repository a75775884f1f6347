#pragma once
// The window's road into the command table: each invoke runs on the work
// pool and is answered exactly once.
#include "core/work_pool.hpp"
#include "platform/window.hpp"

namespace ov {

class App;

platform::InvokeHandler window_invoke_handler(App& app, WorkPool& pool);

}  // namespace ov
