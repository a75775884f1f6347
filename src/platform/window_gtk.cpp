// The window on Linux: GTK 3 with one WebKitGTK web view. Everything that
// touches GTK or WebKit runs on the thread that called run_window; other
// threads post closures to its main context.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/opener.hpp"
#include "platform/window.hpp"
#include "platform/window_automation.hpp"
#include "platform/window_bridge_script.hpp"
#include "platform/window_gtk.hpp"
#include "platform/window_probe.hpp"

namespace ov::platform::gtk_window {

// ---- posting to the main thread -------------------------------------------

namespace {

struct Posted {
  RunPtr run;
  std::function<void(Run&)> fn;
};

}  // namespace

std::uint64_t post(const RunPtr& run, std::function<void(Run&)> fn) {
  if (run->ended.load()) return 0;
  std::uint64_t number = run->posts.fetch_add(1) + 1;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<Posted*>(data);
        if (posted->run->alive) posted->fn(*posted->run);
        return G_SOURCE_REMOVE;
      },
      new Posted{run, std::move(fn)}, [](gpointer data) { delete static_cast<Posted*>(data); });
  return number;
}

gpointer hold(const RunPtr& run) { return new RunPtr(run); }
void release(gpointer data, GClosure*) { delete static_cast<RunPtr*>(data); }
Run& run_of(gpointer data) { return **static_cast<RunPtr*>(data); }

namespace {

// ---- window and view signals ------------------------------------------------

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  Run& run = run_of(data);
  if (!run.close_guarded) return FALSE;
  dispatch(run, "window-close-requested", "{}");
  return TRUE;
}

// Alt+F4 reaches the window only where no window manager took it first; it
// closes the way the window manager's would, through the guard.
gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_F4 || mods != GDK_MOD1_MASK) return FALSE;
  gtk_window_close(GTK_WINDOW(widget));
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  Run& run = run_of(data);
  run.alive = false;
  run.window = nullptr;
  run.view = nullptr;
  g_main_loop_quit(run.loop);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  Run& run = run_of(data);
  if (event->width != run.width || event->height != run.height) {
    run.width = event->width;
    run.height = event->height;
    dispatch_size(run);
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  Run& run = run_of(data);
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != run.maximized) {
    run.maximized = maximized;
    dispatch_size(run);
  }
  return FALSE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  Run& run = run_of(data);
  run.press = {true, event->button, static_cast<int>(event->x_root),
               static_cast<int>(event->y_root), event->time};
  return FALSE;  // the page still gets the press
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // a new document has registered no close handler yet, nor asked for any round
  if (event != WEBKIT_LOAD_COMMITTED) return;
  run_of(data).close_guarded = false;
  end_rounds(run_of(data));
}

gboolean on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // a page that is gone cannot answer the close guard, nor hear its rounds
  run_of(data).close_guarded = false;
  end_rounds(run_of(data));
  return FALSE;
}

// A WebDriver session drives the one window there is: the driver's "new
// window" is the app's own view.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  Run& run = run_of(data);
  return run.alive ? run.view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Drovank");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(on_automation_view),
                        hold(*static_cast<RunPtr*>(data)), release, GConnectFlags(0));
}

// A web address the page opens in a new window goes to the desktop's browser.
void open_outside_address(const std::string& uri) {
  if (auto opened = open_url(uri); !opened) std::cerr << "[window] " << uri << ": " << opened.error() << "\n";
}

// window.open asks for a view of its own: none is made, a web address goes
// to the browser
GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (outside_address(uri)) open_outside_address(uri);
  return nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const Run& run = run_of(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // the window only ever shows the app; a new window (window.open, a link
  // with a target) to a web address opens in the desktop's browser instead
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && outside_address(uri)) open_outside_address(uri);
  const bool test_page = uri && !run.config.page_html.empty() && run.config.page_address == uri;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri ||
      !(is_app_address(uri) || g_str_equal(uri, "about:blank") || test_page)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// ---- files dropped on the window ---------------------------------------------

std::string drag_payload(const Run& run, bool with_paths) {
  const int scale = run.view ? gtk_widget_get_scale_factor(GTK_WIDGET(run.view)) : 1;
  nlohmann::json payload = {{"position", {{"x", run.drag.x * scale}, {"y", run.drag.y * scale}}}};
  if (with_paths) payload["paths"] = run.drag.paths;
  return payload.dump();
}

void forget_drag(Run& run) {
  if (run.drag.context) g_object_unref(run.drag.context);
  run.drag = Drag{};
}

void track_drag(Run& run, GdkDragContext* context) {
  if (run.drag.context == context) return;
  forget_drag(run);
  // held, so that a later drag can never reuse its address
  run.drag.context = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void track_drag(Run& run, GdkDragContext* context, int x, int y) {
  track_drag(run, context);
  run.drag.x = x;
  run.drag.y = y;
}

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                  guint, gpointer user) {
  Run& run = run_of(user);
  track_drag(run, context);  // the position given here is not the pointer's
  if (run.drag.dropped && !run.drag.drop_waiting) return;  // the web view's own late request
  char** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (char** uri = uris; *uri; ++uri)
    if (char* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  g_strfreev(uris);
  if (paths.empty()) return;
  run.drag.paths = std::move(paths);
  if (!run.drag.entered) {
    run.drag.entered = true;
    dispatch(run, "drag-enter", drag_payload(run, true));
  }
  if (run.drag.drop_waiting) {
    run.drag.drop_waiting = false;
    dispatch(run, "drag-drop", drag_payload(run, true));
  }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer user) {
  Run& run = run_of(user);
  track_drag(run, context, x, y);
  if (run.drag.entered) dispatch(run, "drag-over", drag_payload(run, false));
  return FALSE;  // the web view decides the drop action
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer user) {
  Run& run = run_of(user);
  track_drag(run, context, x, y);
  run.drag.dropped = true;
  if (!run.drag.paths.empty()) {
    dispatch(run, "drag-drop", drag_payload(run, true));
  } else if (g_list_find(gdk_drag_context_list_targets(context), uri_list())) {
    // the file list has not arrived yet: ask for it; the drop follows with it
    run.drag.drop_waiting = true;
    gtk_drag_get_data(widget, context, uri_list(), time);
  }
  return FALSE;  // the web view finishes the drop
}

void on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer user) {
  RunPtr run = *static_cast<RunPtr*>(user);
  // the toolkit sends a leave just before a drop; only a leave without one counts
  post(run, [context](Run& r) {
    if (r.drag.context != context || r.drag.dropped || !r.drag.entered) return;
    forget_drag(r);
    dispatch(r, "drag-leave", "{}");
  });
}

// ---- settings ------------------------------------------------------------------

// A GPU render node, which accelerated compositing would use.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // Without a GPU (Xvfb, virtual machines) accelerated compositing runs on
  // software GL: it works, but paints later than plain software rendering.
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

// The page's script engine marks its heap with this many threads. Its own
// default is a helper for nearly every core, and each collection wakes each
// of them again and again: on 15 cores 100 to 350 wakeups a collection, and
// a page at rest still collects now and then, so that this alone made a
// quiet screen wake 5 to 8 times a second. One marker, still collecting
// beside the page, is plenty for a heap this small. The engine reads it from
// the environment its process starts with, which the page's process takes
// from ours; a value the user set stays theirs.
constexpr const char* kPageGcMarkers = "JSC_numberOfGCMarkers";

void set_page_engine_options() { g_setenv(kPageGcMarkers, "1", FALSE); }

// How often the page's process weighs its own memory (WebKit's default is 30 s).
constexpr double kPageMemoryPollSeconds = 600;

WebKitWebContext* make_context(const WindowConfig& config) {
  WebKitWebsiteDataManager* data;
  if (config.data_dir.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    gchar* base = g_build_filename(config.data_dir.c_str(), "data", nullptr);
    gchar* cache = g_build_filename(config.data_dir.c_str(), "cache", nullptr);
    data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                    "base-data-directory", base,
                                                    "base-cache-directory", cache, nullptr));
    g_free(base);
    g_free(cache);
  }
  // The page's process measures its own memory by reading all of
  // /proc/self/smaps, 30-40 ms on the main thread whatever the page does, so
  // at WebKit's pace (every 30 s) a scroll or a flood froze a frame twice a
  // minute. Far rarer still catches a page that runs away; the machine's own
  // memory pressure reaches the page through the UI process either way.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kPageMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// ---- the handle --------------------------------------------------------------

class GtkWindowHandle final : public Window {
 public:
  explicit GtkWindowHandle(RunPtr run) : run_(std::move(run)) {}

  void emit(std::string_view event, std::string_view payload_json) override {
    Run& run = *run_;
    std::lock_guard lock(run.events_lock);
    if (run.open_events && run.open_events_post == run.posts.load() && run.open_events_bytes < kEventBatchBytes) {
      run.open_events->emplace_back(event, payload_json);
      run.open_events_bytes += payload_json.size();
      return;
    }
    auto events = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    events->emplace_back(event, payload_json);
    run.open_events = events;
    run.open_events_bytes = payload_json.size();
    run.open_events_post = post(run_, [events](Run& r) {
      std::vector<std::pair<std::string, std::string>> taken;
      {
        std::lock_guard held(r.events_lock);
        if (r.open_events == events) r.open_events.reset();
        taken = std::move(*events);
      }
      dispatch_all(r, std::move(taken));
    });
  }

  void evaluate(std::string script, std::function<void(std::string)> done) override {
    post(run_, [script = std::move(script), done = std::move(done)](Run& r) mutable {
      // The expression becomes the function's own body, not an eval of it:
      // a page whose content policy forbids eval can still be asked.
      std::string body = "return await (" + valid_utf8(script) + "\n);";
      webkit_web_view_call_async_javascript_function(
          r.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::string)>> done(
                static_cast<std::function<void(std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(view), result, &error);
            std::string json;
            if (error) {
              g_error_free(error);
            } else if (value) {
              if (jsc_value_is_undefined(value)) {
                json = "null";
              } else if (char* text = jsc_value_to_json(value, 0)) {
                json = text;
                g_free(text);
              } else {
                json = "null";
              }
              g_object_unref(value);
            }
            (*done)(std::move(json));
          },
          new std::function<void(std::string)>(std::move(done)));
    });
  }

  void present() override {
    post(run_, [](Run& r) {
      if (r.window) gtk_window_present(GTK_WINDOW(r.window));
    });
  }

  void quit() override {
    post(run_, [](Run& r) { g_main_loop_quit(r.loop); });
  }

  const RunPtr& run() const { return run_; }

 private:
  RunPtr run_;
};

guint watch_signal(int number, GMainLoop* loop) {
  return g_unix_signal_add(
      number,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_CONTINUE;
      },
      loop);
}

// The size the window opens at, and the least it may be: as asked, or the
// screen's work area (the screen less its panels) where that is smaller, so
// that no control opens off screen. The least gives way too, or it would
// hold the window past the area again.
struct OpeningSize {
  int width, height, min_width, min_height;
};

OpeningSize opening_size(const WindowConfig& config) {
  OpeningSize size{config.width, config.height, config.min_width, config.min_height};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // with no primary monitor named, the one where the system puts a new window
  if (!monitor && display) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!monitor) return size;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return size;
  size.width = std::min(size.width, area.width);
  size.height = std::min(size.height, area.height);
  size.min_width = std::min(size.min_width, size.width);
  size.min_height = std::min(size.min_height, size.height);
  return size;
}

}  // namespace

const RunPtr* run_behind(Window& window) {
  auto* handle = dynamic_cast<GtkWindowHandle*>(&window);
  return handle ? &handle->run() : nullptr;
}

}  // namespace ov::platform::gtk_window

namespace ov::platform {

bool run_window(const WindowConfig& config, InvokeHandler invoke,
                std::function<void(std::shared_ptr<Window>)> on_open, std::string& error) {
  using namespace gtk_window;
  if (g_get_prgname() == nullptr) g_set_prgname("ostrivelkane");
  // before the toolkit reads or changes the environment, and before any page process starts
  set_page_engine_options();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    error = std::string("cannot open a display (DISPLAY=") + (display ? display : "unset") + ")";
    return false;
  }

  auto run = std::make_shared<Run>();
  run->config = config;
  run->invoke = std::move(invoke);
  run->loop = g_main_loop_new(nullptr, FALSE);

  WebKitWebContext* context = make_context(config);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_asset, hold(run),
                                         [](gpointer data) { release(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kInvokeChannel,
                                                                          nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kWindowChannel,
                                                                          nullptr);
  g_signal_connect_data(content,
                        (std::string("script-message-with-reply-received::") + kInvokeChannel).c_str(),
                        G_CALLBACK(on_invoke), hold(run), release, GConnectFlags(0));
  g_signal_connect_data(content,
                        (std::string("script-message-with-reply-received::") + kWindowChannel).c_str(),
                        G_CALLBACK(on_window_op), hold(run), release, GConnectFlags(0));
  const std::string_view source = window_bridge_script();
  WebKitUserScript* script = webkit_user_script_new(
      std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  const bool automation = window_automation_allowed(g_getenv(kWebDriverVariable));
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                          hold(run), release, GConnectFlags(0));
  }

  WebKitSettings* settings = make_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  const OpeningSize size = opening_size(config);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  GdkGeometry hints{};
  hints.min_width = size.min_width;
  hints.min_height = size.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorated ? TRUE : FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  run->window = window;
  run->view = view;
  run->alive = true;

  auto connect = [&](gpointer object, const char* signal, GCallback callback) {
    g_signal_connect_data(object, signal, callback, hold(run), release, GConnectFlags(0));
  };
  connect(window, "delete-event", G_CALLBACK(on_delete));
  connect(window, "key-press-event", G_CALLBACK(on_key));
  connect(window, "destroy", G_CALLBACK(on_destroy));
  connect(window, "configure-event", G_CALLBACK(on_configure));
  connect(window, "window-state-event", G_CALLBACK(on_window_state));
  connect(view, "button-press-event", G_CALLBACK(on_press));
  connect(view, "load-changed", G_CALLBACK(on_load_changed));
  connect(view, "web-process-terminated", G_CALLBACK(on_web_process_gone));
  connect(view, "decide-policy", G_CALLBACK(on_decide_policy));
  connect(view, "create", G_CALLBACK(on_create_view));
  connect(view, "drag-data-received", G_CALLBACK(on_drag_data));
  connect(view, "drag-motion", G_CALLBACK(on_drag_motion));
  connect(view, "drag-drop", G_CALLBACK(on_drag_drop));
  connect(view, "drag-leave", G_CALLBACK(on_drag_leave));

  const guint sigint = watch_signal(SIGINT, run->loop);
  const guint sigterm = watch_signal(SIGTERM, run->loop);

  if (config.page_html.empty()) {
    const std::string start = std::string(kOrigin) + config.start_path;
    webkit_web_view_load_uri(view, start.c_str());
  } else {
    const std::string base = config.page_address.empty() ? std::string(kOrigin) + "/" : config.page_address;
    webkit_web_view_load_html(view, config.page_html.c_str(), base.c_str());
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  auto handle = std::make_shared<GtkWindowHandle>(run);
  if (on_open) on_open(handle);
  handle.reset();

  g_main_loop_run(run->loop);

  run->ended = true;
  g_source_remove(sigint);
  g_source_remove(sigterm);
  for (auto& [id, call] : run->calls) {
    answer(*run, call.reply, call.js, err_text(kUnansweredCall));
    webkit_script_message_reply_unref(call.reply);
    g_object_unref(call.js);
  }
  run->calls.clear();
  stop_rounds(*run);
  run->invoke = nullptr;  // what it holds goes now, even if the toolkit keeps the run
  forget_drag(*run);
  if (run->window) gtk_widget_destroy(run->window);
  run->alive = false;
  g_object_unref(content);
  g_object_unref(context);
  g_main_loop_unref(run->loop);
  run->loop = nullptr;
  // let the toolkit finish tearing the window down
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return true;
}

// ---- test access -------------------------------------------------------------

void read_window_facts(Window& window, std::function<void(WindowFacts)> done) {
  using namespace gtk_window;
  const RunPtr* run = run_behind(window);
  if (!run) return;
  post(*run, [done = std::move(done)](Run& r) {
    GtkWindow* w = GTK_WINDOW(r.window);
    WindowFacts facts;
    if (const char* title = gtk_window_get_title(w)) facts.title = title;
    facts.decorated = gtk_window_get_decorated(w);
    facts.resizable = gtk_window_get_resizable(w);
    gtk_window_get_size(w, &facts.width, &facts.height);
    facts.maximized = gtk_window_is_maximized(w);
    done(std::move(facts));
  });
}

void read_window_pixel(Window& window, int x, int y, std::function<void(long)> done) {
  using namespace gtk_window;
  const RunPtr* run = run_behind(window);
  if (!run) return;
  post(*run, [x, y, done = std::move(done)](Run& r) {
    long rgb = -1;
    GdkWindow* surface = gtk_widget_get_window(r.window);
    if (GdkPixbuf* pixels = surface ? gdk_pixbuf_get_from_window(surface, x, y, 1, 1) : nullptr) {
      const guchar* p = gdk_pixbuf_read_pixels(pixels);
      rgb = (long{p[0]} << 16) | (long{p[1]} << 8) | long{p[2]};
      g_object_unref(pixels);
    }
    done(rgb);
  });
}

void request_window_size(Window& window, int width, int height) {
  using namespace gtk_window;
  if (const RunPtr* run = run_behind(window))
    post(*run, [width, height](Run& r) { gtk_window_resize(GTK_WINDOW(r.window), width, height); });
}

void request_window_close(Window& window) {
  using namespace gtk_window;
  if (const RunPtr* run = run_behind(window))
    post(*run, [](Run& r) { gtk_window_close(GTK_WINDOW(r.window)); });
}

void press_window_key(Window& window, std::string accelerator) {
  using namespace gtk_window;
  if (const RunPtr* run = run_behind(window))
    post(*run, [accelerator = std::move(accelerator)](Run& r) {
      guint keyval = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
      GdkWindow* surface = gtk_widget_get_window(r.window);
      if (!surface || keyval == 0) return;
      GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
      event->key.window = GDK_WINDOW(g_object_ref(surface));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.state = modifiers;
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
      if (GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr)
        gdk_event_set_device(event, keyboard);
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(surface)),
                                            keyval, &keys, &count) && count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      g_free(keys);
      gtk_main_do_event(event);
      gdk_event_free(event);
    });
}

}  // namespace ov::platform
