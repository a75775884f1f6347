#pragma once
// One run of the window, shared by the window (window_gtk.cpp), the web
// view's bridge (window_gtk_bridge.cpp) and the file dialogs
// (window_gtk_dialogs.cpp). Everything here runs on the window's thread
// unless it says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/window.hpp"

namespace ov::platform::gtk_window {

inline constexpr char kScheme[] = "ostrivelkane";
inline constexpr char kOrigin[] = "ostrivelkane://app";
// The most event text one evaluation carries.
inline constexpr size_t kEventBatchBytes = 256 * 1024;

struct PendingCall {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

struct Press {
  bool valid = false;
  guint button = 0;
  int x_root = 0, y_root = 0;
  guint32 time = 0;
};

struct Drag {
  GdkDragContext* context = nullptr;  // held while it is the current drag
  std::vector<std::string> paths;
  bool entered = false;
  bool drop_waiting = false;  // dropped before its file list arrived
  bool dropped = false;
  int x = 0, y = 0;
};

class Rounds;

// One run of the window. Shared with closures posted from other threads; the
// toolkit fields are touched on the main thread only.
struct Run : std::enable_shared_from_this<Run> {
  WindowConfig config;
  InvokeHandler invoke;
  std::atomic<bool> ended{false};

  bool alive = false;  // the window and its web view exist
  GMainLoop* loop = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool close_guarded = false;
  std::uint64_t next_call = 1;
  std::unordered_map<std::uint64_t, PendingCall> calls;
  Press press;
  Drag drag;
  int width = 0, height = 0;
  bool maximized = false;
  // The open-file dialog shown for the page, and the call it answers.
  GtkFileChooserNative* dialog = nullptr;
  std::uint64_t dialog_call = 0;

  // Everything posted to the main thread is counted. Events emitted one
  // after another, with nothing else posted between them, go to the page
  // in one evaluation: a flood of terminal output is not thousands of
  // scripts, and events and replies still reach the page in their order.
  std::atomic<std::uint64_t> posts{0};
  std::mutex events_lock;
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> open_events;
  std::uint64_t open_events_post = 0;  // the post that will send them
  size_t open_events_bytes = 0;

  // While the page has not finished the events sent last, the next ones
  // wait here and then go together: a page busy drawing a flood takes it in
  // a few large evaluations instead of one per event. Anything else sent to
  // the page (a reply, a single event) sends them first, so order holds.
  int events_in_flight = 0;
  std::vector<std::pair<std::string, std::string>> held_events;
  size_t held_droppable = 0;  // payload bytes of the config's droppable events among them

  // The page's standing rounds of calls, once it asked for one.
  std::shared_ptr<Rounds> rounds;
};

using RunPtr = std::shared_ptr<Run>;

// Runs fn on the main thread if the window still exists then. Never inline,
// so callers on the main thread are not re-entered. Any thread. Gives the
// post's number (0 once the window has ended).
std::uint64_t post(const RunPtr& run, std::function<void(Run&)> fn);

// Heap copy of the run for toolkit user data, freed by the toolkit.
gpointer hold(const RunPtr& run);
void release(gpointer data, GClosure* = nullptr);
Run& run_of(gpointer data);

// The run behind a window handle, or null for a window of another kind.
const RunPtr* run_behind(Window& window);

// ---- the bridge (window_gtk_bridge.cpp)

// The text, with invalid UTF-8 mended.
std::string valid_utf8(std::string_view text);
// Answers a page's call with the JSON text of the reply, after the events
// emitted before it.
void answer(Run& run, WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text);
std::string err_text(std::string_view message);
// {"ok":value} for a value's JSON text (empty: null).
std::string ok_text(std::string_view value_json);
// More calls than this sent together is no round of a poll.
inline constexpr size_t kMostTogether = 256;
// Replies for `count` calls sent together; once the last has answered,
// `done` gets every answer, in order, as a JSON array of {"ok":...} and
// {"err":...} (on the thread of that last answer). A reply dropped unused
// answers with kUnansweredCall.
std::vector<Reply> gather(size_t count, std::function<void(std::string)> done);
// Answers the pending call `id`: ok with the value's JSON, or the error text.
void finish_call(Run& run, std::uint64_t id, bool ok, const std::string& body);
// What the desktop's handlers may be handed: web and mail addresses and phone numbers.
bool outside_address(const char* uri);
// The app's own origin exactly (see the definition).
bool is_app_address(const char* uri);
// Delivers an event to the page, after the events emitted before it.
void dispatch(Run& run, std::string_view event, std::string_view payload_json);
// Delivers each event, in order, in one evaluation: now, or together with
// the next ones once the page has finished those sent before.
void dispatch_all(Run& run, std::vector<std::pair<std::string, std::string>> events);
void dispatch_size(Run& run);
// The asset scheme, and the page's two message channels.
void serve_asset(WebKitURISchemeRequest* request, gpointer data);
gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data);
gboolean on_window_op(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                      gpointer data);

// ---- the page's standing rounds of calls (window_gtk_rounds.cpp)

// What the page asks to have answered again and again: its calls, how often,
// the keys of the answers that do not count as a change, and the figures
// that count only by a step (what the page shows of them): in an object, or
// in each object of a list.
struct RoundRequest {
  std::uint64_t id = 0;
  std::vector<std::pair<std::string, std::string>> calls;  // command, arguments' JSON
  std::chrono::milliseconds every{1000};
  std::vector<std::string> ignore;
  std::vector<std::pair<std::string, double>> steps;
  std::size_t last = 0;  // of a list answer only its last items count; 0: all
};
// Runs the round now and then at every multiple of its interval, off the
// main thread; the page hears its answers (the event "ov-round") only when
// they differ from the last it heard. The same id replaces a round.
void start_round(const RunPtr& run, RoundRequest request);
void end_round(Run& run, std::uint64_t id);
// Every round ends: a new page, a page gone.
void end_rounds(Run& run);
// The rounds and their clock end (the window's end; main thread).
void stop_rounds(Run& run);

// ---- the file dialogs (window_gtk_dialogs.cpp)

// Shows the open or save dialog for the page's call `call`; the text to
// answer with when it cannot.
std::optional<std::string> open_dialog(const RunPtr& run, const nlohmann::json& options,
                                       std::uint64_t call, bool save);
// Answers the page's dialog call and closes the dialog.
void finish_dialog(Run& run, std::optional<std::vector<std::string>> chosen, bool multiple);

}  // namespace ov::platform::gtk_window
