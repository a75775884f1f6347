#pragma once
// What the accept thread and the connection threads of one run share.
#include <atomic>
#include <cstdint>
#include <functional>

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
  std::atomic<uint32_t> active{0};
  uint16_t port = 0;
  std::function<void()> wake_accept;  // ends the accept thread's wait
};

// One request from its head to its reply; the caller closes.
void serve_web_connection(Running& running, Connection& connection);

}  // namespace ov::web
