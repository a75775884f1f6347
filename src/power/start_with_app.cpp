/*
 * Starts the marked servers one after another on a background thread, and stops all local servers
 * ahead of an update through the same routine that runs at exit.
 */
#include "power/start_with_app.hpp"

#include "core/audit_log.hpp"
#include "core/workers.hpp"
#include "power/launch.hpp"
#include "power/process_table.hpp"
#include "power/server_threads.hpp"
#include "servers/instance_store.hpp"
#include "core/list_orders.hpp"
#include "state/app.hpp"

namespace ov {

void start_servers_with_app_later(App& app) {
  app.server_threads().spawn([&app](std::stop_token stop) {
    if (ServerThreads::sleep_for(stop, std::chrono::seconds(2))) start_with_app_servers(app, stop);
  });
}

void start_with_app_servers(App& app, std::stop_token stop, std::chrono::milliseconds spacing) {
  auto list = load_instances();
  if (!list) return;
  for (const ServerInstance& server : instances_to_start_with_app(std::move(*list))) {
    Result<> started = start_checked(app, server, false);
    if (!started) append_audit_entry(app, server.id, "서버", "앱과 함께 켜기 실패", started.error());
    // The stop token is looked at only in this pause, so a start already under way is finished
    // before the loop ends.
    if (!ServerThreads::sleep_for(stop, spacing)) return;
  }
}

Result<usize> stop_servers_for_update(App& app) {
  // Counted before the stop, which empties the table; entries whose Java has already ended are
  // included.
  usize count = app.processes().with([](auto& table) { return static_cast<usize>(table.size()); });
  if (count == 0) return usize{0};
  run_on_network_worker([&] { stop_servers_on_exit(app); });
  append_audit_entry(app, "", "앱", "업데이트 전 서버 정지", "새 버전을 설치하기 전에 실행 중이던 서버를 모두 정지했어요.");
  return count;
}

}  // namespace ov
