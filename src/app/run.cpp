#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/setup.hpp"
#include "app/updater.hpp"
#include "app/window_road.hpp"
#include "base/text.hpp"
#include "bindings/export.hpp"
#include "commands/registry.hpp"
#include "core/data_folder_hold.hpp"
#include "core/fault.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/web_events.hpp"
#include "core/work_pool.hpp"
#include "mcp/mcp_endpoint.hpp"
#include "platform/build_kind.hpp"
#include "platform/descriptors.hpp"
#include "platform/memory.hpp"
#include "platform/single_instance.hpp"
#include "platform/window.hpp"

namespace ov {
namespace {

int export_mode(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "--export-bindings 뒤에 경로가 있어야 해요\n";
    return 1;
  }
  if (auto written = export_bindings(argv[2]); !written) {
    std::cerr << written.error() << '\n';
    return 1;
  }
  return 0;
}

// A test build's window takes the MCP endpoint's port from
// OSTRIVELKANE_MCP_PORT (0: any free one): its tests run side by side, and
// beside a copy of the app that holds the endpoint's own port. A release
// always listens on that one.
void configure_agent_endpoint([[maybe_unused]] App& app) {
#ifdef OV_TEST_BUILD
  const char* given = std::getenv("OSTRIVELKANE_MCP_PORT");
  auto port = given ? parse_whole_number(given) : std::nullopt;
  if (!port || *port > 65535) return;
  mcp::McpOptions options;
  options.port = static_cast<uint16_t>(*port);
  app.mcp().configure(options);
#endif
}

platform::WindowConfig window_config() {
  platform::WindowConfig config;
  if (auto dir = app_data_dir()) config.data_dir = (*dir / "webview").string();
  // a page that falls behind a console flood reads the consoles again
  config.droppable_events = {std::string(kEventLogBatch)};
  config.missed_event = std::string(kEventsMissed);
  return config;
}

}  // namespace

int run_app(int argc, char** argv) {
  // before any thread allocates
  platform::bound_allocator_heaps();
  install_fault_hook();
  // a desktop session's soft limit of 1,024 is a web panel's load alone
  platform::raise_descriptor_limit();
  command_registry();  // built before anything can call a command
  if (argc >= 2 && std::string_view(argv[1]) == "--export-bindings") return export_mode(argc, argv);

  // Before anything reads the data folder: a second start hands over to the
  // window that holds it, or says who does.
  auto hold = hold_app_data_dir();
  if (!hold) {
    auto dir = app_data_dir();
    if (hold.error().held && dir && platform::knock_on_window(*dir)) {
      std::cerr << kWindowBroughtForward << '\n';
      return 0;
    }
    std::cerr << hold.error().text << '\n';
    return 1;
  }

  App app;
  configure_agent_endpoint(app);
  WorkPool pool;
  size_t listener = 0;
  std::unique_ptr<platform::WindowDoor> door;

  auto on_open = [&](std::shared_ptr<platform::Window> opened) {
    listener = app.events().subscribe(
        [opened](std::string_view event, std::string_view payload) { opened->emit(event, payload); });
    app.set_quit([opened] { opened->quit(); });
    if (auto dir = app_data_dir()) {
      auto opened_door = platform::WindowDoor::open(*dir, [opened] { opened->present(); });
      if (opened_door) door = std::move(*opened_door);
      else std::cerr << "[window] 두 번째 시작을 받을 수 없어요: " << msg::failure_reason(opened_door.error()) << '\n';
    }
    setup_app(app);
  };

  std::string error;
  platform::WindowConfig config = window_config();
  config.run_here = window_run_here(app);
  bool ran = platform::run_window(config, window_invoke_handler(app, pool), on_open, error);
  door.reset();
  if (listener) app.events().unsubscribe(listener);
  shutdown_app(app);
  if (!ran) {
    std::cerr << error << '\n';
    return 1;
  }
  // an update's relaunch starts the new program only now, with everything
  // of this run ended
  const bool ended_well = updater::relaunch_if_requested(app);
  // Everything of ours is stored by now; the toolkit's own exit handlers
  // only tear down what the process end frees anyway, and take long.
  std::fflush(nullptr);
  std::quick_exit(ended_well ? 0 : 1);
}

}  // namespace ov
