/*
 * Keeps recent events as finished JSON text under rising ids, for readers who ask for what came
 * after an id. Each push writes its event once through EntryWriter, which also records the byte
 * ranges that concern each server; push_text then numbers the entry, drops the oldest ones over
 * the limits and calls the watchers. Entries are shared and no longer change, so a reader can go
 * on using one the queue has dropped. Entries and watchers have a lock each, and neither is held
 * while a watcher runs.
 */
#include "core/web_events.hpp"

#include "json/json.hpp"
#include "json/writer.hpp"
#include "platform/memory.hpp"

namespace ov {
namespace {

// Freed entries add up to this before their memory is handed back.
constexpr size_t kTrimAfterBytes = size_t{8} << 20;

// The pointer leads into the item and is good only while that lives. Null when the item is no
// object or its serverId is missing or not a string.
const std::string* server_of(const json::Value& item) {
  if (!item.is_object()) return nullptr;
  auto id = item.find("serverId");
  return id != item.end() && id->is_string() ? &id->get_ref<const std::string&>() : nullptr;
}

// Writes one entry: the head, then the payload whole or item by item.
class EntryWriter {
 public:
  // payload_at is the offset where the payload begins: 25 for an event named "log", after 9 + 5 +
  // 11 characters of head.
  explicit EntryWriter(std::string_view event) : text_(std::make_shared<WebEventText>()) {
    text_->name = std::string(event);
    text_->entry = "{\"event\":";
    json::append_quoted(text_->entry, event);
    text_->entry += ",\"payload\":";
    text_->payload_at = text_->entry.size();
  }
  std::string& out() { return text_->entry; }

  void whole(const json::Value& payload) {
    out() += json::to_text(payload);
    if (const std::string* server = server_of(payload))
      text_->parts.push_back({*server, text_->payload_at, out().size()});
  }
  void open_list() {
    text_->listed = true;
    out() += '[';
  }
  // One item of a listed payload; neighbours about one server share a part.
  template <class Write>
  void item(const std::string* server, Write&& write) {
    // No finished JSON item ends in "[", so only the first item finds it last and goes without a
    // comma.
    if (out().back() != '[') out() += ',';
    // Taken after the comma, so a part starts on the item itself; commas between joined neighbours
    // fall inside the part.
    size_t begin = out().size();
    write(out());
    if (!server) {
      // Ends the run: for servers a, a, none, a there are two parts, and the item between them
      // belongs to neither.
      part_open_ = false;
      return;
    }
    if (part_open_ && text_->parts.back().serverId == *server) {
      text_->parts.back().end = out().size();
      return;
    }
    text_->parts.push_back({*server, begin, out().size()});
    part_open_ = true;
  }
  void close_list() { out() += ']'; }

  std::shared_ptr<const WebEventText> finish() {
    out() += '}';
    // the text grew by doubling: what it keeps for the queue's life is its size
    if (out().capacity() > out().size() + out().size() / 8) out().shrink_to_fit();
    text_->parts.shrink_to_fit();
    // Moves the text out, so the writer must not be used afterwards.
    return std::move(text_);
  }

 private:
  std::shared_ptr<WebEventText> text_;
  bool part_open_ = false;
};

}  // namespace

// Counts capacity, not length, since that is what the entry occupies. The queue adds this at the
// push and subtracts it at the drop, so it must not change in between; the const text sees to
// that.
size_t WebEventText::bytes() const {
  size_t held = sizeof(WebEventText) + 32 + entry.capacity() + parts.capacity() * sizeof(Part);
  for (const Part& p : parts)
    if (p.serverId.capacity() > 15) held += p.serverId.capacity();
  return held;
}

void WebEventQueue::push(std::string_view event, const json::Value& payload) {
  EntryWriter entry(event);
  if (payload.is_array()) {
    entry.open_list();
    for (const json::Value& item : payload)
      entry.item(server_of(item), [&](std::string& out) { out += json::to_text(item); });
    entry.close_list();
  } else {
    entry.whole(payload);
  }
  push_text(entry.finish());
}

void WebEventQueue::push(std::string_view event, const std::vector<ServerLogEvent>& batch) {
  EntryWriter entry(event);
  // The 3 is for "[", "]" and "}". The rest is an estimate that spares repeated growth; a longer
  // text still fits by growing.
  size_t guess = entry.out().size() + 3;
  for (const ServerLogEvent& line : batch) guess += line.line.size() + line.ansi.size() + line.serverId.size() + 64;
  entry.out().reserve(guess);
  entry.open_list();
  for (const ServerLogEvent& line : batch)
    entry.item(&line.serverId, [&](std::string& out) { out += json::to_compact(line); });
  entry.close_list();
  push_text(entry.finish());
}

void WebEventQueue::push_text(std::shared_ptr<const WebEventText> text) {
  std::vector<WebEvent> dropped;
  bool trim = false;
  {
    std::lock_guard lock(lock_);
    // The first id is 1, which leaves 0 to mean that nothing has been seen yet.
    uint64_t id = entries_.empty() ? 1 : entries_.back().id + 1;
    // Must come before the next line, which moves the pointer away.
    bytes_ += text->bytes();
    entries_.push_back({id, std::move(text)});
    // the newest entry stays whatever its size, so ids always go on from it
    while (entries_.size() > kCapacity || (bytes_ > kByteCapacity && entries_.size() > 1)) {
      size_t freed = entries_.front().text->bytes();
      bytes_ -= freed;
      dropped_since_trim_ += freed;
      dropped.push_back(std::move(entries_.front()));
      entries_.pop_front();
    }
    if (dropped_since_trim_ >= kTrimAfterBytes) {
      trim = true;
      dropped_since_trim_ = 0;
    }
  }
  // Outside the lock: a reply being written may still hold some of them.
  dropped.clear();
  if (trim) platform::return_free_memory();
  std::vector<std::shared_ptr<const std::function<void()>>> watchers;
  {
    std::lock_guard lock(watchers_lock_);
    // Copying the pointers lets watchers run without the lock, so they may call watch or unwatch
    // themselves. The copy also keeps a function alive when it is unwatched meanwhile, so one last
    // call can come after unwatch has returned.
    for (const auto& [handle, watcher] : watchers_) watchers.push_back(watcher);
  }
  for (const auto& watcher : watchers) (*watcher)();
}

uint64_t WebEventQueue::watch(std::function<void()> watcher) {
  std::lock_guard lock(watchers_lock_);
  uint64_t handle = next_watcher_++;
  watchers_.emplace_back(handle, std::make_shared<const std::function<void()>>(std::move(watcher)));
  return handle;
}

void WebEventQueue::unwatch(uint64_t handle) {
  std::lock_guard lock(watchers_lock_);
  std::erase_if(watchers_, [&](const auto& entry) { return entry.first == handle; });
}

std::vector<WebEvent> WebEventQueue::after(uint64_t after, bool* missed) const {
  std::lock_guard lock(lock_);
  std::vector<WebEvent> out;
  // Something was lost when the next id wanted is older than the front. With ids 5 to 9 held, a
  // reader at 3 missed 4, and a reader at 4 missed nothing.
  if (missed) *missed = after > 0 && !entries_.empty() && after + 1 < entries_.front().id;
  // ids are consecutive, so the first newer entry is found by arithmetic
  if (entries_.empty() || entries_.back().id <= after) return out;
  uint64_t first = entries_.front().id;
  // With ids 5 to 9 held and after = 7, from is 7 - 5 + 1 = 3, which yields 8 and 9. A reader
  // behind the front gets all that is left.
  size_t from = after < first ? 0 : static_cast<size_t>(after - first + 1);
  out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
  return out;
}

uint64_t WebEventQueue::newest_id() const {
  std::lock_guard lock(lock_);
  return entries_.empty() ? 0 : entries_.back().id;
}

size_t WebEventQueue::size() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

size_t WebEventQueue::bytes() const {
  std::lock_guard lock(lock_);
  return bytes_;
}

}  // namespace ov
