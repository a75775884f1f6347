#include "app/window_road.hpp"

#include <nlohmann/json.hpp>

#include "app/updater.hpp"
#include "commands/registry.hpp"
#include "platform/relaunch.hpp"
#include "state/app.hpp"

namespace ov {

namespace {

void run_command(App& app, const std::string& command, const std::string& args_json, const platform::Reply& reply) {
  // text that is not JSON stays "discarded": every argument read refuses it
  json::Value args = json::Value::parse(args_json, nullptr, false);
  // the updater is the window's own, beside the command table
  auto shell = updater::shell_invoke(app, command, platform::running_executable().value_or(""));
  auto result = shell ? std::move(*shell) : window_invoke(app, command, args);
  if (result)
    reply(true, std::move(*result));
  else
    reply(false, std::move(result.error()));
  // a relaunch ends the loop once its answer is on the way
  if (app.relaunch_target()) app.quit();
}

}  // namespace

platform::InvokeHandler window_invoke_handler(App& app, WorkPool& pool) {
  return [&app, &pool](std::string command, std::string args_json, platform::Reply reply) {
    pool.submit([&app, command = std::move(command), args_json = std::move(args_json), reply = std::move(reply)] {
      run_command(app, command, args_json, reply);
    });
  };
}

platform::InvokeHandler window_run_here(App& app) {
  return [&app](std::string command, std::string args_json, platform::Reply reply) {
    run_command(app, command, args_json, reply);
  };
}

}  // namespace ov
