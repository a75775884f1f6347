// The rows of the scheduled tasks and their history in the command table.
#include "commands/define.hpp"
#include "tasks/automation_history.hpp"
#include "tasks/scheduler.hpp"
#include "tasks/task_store.hpp"

namespace ov {

void register_task_commands(Registry& r) {
  define<&list_tasks>(r, {43, "list_tasks", CommandKind::Sync, {}, "", true, WebList::Read, "", "serverId"});
  // The server is named inside the task object, hence the dotted path. Moving a task from one
  // server to another touches both, which servers_touched_by_task_change reports.
  define<&save_task>(r, {44, "save_task", CommandKind::Sync, {"task"},
      "작업을 만들거나 고쳐요. 같은 id가 있으면 덮어써요.", true, WebList::Server, "task.serverId", "serverId", false,
      &servers_touched_by_task_change});
  define<&delete_task>(r, {45, "delete_task", CommandKind::Sync, {"id"}, "", true, WebList::Server, "id", "serverId", false,
      &servers_touched_by_task_change});
  // The id here is a task's, so the server it acts on has to be looked up in the store.
  define<&run_task_now>(r, {46, "run_task_now", CommandKind::Sync, {"id"},
      "일정을 기다리지 않고 작업을 지금 한 번 해요.", true, WebList::Server, "id", {}, false,
      &servers_touched_by_task_change});
  // Unlike the two rows above, this id is a server's.
  define<&list_automation_history>(r, {131, "list_automation_history", CommandKind::Sync, {"id"}, "", true,
      WebList::Read});
}

}  // namespace ov
