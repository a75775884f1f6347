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
  std::unordered_map<std::string, uint32_t> places;  // open connections by peer address
  std::atomic<uint64_t> body_bytes{0};  // request bodies held now, against `options.body_budget`
  uint16_t port = 0;
  std::function<void()> wake_accept;  // ends the accept thread's wait
};

// One request from its head to its reply; the caller closes.
void serve_web_connection(Running& running, Connection& connection);

}  // namespace ov::web
