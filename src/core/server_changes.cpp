#include "core/server_changes.hpp"

#include <map>
#include <mutex>
#include <string>

namespace ov {
namespace {

// Ids of servers a command found; past this many the count starts afresh,
// which reads as a change to every screen once.
constexpr size_t kMostServers = 4096;

struct Changes {
  std::mutex lock;
  std::map<std::string, uint64_t, std::less<>> of;
  uint64_t era = 0;  // bumped when the map starts afresh
};

Changes& changes() {
  static auto* kept = new Changes;
  return *kept;
}

}  // namespace

void note_server_changed(std::string_view server_id) {
  Changes& c = changes();
  std::lock_guard held(c.lock);
  auto it = c.of.find(server_id);
  if (it == c.of.end()) {
    if (c.of.size() >= kMostServers) {
      c.of.clear();
      ++c.era;
    }
    it = c.of.emplace(std::string(server_id), 0).first;
  }
  ++it->second;
}

uint64_t server_changes(std::string_view server_id) {
  Changes& c = changes();
  std::lock_guard held(c.lock);
  auto it = c.of.find(server_id);
  // the era keeps a count that started afresh from reading as an old one
  return (c.era << 32) + (it == c.of.end() ? 0 : it->second);
}

}  // namespace ov
