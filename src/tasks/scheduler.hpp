#pragma once
// The scheduler: a thread that wakes every 30 seconds, runs the tasks that
// are due one after another, and records each run in the automation
// history.
#include <cstdint>
#include <string>
#include <thread>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/task.hpp"

namespace ov {

class App;

// Whether the task falls due at `now` (seconds since the epoch), by the
// machine's local time: an interval task once its minutes have passed since
// its last run; a daily task once today's HH:MM has come (the instant mktime
// gives, so a day with a clock change runs it once) and it has not run since.
bool is_due(const Task& task, uint64_t now);

// One run: the result text, or the error text.
Result<std::string> run_task(App& app, const Task& task);
// A command or backup task of a server on an SSH host or a panel.
Result<std::string> run_remote_task(App& app, const ServerInstance& server, const Task& task);

// One tick at `now`: the due tasks run in list order, each recorded in the
// history; then tasks.json is read again and only the ids that ran get their
// `lastRunAt`, so that edits made meanwhile stay. A task whose last run is
// stamped later than `now` (by a clock that was ahead, set right since)
// does not run and gets `now` as its last run, so that it goes on from
// here; a daily task's run stamped later the same day stays that day's run.
void run_due_tasks(App& app, uint64_t now);

// The scheduler thread: its first tick 30 seconds after the start, then 30
// seconds after each tick ends. It ends on its stop token.
std::jthread spawn_task_ticker(App& app);

// Command: the task once, now, whatever its schedule; nothing is recorded.
Result<std::string> run_task_now(App& app, std::string id);

}  // namespace ov
