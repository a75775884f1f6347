#pragma once
// Named events with JSON payloads, delivered to whoever listens: the window,
// the web event queue, the test tool.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class EventHub {
 public:
  // Payloads arrive as compact JSON text, keys in declaration order.
  using Listener = std::function<void(std::string_view event, std::string_view payload)>;

  // Returns a handle for unsubscribe.
  size_t subscribe(Listener listener);
  void unsubscribe(size_t handle);

  // Calls every listener on the calling thread, without holding a lock.
  void emit(std::string_view event, std::string_view payload_json) const;

 private:
  struct Entry {
    size_t handle;
    std::shared_ptr<const Listener> listener;
  };
  mutable std::mutex lock_;
  std::vector<Entry> listeners_;
  size_t next_ = 1;
};

}  // namespace ov
