#include "servers/stopped_guard.hpp"

#include <string>

#include "app/app.hpp"

namespace ov {

Result<> ensure_instance_stopped(App& app, std::string_view id) {
  bool running = app.processes().with([&](auto& table) { return table.contains(std::string(id)); });
  if (running) return fail(std::string(kStopServerFirst));
  return {};
}

}  // namespace ov
