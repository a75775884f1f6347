#include "web/events.hpp"

#include <algorithm>

#include "core/web_events.hpp"
#include "state/app.hpp"

namespace ov::web {
namespace {

bool holds(const Account& viewer, std::string_view server_id) {
  return std::find(viewer.servers.begin(), viewer.servers.end(), server_id) != viewer.servers.end();
}

// What `viewer` sees of an entry, found in one walk over its parts: a listed
// payload keeps its own servers' parts, any other is kept whole only when it
// is about one of them. Administrators see every entry whole.
class Visible {
 public:
  // The entry's size as the viewer sees it; 0 when nothing of it is theirs.
  size_t measure(const Account& viewer, bool admin, const WebEventText& text) {
    kept_.clear();
    whole_ = admin || !text.listed;
    if (admin) return text.entry.size();
    if (!text.listed)
      return !text.parts.empty() && holds(viewer, text.parts.front().serverId) ? text.entry.size() : 0;
    size_t parts = 0;
    for (const WebEventText::Part& part : text.parts) {
      if (!holds(viewer, part.serverId)) continue;
      kept_.push_back(&part);
      parts += part.end - part.begin + 1;  // and its "[" or ","
    }
    return parts ? text.payload_at + parts + 2 : 0;
  }

  // The entry as the last measure saw it.
  void append(const WebEventText& text, std::string& out) const {
    if (whole_) {
      out += text.entry;
      return;
    }
    std::string_view entry = text.entry;
    out += entry.substr(0, text.payload_at);
    char separator = '[';
    for (const WebEventText::Part* part : kept_) {
      out += separator;
      out += entry.substr(part->begin, part->end - part->begin);
      separator = ',';
    }
    out += "]}";
  }

 private:
  bool whole_ = true;
  std::vector<const WebEventText::Part*> kept_;
};

std::string reply_text(uint64_t at, std::string_view events, bool missed = false) {
  std::string out = "{\"at\":" + std::to_string(at) + ",\"events\":[";
  out.reserve(out.size() + events.size() + 20);
  out += events;
  out += missed ? "],\"missed\":true}" : "]}";
  return out;
}

}  // namespace

std::string web_events_reply(App& app, uint64_t after, const Account& viewer) {
  WebEventQueue& queue = app.web_events();
  // Nothing newer: the cursor stays, or moves back to the newest id when it
  // stands above it. The newest id is read first, so an event pushed in
  // between lies above `at` and the next poll gets it.
  uint64_t newest = queue.newest_id();
  bool missed = false;
  std::vector<WebEvent> events = queue.after(after, &missed);
  // What is left after a hole is older than what the page is about to read
  // again: it reads on from the newest id instead.
  if (missed) return reply_text(events.back().id, "", true);
  uint64_t at = events.empty() ? std::min(after, newest) : events.back().id;
  bool admin = is_administrator(viewer);
  std::string list;
  Visible visible;
  for (const WebEvent& e : events) {
    size_t size = visible.measure(viewer, admin, *e.text);
    if (size == 0) continue;
    // Past the cap the rest comes with the next poll, which asks from here
    // at once; an entry larger than the cap goes alone.
    if (!list.empty() && list.size() + 1 + size > kEventsReplyBytes) {
      at = e.id - 1;
      break;
    }
    if (!list.empty()) list += ',';
    visible.append(*e.text, list);
  }
  return reply_text(at, list);
}

PollStart start_web_events(App& app, uint64_t after) {
  uint64_t newest = app.web_events().newest_id();
  // A page's first poll wants the cursor, not the backlog: it reads the
  // consoles by their own command, and a busy queue would cost it many
  // megabytes at once.
  if (after == 0 && newest > 0) return {PollStart::Kind::CursorOnly, newest};
  // A cursor from before a restart of the application stands above every id
  // now; it moves back to the newest id, so what comes next is not skipped.
  after = std::min(after, newest);
  return {newest > after ? PollStart::Kind::AtOnce : PollStart::Kind::Wait, after};
}

std::string answer_web_events(App& app, const PollStart& start, const Account& viewer) {
  if (start.kind == PollStart::Kind::CursorOnly) return reply_text(start.after, "");
  return web_events_reply(app, start.after, viewer);
}

}  // namespace ov::web
