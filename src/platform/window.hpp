#pragma once
// The application's one window: a frameless web view that shows the embedded
// front end and carries the bridge between the page and the back end.
//
// The page sees `window.ovBridge` before any of its scripts run:
//   invoke(command, args) -> Promise     resolves with the value; rejects with
//                                        the error text (always a string)
//   listen(event, handler) -> Promise<unsubscribe>
//   window.minimize(), window.toggleMaximize(), window.isMaximized(),
//   window.close() (closes for real), window.requestClose() (asks as the
//   window manager's close does, so a close handler may keep the window),
//   window.startDragging(),
//   window.onCloseRequested(handler) -> Promise<unsubscribe> (while any is
//   registered, a user close only calls the handlers; the page then calls
//   close()), window.onResized(handler) -> Promise<unsubscribe>
//   dialog.open({title?, filters?: [{name, extensions}], multiple?, directory?,
//   defaultPath?}) -> Promise<path | paths | null> (null: cancelled)
//   dialog.save({title?, filters?, defaultPath?}) -> Promise<path | null>
//   (defaultPath: the proposed name, or a path in an existing folder)
//   invokeAll([[command, args], ...]) -> Promise<[{ok} | {err}, ...]> in one
//   message, answered once the last is done
//   round([[command, args], ...], ms, ignore, handler, steps?) -> Promise<end>:
//   the window runs the calls now and every ms itself, and the handler hears
//   the answers (as invokeAll gives them) whenever they differ from the last
//   it heard, the keys in `ignore` of each value (or of each object of a
//   list) aside and the figures of `steps` ({key: step}) counted by step
// Window events through listen: "window-resized" {width, height, maximized},
// "window-close-requested" {}; files dragged from the system: "drag-enter"
// and "drag-drop" {paths, position: {x, y}}, "drag-over" {position}
// (physical pixels), "drag-leave" {} (left without a drop).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::platform {

// Answers one invoke exactly once, from any thread: ok with the JSON text of
// the value (empty text reads as null), or not ok with the error text. A Reply
// whose last copy is destroyed unanswered answers with an error, so no call of
// the page waits forever.
using Reply = std::function<void(bool ok, std::string body)>;

// Receives an invoke from the page on the main thread; must not block
// (unless it is the config's run_here, below).
using InvokeHandler =
    std::function<void(std::string command, std::string args_json, Reply reply)>;

struct WindowConfig {
  std::string title = "Drovank";
  int width = 1500;
  int height = 950;
  int min_width = 1180;
  int min_height = 760;
  bool decorated = false;
  std::string start_path = "/index.html";
  // When set, this page is shown at the app's origin instead of start_path:
  // tests use it to drive the window with a page of their own.
  std::string page_html;
  // The address that page is shown at, when not the app's own ("https://x/"):
  // tests use it to play a foreign page.
  std::string page_address;
  // Where the web view keeps its storage (local storage, caches); empty keeps
  // nothing beyond the run.
  std::string data_dir;
  // Events whose content the page can read again by a command. What waits
  // for a page that falls behind is bounded by dropping these, and the page
  // then hears `missed_event` ({}) in their place before the next ones.
  std::vector<std::string> droppable_events;
  std::string missed_event;
  // The same commands as the invoke handler's, run on the calling thread,
  // which waits for them (a thread of the window's own: the standing rounds
  // it runs for the page take it for their calls that answered at once
  // before). Unset: every call goes through the invoke handler.
  InvokeHandler run_here;
};

// The error text a page receives for a call whose Reply was never used.
inline constexpr std::string_view kUnansweredCall = "요청에 대한 답을 받지 못했어요.";

class Window {
 public:
  virtual ~Window() = default;

  // Delivers an event to the page. Any thread; ignored once the window has
  // closed. Events emitted before the page has loaded may be dropped.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;

  // Runs a script in the page (an expression; a promise is awaited) and hands
  // its result as JSON text to `done` on the main thread: "null" for
  // undefined, empty text when the script failed. Any thread; `done` is not
  // called once the window has closed.
  virtual void evaluate(std::string script, std::function<void(std::string)> done) = 0;

  // Brings the window to the front (out of the taskbar too). Any thread.
  virtual void present() = 0;

  // Ends the event loop. Any thread.
  virtual void quit() = 0;
};

// Creates the window and runs the event loop on the calling thread until the
// window closes, quit() is called, or SIGINT/SIGTERM arrives. `on_open` runs
// on the main thread once the window exists; the handle it gets may be kept
// and used from any thread, also after run_window returned (calls are then
// ignored). Returns false when no display could be opened (the message is in
// `error`).
bool run_window(const WindowConfig& config, InvokeHandler invoke,
                std::function<void(std::shared_ptr<Window>)> on_open, std::string& error);

}  // namespace ov::platform
