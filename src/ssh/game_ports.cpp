#include "ssh/game_ports.hpp"

#include <chrono>

#include "core/port_text.hpp"
#include "ssh/files.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPropertiesFile = "server.properties";
// A server a list showed this lately has its file followed.
constexpr auto kLookedAtLately = 15s;
// A server.properties is a few KiB; one larger than this names no port.
constexpr uint64_t kPropertiesCap = 1u << 20;

struct Stamp {
  bool there = false;
  uint64_t size = 0, modified = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const RemotePort& entry) { return {entry.file_there, entry.size, entry.modified}; }

}  // namespace

RemotePortView remote_port_view(RemoteState& state, const ServerInstance& server, bool running) {
  return state.ports.with([&](auto& ports) {
    RemotePort& entry = ports[server.id];
    entry.looked_at = RemoteClock::now();
    const uint16_t file = entry.read && entry.file ? *entry.file : server.port;
    RemotePortView view{file, std::nullopt};
    if (running && entry.running) {
      view.port = *entry.running;
      if (file != view.port) view.next = file;
    }
    return view;
  });
}

uint16_t remote_running_port(RemoteState& state, const ServerInstance& server) {
  return state.ports.with([&](auto& ports) -> uint16_t {
    auto it = ports.find(server.id);
    if (it == ports.end()) return server.port;
    if (it->second.running) return *it->second.running;
    return it->second.read && it->second.file ? *it->second.file : server.port;
  });
}

void look_at_ports(RemoteState& state, const std::string& host,
                   const std::vector<std::pair<std::string, std::string>>& servers,
                   const std::map<std::string, RemoteRun, std::less<>>& found) {
  for (const auto& [id, folder] : servers) {
    auto run = found.find(id);
    const bool runs = run != found.end();
    const uint32_t pid = runs ? run->second.pid : 0;
    bool looked = false, new_run = false, trusted = false;
    Stamp known;
    state.ports.with([&](auto& ports) {
      auto it = ports.find(id);
      RemotePort* entry = it == ports.end() ? nullptr : &it->second;
      if (entry && !runs) {
        entry->running.reset();
        entry->running_pid = 0;
        entry->run_seen = false;
      }
      // a start records its run before the listing knows its process
      if (entry && runs && entry->run_seen && entry->running_pid == 0) entry->running_pid = pid;
      looked = entry && RemoteClock::now() - entry->looked_at < kLookedAtLately;
      new_run = runs && (!entry || !entry->run_seen || (pid != 0 && entry->running_pid != pid));
      if (entry) {
        known = stamp_of(*entry);
        trusted = entry->read && entry->settled;
      }
    });
    if (!looked && !new_run) continue;
    auto attributes = ssh_attributes(host, folder, kPropertiesFile);
    // the host did not answer: the next pass asks again
    if (!attributes) continue;
    Stamp now;
    if (*attributes && (*attributes)->regular) now = {true, (*attributes)->size, (*attributes)->modified};
    std::optional<std::optional<uint16_t>> read;
    // a file's time counts in seconds here: a change within the second of
    // the last read keeps its stamp, so a new stamp is read twice
    if (!trusted || now != known) {
      if (!now.there) {
        read.emplace();
      } else {
        auto text = ssh_read_file(host, folder, kPropertiesFile, kPropertiesCap);
        if (text) read = properties_text_port(*text);
        else if (text.error().too_large) read.emplace();
        else continue;
      }
    }
    state.ports.with([&](auto& ports) {
      RemotePort& entry = ports[id];
      if (read) {
        entry.settled = entry.read && now == stamp_of(entry) && entry.file == *read;
        entry.read = true;
        entry.file = *read;
        entry.file_there = now.there;
        entry.size = now.size;
        entry.modified = now.modified;
      }
      // a process found anew listens where its file says now
      if (new_run) {
        entry.running = entry.file;
        entry.running_pid = pid;
        entry.run_seen = true;
      }
    });
  }
}

}  // namespace ov
