#pragma once
// What the accept thread and the connection threads of one run share.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "web/server.hpp"
#include "web/sessions.hpp"

namespace ov::web {

class Connection;

struct Running {
  Running(App& app, const Options& options, const Registry& registry)
      : app(app), options(options), registry(registry) {}

  App& app;
  const Options options;
  const Registry& registry;
  WebSessions sessions;  // new and empty for every start
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> active{0};  // connections in the shared places
  std::mutex places_lock;
  // open connections by peer address, and by visitor for the tunnel's
  std::unordered_map<std::string, uint32_t> places;
  std::atomic<uint64_t> body_bytes{0};  // request bodies held now, against `options.body_budget`
  uint16_t port = 0;
  uint16_t tunnel_port = 0;
  std::string machine_name;           // for the Host check
  std::function<void()> wake_accept;  // ends the accept threads' waits
};

// Takes one of the places of `key` (a peer address, a tunnel visitor);
// false when it holds all its `per_address` already.
bool take_place(Running& running, const std::string& key);
void give_place(Running& running, const std::string& key);

// One request from its head to its reply; the caller closes.
void serve_web_connection(Running& running, Connection& connection);

}  // namespace ov::web
