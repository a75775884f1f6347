#include <thread>

#include "power/process_table.hpp"
#include "state/app.hpp"

namespace ov {

void stop_servers_on_exit(App& app, std::chrono::milliseconds patience, std::chrono::milliseconds poll) {
  bool any = app.processes().with([](auto& table) {
    for (auto& [id, process] : table) {
      // one whose Java has ended is stopped already: its console is some
      // other program's now, if anyone's
      if (process.child.ended()) continue;
      // a console that no longer reads must not hold the others' stop
      if (process.child.stdin_open()) (void)process.child.write_stdin("stop\n", std::chrono::seconds(1));
      if (!process.stop_requested_at) process.stop_requested_at = std::chrono::system_clock::now();
    }
    return !table.empty();
  });
  if (!any) return;

  auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    // The lock is never held while sleeping, so exit watchers can run.
    bool empty = app.processes().with([](auto& table) {
      for (auto it = table.begin(); it != table.end();)
        it = it->second.child.try_wait() ? table.erase(it) : std::next(it);
      return table.empty();
    });
    if (empty) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(poll);
  }
  app.processes().with([](auto& table) {
    for (auto& [id, process] : table) {
      process.child.kill_tree();
      process.child.wait();
    }
    table.clear();
  });
}

}  // namespace ov
