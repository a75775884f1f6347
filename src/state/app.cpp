/*
 * Implements the parts of App that end the process, a quit callback and a relaunch path behind one
 * mutex, and the functions that mirror events to browsers only while the web server's flag is set.
 */
#include "state/app.hpp"

#include "core/web_events.hpp"

namespace ov {

void App::set_quit(std::function<void()> quit) {
  std::lock_guard lock(exit_lock_);
  quit_ = std::move(quit);
}

void App::quit() {
  // Copied under the lock and called after its release, so that a callback which itself calls
  // set_quit or request_relaunch does not deadlock on the non-recursive mutex.
  std::function<void()> quit;
  {
    std::lock_guard lock(exit_lock_);
    quit = quit_;
  }
  if (quit) quit();
}

void App::request_relaunch(std::filesystem::path executable) {
  std::lock_guard lock(exit_lock_);
  relaunch_ = std::move(executable);
}

std::optional<std::filesystem::path> App::relaunch_target() const {
  std::lock_guard lock(exit_lock_);
  return relaunch_;
}

void push_web_event(App& app, std::string_view event, json::Value payload) {
  if (!app.web_panel_running()) return;
  app.web_events().push(event, payload);
}

void push_web_event(App& app, std::string_view event, const std::vector<ServerLogEvent>& batch) {
  if (!app.web_panel_running()) return;  // before the conversion: nothing to pay while off
  app.web_events().push(event, batch);
}

}  // namespace ov
