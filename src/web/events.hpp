#pragma once
// The events reply of GET /api-events: what the web event queue holds after
// the page's cursor, as {"at", "events": [{"event", "payload"}]}.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/settings.hpp"

namespace ov {
class App;
}

namespace ov::web {

// The entries of one reply stop short of this many bytes; the page asks for
// the rest at once. A single larger entry goes alone.
inline constexpr size_t kEventsReplyBytes = size_t{1} << 20;

// Answers as soon as the queue holds something newer than `after`, else
// after `longest`. A first poll (`after` 0) of a queue that holds entries
// gets the newest id and no entries at once: a page wants only the cursor.
// A cursor above the newest id (the application restarted) waits like an
// empty queue and is then moved back to the newest id, so the page never
// spins and never misses what comes next. `stop` ends the wait early when
// its server is switched off (the switch wakes the queue's waiters). A
// manager gets only the events of its servers; `at` is the newest id all
// the same (or the last one a capped reply holds), so its cursor moves on
// past the others.
std::string wait_web_events(App& app, uint64_t after, std::chrono::milliseconds longest,
                            const Account& viewer, const std::atomic<bool>* stop = nullptr);

}  // namespace ov::web
