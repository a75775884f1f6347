#pragma once
// The application's one window: a frameless web view that shows the embedded
// front end and carries the bridge between the page and the back end.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ov::platform {

struct WindowConfig {
  std::string title = "Drovank";
  int width = 1500;
  int height = 950;
  int min_width = 1180;
  int min_height = 760;
  bool decorated = false;
  std::string start_path = "/index.html";
};

// Answers one invoke exactly once, from any thread: ok with the JSON text of
// the value, or not ok with the error text.
using Reply = std::function<void(bool ok, std::string body)>;

// Receives an invoke from the page on the main thread; must not block.
using InvokeHandler =
    std::function<void(std::string command, std::string args_json, Reply reply)>;

class Window {
 public:
  virtual ~Window() = default;

  // Delivers an event to the page. Any thread.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Runs a script in the page and hands its result, as JSON text, to `done`
  // on the main thread (used by tests and the close guard).
  virtual void evaluate(std::string script, std::function<void(std::string)> done) = 0;

  // Ends the event loop. Any thread.
  virtual void quit() = 0;
};

// Creates the window and runs the event loop on the calling thread until the
// window closes, quit() is called, or SIGINT/SIGTERM arrives. `on_open` runs
// on the main thread once the window exists. Returns false when no display
// could be opened (the message is in `error`).
bool run_window(const WindowConfig& config, InvokeHandler invoke,
                std::function<void(Window&)> on_open, std::string& error);

}  // namespace ov::platform
