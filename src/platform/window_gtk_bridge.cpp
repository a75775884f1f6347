// The web view's bridge on Linux: the page's calls and window operations,
// the answers and events sent back, and the app's own asset scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets.hpp"
#include "platform/desktop_notice.hpp"
#include "platform/opener.hpp"
#include "platform/window.hpp"
#include "platform/window_bridge_script.hpp"
#include "platform/window_gtk.hpp"

namespace ov::platform::gtk_window {

// ---- text helpers ------------------------------------------------------------

std::string valid_utf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::string(text);
  char* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

namespace {

// A JSON string literal, which is also a JavaScript string literal.
std::string quoted(std::string_view raw) {
  const std::string text = valid_utf8(raw);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          g_snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          // line and paragraph separators end a line in older script engines
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

// ---- replies to the page ----------------------------------------------------

namespace {
void send_held_events_before_reply(Run& run);
}  // namespace

void answer(Run& run, WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text) {
  send_held_events_before_reply(run);
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
}

std::string ok_text(std::string_view value_json) {
  std::string out = "{\"ok\":";
  out += value_json.empty() ? std::string_view("null") : value_json;
  out += '}';
  return out;
}

std::string err_text(std::string_view message) { return "{\"err\":" + quoted(message) + "}"; }

// what the desktop's handlers may be handed: web and mail addresses and phone numbers
bool outside_address(const char* uri) {
  return uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
                 g_str_has_prefix(uri, "mailto:") || g_str_has_prefix(uri, "tel:"));
}

void finish_call(Run& run, std::uint64_t id, bool ok, const std::string& body) {
  auto it = run.calls.find(id);
  if (it == run.calls.end()) return;
  answer(run, it->second.reply, it->second.js, ok ? ok_text(body) : err_text(body));
  webkit_script_message_reply_unref(it->second.reply);
  g_object_unref(it->second.js);
  run.calls.erase(it);
}

namespace {


}  // namespace

namespace {

// Shared by every copy of one Reply; the last copy to go answers if nobody did.
struct ReplyGuard {
  std::function<void(bool, std::string)> deliver;
  std::atomic<bool> used{false};

  void send(bool ok, std::string body) {
    if (used.exchange(true)) return;
    deliver(ok, std::move(body));
  }
  ~ReplyGuard() { send(false, std::string(kUnansweredCall)); }
};

Reply guarded(std::function<void(bool, std::string)> deliver) {
  auto guard = std::make_shared<ReplyGuard>();
  guard->deliver = std::move(deliver);
  return [guard](bool ok, std::string body) { guard->send(ok, std::move(body)); };
}

struct Gathering {
  std::mutex lock;
  std::vector<std::string> answers;
  size_t left = 0;
  std::function<void(std::string)> done;
};

}  // namespace

std::vector<Reply> gather(size_t count, std::function<void(std::string)> done) {
  auto all = std::make_shared<Gathering>();
  all->answers.resize(count);
  all->left = count;
  all->done = std::move(done);
  std::vector<Reply> replies;
  for (size_t at = 0; at < count; ++at)
    replies.push_back(guarded([all, at](bool ok, std::string body) {
      std::string text;
      {
        std::lock_guard held(all->lock);
        all->answers[at] = ok ? ok_text(body) : err_text(body);
        if (--all->left > 0) return;
        text = "[";
        for (size_t i = 0; i < all->answers.size(); ++i) (text += i ? "," : "") += all->answers[i];
        text += ']';
      }
      all->done(std::move(text));
    }));
  return replies;
}

// ---- events to the page -----------------------------------------------------

namespace {

// Hands events to the page as the argument of one small function, never as
// script text: nothing is escaped here, and the page runs the same function
// for every batch instead of compiling a new script the size of the batch.
// The argument is an object whose keys "0", "1", ... hold each event's name
// and then its payload's JSON text (the call takes no arrays).
constexpr char kDispatchBody[] =
    "const d=window.__ovBridgeDispatch;if(d)for(let i=0;i in e;i+=2)d(e[i],e[i+1]);";
static_assert(std::string_view(kDispatchFunction) == "__ovBridgeDispatch");
// Events wait while this many evaluations are with the page: one more than
// it is running, so that the next is there as soon as it is free, where one
// sent only on its answer reached it a frame later, after its drawing.
constexpr int kMostInFlight = 2;
constexpr size_t kMostSentBytes = 1 << 20;
// What waits for a page that falls behind is bounded: past this many bytes
// of events it can read again, those are dropped and the page is told.
constexpr size_t kMostHeldDroppable = 16 << 20;
// A reply, or a window event, comes after at most this much of them: a
// click is answered while a flood goes on.
constexpr size_t kMostAheadOfReply = 512 << 10;

bool is_droppable(const Run& run, std::string_view event) {
  return std::ranges::find(run.config.droppable_events, event) != run.config.droppable_events.end();
}

// Drops the held events the page can read again, and tells it so before
// whatever is held besides.
void drop_held(Run& run) {
  auto& held = run.held_events;
  const size_t before = held.size();
  std::erase_if(held, [&](const auto& e) { return is_droppable(run, e.first); });
  run.held_droppable = 0;
  const std::string& missed = run.config.missed_event;
  if (held.size() == before || missed.empty()) return;
  if (std::ranges::none_of(held, [&](const auto& e) { return e.first == missed; }))
    held.insert(held.begin(), {missed, "{}"});
}

void send_some_held_events(Run& run);

void send_held_if_room(Run& run) {
  if (run.events_in_flight < kMostInFlight && !run.held_events.empty()) send_some_held_events(run);
}

void on_events_taken(GObject* view, GAsyncResult* result, gpointer data) {
  RunPtr run = *static_cast<RunPtr*>(data);
  release(data);
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  if (error) g_error_free(error);  // a page gone or reloaded meanwhile
  if (run->events_in_flight > 0) --run->events_in_flight;
  send_held_if_room(*run);
}

// A string value over the text itself, no copy: the bytes keep the moved
// string, whose terminating NUL the value's form needs.
GVariant* string_value(std::string text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
      text.find('\0') != std::string::npos)
    text = valid_utf8(text);  // stray bytes and a raw NUL (which JSON text never holds) become U+FFFD
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(held->c_str(), held->size() + 1,
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return value;
}

void send_events(Run& run, std::vector<std::pair<std::string, std::string>> events) {
  if (!run.alive || events.empty()) return;
  GVariantDict texts;
  g_variant_dict_init(&texts, nullptr);
  size_t count = 0;
  for (auto& [event, payload] : events) {
    g_variant_dict_insert_value(&texts, std::to_string(count++).c_str(), string_value(std::move(event)));
    g_variant_dict_insert_value(&texts, std::to_string(count++).c_str(), string_value(std::move(payload)));
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "e", g_variant_dict_end(&texts));
  // The view reads the arguments during the call but never takes their
  // floating reference: without this one of ours, every batch stayed in
  // memory for good.
  GVariant* handed = g_variant_ref_sink(g_variant_dict_end(&arguments));
  ++run.events_in_flight;
  webkit_web_view_call_async_javascript_function(run.view, kDispatchBody, -1, handed, nullptr, nullptr, nullptr,
                                                 on_events_taken, hold(run.shared_from_this()));
  g_variant_unref(handed);
}

// The held events from the front, one evaluation of at most about
// kMostSentBytes of payloads: a page that comes back after a long task is not
// handed all that came meanwhile in one task of its own.
void send_some_held_events(Run& run) {
  auto& held = run.held_events;
  size_t count = 0, bytes = 0;
  while (count < held.size() && (count == 0 || bytes + held[count].second.size() <= kMostSentBytes))
    bytes += held[count++].second.size();
  auto end = held.begin() + static_cast<std::ptrdiff_t>(count);
  for (auto it = held.begin(); it != end; ++it)
    if (is_droppable(run, it->first)) run.held_droppable -= std::min(run.held_droppable, it->second.size());
  std::vector<std::pair<std::string, std::string>> events(std::make_move_iterator(held.begin()),
                                                          std::make_move_iterator(end));
  held.erase(held.begin(), end);
  send_events(run, std::move(events));
}

// Everything held goes before what is sent now, so order holds; what the
// page can read again goes only while it is little.
void send_held_events_before_reply(Run& run) {
  if (run.held_droppable > kMostAheadOfReply) drop_held(run);
  while (!run.held_events.empty() && run.alive) send_some_held_events(run);
}

}  // namespace

void dispatch(Run& run, std::string_view event, std::string_view payload_json) {
  send_held_events_before_reply(run);
  send_events(run, {{std::string(event), std::string(payload_json)}});
}

void dispatch_all(Run& run, std::vector<std::pair<std::string, std::string>> events) {
  if (!run.alive || events.empty()) return;
  for (const auto& [event, payload] : events)
    if (is_droppable(run, event)) run.held_droppable += payload.size();
  if (run.held_events.empty()) {
    run.held_events = std::move(events);
  } else {
    std::ranges::move(events, std::back_inserter(run.held_events));
  }
  if (run.held_droppable > kMostHeldDroppable) drop_held(run);
  send_held_if_room(run);
}

void dispatch_size(Run& run) {
  nlohmann::json payload = {
      {"width", run.width}, {"height", run.height}, {"maximized", run.maximized}};
  dispatch(run, "window-resized", payload.dump());
}

// ---- the asset scheme -------------------------------------------------------

namespace {

void respond(WebKitURISchemeRequest* request, guint status, const char* reason,
             std::string_view type, std::string_view bytes) {
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // a new build may change a file under the same name
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kPagePolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const Run& run = run_of(data);
  const char* raw = webkit_uri_scheme_request_get_path(request);
  std::string path = raw ? raw : "";
  if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
    path = decoded;
    g_free(decoded);
  }
  if (path.empty() || path == "/") path = run.config.start_path;
  if (const EmbeddedAsset* asset = find_asset(path)) {
    respond(request, 200, "OK", content_type_for(path), asset->bytes());
    return;
  }
  static constexpr std::string_view missing = "Not Found";
  respond(request, 404, "Not Found", "text/plain; charset=utf-8", missing);
}

// The app's own origin exactly: "ostrivelkane://app" and then nothing, a
// path, a query or a fragment; "ostrivelkane://app.x/" only begins the same.
bool is_app_address(const char* uri) {
  if (!uri || !g_str_has_prefix(uri, kOrigin)) return false;
  char next = uri[sizeof kOrigin - 1];
  return next == '\0' || next == '/' || next == '?' || next == '#';
}

namespace {

bool from_app(const Run& run) { return is_app_address(run.view ? webkit_web_view_get_uri(run.view) : nullptr); }

// A page the window should never show cannot reach the commands: the shell
// answers it as an access rule would.
std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

// ---- messages from the page -------------------------------------------------

namespace {

std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace

gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  RunPtr run = *static_cast<RunPtr*>(data);
  JSCContext* js = jsc_value_get_context(value);
  if (!run->alive || !run->invoke) {
    answer(*run, reply, js, err_text(kUnansweredCall));
    return TRUE;
  }
  // one call {"cmd","args"}, or several {"batch":[{"cmd","args"},...]}
  std::vector<std::pair<std::string, std::string>> calls;
  bool batched = false;
  try {
    auto message = nlohmann::json::parse(message_text(value));
    auto one = [&](const nlohmann::json& call) {
      auto it = call.find("args");
      calls.emplace_back(call.at("cmd").get<std::string>(),
                         (it == call.end() || it->is_null()) ? "{}" : it->dump());
    };
    if (auto batch = message.find("batch"); batch != message.end()) {
      batched = true;
      if (!batch->is_array() || batch->empty() || batch->size() > kMostTogether) throw std::invalid_argument("batch");
      for (const auto& call : *batch) one(call);
    } else {
      one(message);
    }
  } catch (const std::exception&) {
    answer(*run, reply, js, err_text("요청 형식이 맞지 않아요."));
    return TRUE;
  }
  if (!from_app(*run)) {
    answer(*run, reply, js, err_text(not_allowed_text(calls.front().first)));
    return TRUE;
  }
  const std::uint64_t id = run->next_call++;
  run->calls.emplace(id, PendingCall{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(js))});
  // the calls a page starts together (a poll's round) are answered together,
  // once the last has its answer: the round wakes the page and the main loop
  // once, where each call woke both on its own
  std::vector<Reply> replies =
      batched ? gather(calls.size(),
                       [run, id](std::string all) {
                         post(run, [id, all = std::move(all)](Run& r) { finish_call(r, id, true, all); });
                       })
              : std::vector<Reply>{guarded([run, id](bool ok, std::string body) {
                  post(run, [id, ok, body = std::move(body)](Run& r) { finish_call(r, id, ok, body); });
                })};
  for (size_t at = 0; at < calls.size(); ++at) {
    try {
      run->invoke(std::move(calls[at].first), std::move(calls[at].second), std::move(replies[at]));
    } catch (const std::exception& e) {
      // the dropped Reply answers the page; the fault is the handler's bug
      g_warning("invoke handler threw: %s", e.what());
    } catch (...) {
      g_warning("invoke handler threw");
    }
  }
  return TRUE;
}

namespace {

void close_for_real(Run& run) {
  run.close_guarded = false;
  if (run.window) gtk_widget_destroy(run.window);
}

}  // namespace

gboolean on_window_op(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                      gpointer data) {
  RunPtr run = *static_cast<RunPtr*>(data);
  JSCContext* js = jsc_value_get_context(value);
  if (!run->alive || !from_app(*run)) {
    answer(*run, reply, js, err_text(kUnansweredCall));
    return TRUE;
  }
  nlohmann::json message;
  std::string op;
  try {
    message = nlohmann::json::parse(message_text(value));
    op = message.at("op").get<std::string>();
  } catch (const std::exception&) {
    answer(*run, reply, js, err_text("요청 형식이 맞지 않아요."));
    return TRUE;
  }
  GtkWindow* window = GTK_WINDOW(run->window);
  std::string result = "null";
  if (op == "minimize") {
    gtk_window_iconify(window);
  } else if (op == "toggleMaximize") {
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
  } else if (op == "isMaximized") {
    result = gtk_window_is_maximized(window) ? "true" : "false";
  } else if (op == "close") {
    // not inside the web view's own signal
    post(run, close_for_real);
  } else if (op == "requestClose") {
    // the same road as the window manager's close, guard included
    post(run, [](Run& r) { gtk_window_close(GTK_WINDOW(r.window)); });
  } else if (op == "startDragging") {
    if (run->press.valid)
      gtk_window_begin_move_drag(window, static_cast<gint>(run->press.button), run->press.x_root,
                                 run->press.y_root, run->press.time);
  } else if (op == "round") {
    // a poll of the page's, run here: {id, ms, calls: [{cmd, args}], ignore: [key], steps: {key: step}, last: n}
    RoundRequest request;
    try {
      request.id = message.at("id").get<std::uint64_t>();
      const auto ms = message.at("ms").get<std::int64_t>();
      const auto& calls = message.at("calls");
      const auto ignore = message.value("ignore", nlohmann::json::array());
      const auto steps = message.value("steps", nlohmann::json::object());
      if (ms < 100 || ms > 3'600'000 || !calls.is_array() || calls.empty() || calls.size() > kMostTogether ||
          !ignore.is_array() || ignore.size() > 32 || !steps.is_object() || steps.size() > 32)
        throw std::invalid_argument("round");
      for (const auto& [key, step] : steps.items()) {
        const double by = step.get<double>();
        if (!(by > 0) || !std::isfinite(by)) throw std::invalid_argument("step");
        request.steps.emplace_back(key, by);
      }
      const auto last = message.value("last", std::int64_t{0});
      if (last < 0 || last > 100'000) throw std::invalid_argument("last");
      request.last = static_cast<std::size_t>(last);
      request.every = std::chrono::milliseconds(ms);
      for (const auto& call : calls) {
        auto args = call.find("args");
        request.calls.emplace_back(call.at("cmd").get<std::string>(),
                                   (args == call.end() || args->is_null()) ? "{}" : args->dump());
      }
      for (const auto& key : ignore) request.ignore.push_back(key.get<std::string>());
    } catch (const std::exception&) {
      answer(*run, reply, js, err_text("요청 형식이 맞지 않아요."));
      return TRUE;
    }
    start_round(run, std::move(request));
  } else if (op == "endRound") {
    const auto id = message.find("id");
    if (id != message.end() && id->is_number_unsigned()) end_round(*run, id->get<std::uint64_t>());
  } else if (op == "guard") {
    const auto on = message.find("on");
    run->close_guarded = on != message.end() && on->is_boolean() && on->get<bool>();
  } else if (op == "openDialog" || op == "saveDialog") {
    // answered when the dialog closes, like an invoke
    const std::uint64_t id = run->next_call++;
    run->calls.emplace(id, PendingCall{webkit_script_message_reply_ref(reply),
                                       JSC_CONTEXT(g_object_ref(js))});
    const auto options = message.value("options", nlohmann::json::object());
    if (auto refused = open_dialog(run, options.is_object() ? options : nlohmann::json::object(), id,
                                   op == "saveDialog"))
      finish_call(*run, id, false, *refused);
    return TRUE;
  } else if (op == "openAddress") {
    // the page hears why an address could not be opened
    const auto it = message.find("url");
    const std::string url = it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
    if (!outside_address(url.c_str())) {
      answer(*run, reply, js, err_text("이 주소는 열 수 없어요: " + url));
      return TRUE;
    }
    if (auto opened = open_url(url); !opened) {
      answer(*run, reply, js, err_text("주소를 열 수 없어요: " + opened.error()));
      return TRUE;
    }
  } else if (op == "notify") {
    // a round trip to the session's notification service, off the main thread
    const std::uint64_t id = run->next_call++;
    run->calls.emplace(id, PendingCall{webkit_script_message_reply_ref(reply),
                                       JSC_CONTEXT(g_object_ref(js))});
    auto text_of = [&](const char* key) {
      const auto it = message.find(key);
      return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::thread([run, id, title = text_of("title"), body = text_of("body")] {
      auto shown = show_desktop_notice(title, body);
      post(run, [id, ok = shown.has_value(), text = shown ? std::string("null") : shown.error()](Run& r) {
        finish_call(r, id, ok, text);
      });
    }).detach();
    return TRUE;
  } else {
    answer(*run, reply, js, err_text("알 수 없는 창 동작이에요: " + op));
    return TRUE;
  }
  answer(*run, reply, js, ok_text(result));
  return TRUE;
}

}  // namespace ov::platform::gtk_window
