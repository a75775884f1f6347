#pragma once
// The events reply of GET /api-events: what the web event queue holds after
// the page's cursor, as {"at", "events": [{"event", "payload"}]}.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "records/settings.hpp"

namespace ov {
class App;
}

namespace ov::web {

// The entries of one reply stop short of this many bytes; the page asks for
// the rest at once. A single larger entry goes alone.
inline constexpr size_t kEventsReplyBytes = size_t{1} << 20;

// The reply to a poll whose cursor is `after`, as it stands now: the entries
// after it that `viewer` may see. A manager gets only the events of its
// servers; `at` is the newest id all the same (or the last one a capped
// reply holds), so its cursor moves on past the others. When entries after
// the cursor have dropped out of the queue the reply holds no events, its
// `at` is the newest id and it says `"missed":true`: the page reloads what
// it shows and reads on from there.
std::string web_events_reply(App& app, uint64_t after, const Account& viewer);

// The start of a poll: answered at once (a first poll gets the cursor
// only), or waiting until the queue holds something newer than `after`. A
// first poll (`after` 0) of a queue that holds entries gets the newest id
// and no entries at once: a page wants only the cursor. A cursor above the
// newest id (the application restarted) waits like an empty queue and is
// then moved back to the newest id, so the page never spins and never
// misses what comes next.
struct PollStart {
  enum class Kind { CursorOnly, AtOnce, Wait } kind = Kind::Wait;
  uint64_t after = 0;  // the cursor the reply reads on from, or waits on
};
PollStart start_web_events(App& app, uint64_t after);
// The reply for a poll started so, once its wait (if any) has ended.
std::string answer_web_events(App& app, const PollStart& start, const Account& viewer);

}  // namespace ov::web
