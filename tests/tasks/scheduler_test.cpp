// The scheduler: when tasks fall due (by local time, clock changes
// included), what a run does and records, and how a tick writes back.
#include "tasks/scheduler.hpp"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

#include "core/audit_log.hpp"
#include "power/local_servers.hpp"
#include "power/power_actions.hpp"
#include "tasks/automation_history.hpp"
#include "tasks/task_store.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fills in the fields of every kind and schedule, so a test changes just what it is about. The
// name is "task " plus the id, and the history shows that name as its action: tests compare with
// it or cut the id out of it.
Task make_task(std::string id, std::string kind, std::string schedule) {
  Task task;
  task.id = std::move(id);
  task.name = "task " + task.id;
  task.kind = std::move(kind);
  task.schedule = std::move(schedule);
  task.intervalMinutes = 60;
  task.dailyTime = "04:30";
  task.message = "점검해요";
  task.command = "say hi";
  return task;
}

TEST(IsDue, IntervalTasksWaitTheirMinutesFromTheLastRun) {
  Task task = make_task("t", "notify", "interval");
  task.intervalMinutes = 1;
  task.lastRunAt = 0;
  EXPECT_TRUE(is_due(task, 1000)) << "never run: due at once";
  // One minute is 60 seconds from the last run: at 1059 only 59 have passed, at 1060 the full 60.
  task.lastRunAt = 1000;
  EXPECT_FALSE(is_due(task, 1059));
  EXPECT_TRUE(is_due(task, 1060));
  task.lastRunAt = 5000;
  EXPECT_FALSE(is_due(task, 1060)) << "a last run in the future counts as now";
  // An interval of zero means never, not at every tick. The cases below go the same way: switched
  // off, an unknown schedule and an hour past 23 all leave the task silent, though it never ran.
  task.intervalMinutes = 0;
  EXPECT_FALSE(is_due(task, 100000));
  task = make_task("t", "notify", "interval");
  task.enabled = false;
  EXPECT_FALSE(is_due(task, 100000));
  task = make_task("t", "notify", "weekly");
  EXPECT_FALSE(is_due(task, 100000));
  task = make_task("t", "notify", "daily");
  task.dailyTime = "25:00";
  EXPECT_FALSE(is_due(task, 100000));
}

// Runs a daily task through every 30-second tick of three local days
// around `day` and returns the local times ("YYYY-MM-DD HH:MM") it ran at.
std::vector<std::string> daily_runs(const char* time_zone, std::tm day, const std::string& daily_time,
                                    uint64_t last_run = 0) {
  // The old value is copied before setenv, which may make the pointer from getenv invalid; the
  // pointer itself then tells only whether TZ was set at all.
  const char* saved = std::getenv("TZ");
  std::string before = saved ? saved : "";
  setenv("TZ", time_zone, 1);
  tzset();
  // -1 lets mktime work out for itself whether summer time holds on that day.
  day.tm_isdst = -1;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  // Midnight of the day before. The clocks change after midnight of `day`, so the day before has
  // its full 86400 seconds even around a change.
  time_t start = std::mktime(&day) - 86400;
  Task task = make_task("t", "notify", "daily");
  task.dailyTime = daily_time;
  task.lastRunAt = last_run;
  std::vector<std::string> runs;
  // The 7 seconds keep the ticks off the full minute: a task for 04:30 is first seen due at
  // 04:30:07, never at exactly its time.
  for (time_t now = start + 7; now < start + 3 * 86400; now += 30) {
    if (!is_due(task, static_cast<uint64_t>(now))) continue;
    // Stands in for the write-back of a real tick; without it the task would stay due at each
    // later tick of the day.
    task.lastRunAt = static_cast<uint64_t>(now);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    runs.emplace_back(text);
  }
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  return runs;
}

TEST(IsDue, ADailyTaskRunsOnceADayAtItsTimeAcrossClockChanges) {
  std::tm spring{}, autumn{}, summer{};
  spring.tm_year = 124, spring.tm_mon = 2, spring.tm_mday = 31;  // 2:00 becomes 3:00 in Berlin
  autumn.tm_year = 124, autumn.tm_mon = 9, autumn.tm_mday = 27;  // 3:00 becomes 2:00 again
  summer.tm_year = 124, summer.tm_mon = 5, summer.tm_mday = 1;
  // A last run in 1970, which is not the same as 0, never run. The first tick is at 00:00:07 on
  // the first day, and no run is expected there: a time missed on an earlier day is not made up
  // after midnight.
  uint64_t long_ago = 1;
  EXPECT_EQ(daily_runs("Europe/Berlin", summer, "04:30", long_ago),
            (std::vector<std::string>{"2024-05-31 04:30", "2024-06-01 04:30", "2024-06-02 04:30"}));
  // 02:30 does not exist on the spring day: it runs once, when the clock
  // passes the instant mktime gives for it
  auto spring_runs = daily_runs("Europe/Berlin", spring, "02:30", long_ago);
  // Stops here on a wrong count, as the lines below index all three runs.
  ASSERT_EQ(spring_runs.size(), 3u);
  EXPECT_EQ(spring_runs[0], "2024-03-30 02:30");
  // Only the hour is fixed, since the minute depends on how mktime resolves a time that does not
  // exist.
  EXPECT_TRUE(spring_runs[1].starts_with("2024-03-31 03:")) << spring_runs[1];
  EXPECT_EQ(spring_runs[2], "2024-04-01 02:30");
  // 02:30 comes twice on the autumn day: it still runs once
  EXPECT_EQ(daily_runs("Europe/Berlin", autumn, "02:30", long_ago),
            (std::vector<std::string>{"2024-10-26 02:30", "2024-10-27 02:30", "2024-10-28 02:30"}));
  // stored never having run (lastRunAt 0): the first tick at or after 04:30 runs it
  auto first = daily_runs("Europe/Berlin", summer, "04:30");
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], "2024-05-31 04:30");
}

class SchedulerTest : public test::LocalServerTest {
 protected:
  std::vector<AutomationHistoryEntry> history() { return load_automation_history().value(); }
};

// The notice has never run and is due at 5100; the other two ran at 5000 and have waited 100 of
// their 3600 seconds. The store is changed in the middle of the tick, so writing back the whole
// list as it was loaded would bring the deleted task back and undo the new name.
TEST_F(SchedulerTest, ATickWritesBackOnlyTheLastRunOfWhatItRan) {
  Task notice = make_task("notice", "notify", "interval");
  notice.serverId = "s1";
  Task later = make_task("later", "notify", "interval");
  later.lastRunAt = 5000;
  Task other = make_task("other", "notify", "interval");
  other.lastRunAt = 5000;
  ASSERT_TRUE(save_tasks({notice, later, other}));
  // while the notice runs, someone renames one task and deletes another
  size_t handle = app.events().subscribe([&](std::string_view name, std::string_view) {
    if (name != "server-alert") return;
    Task renamed = later;
    renamed.name = "renamed meanwhile";
    (void)save_task(renamed);
    (void)delete_task("other");
  });
  run_due_tasks(app, 5100);
  // The handler holds references to this test's locals, so it must be gone before they are.
  app.events().unsubscribe(handle);
  auto tasks = load_tasks().value();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].id, "notice");
  EXPECT_EQ(tasks[0].lastRunAt, 5100u);
  EXPECT_EQ(tasks[1].name, "renamed meanwhile");
  EXPECT_EQ(tasks[1].lastRunAt, 5000u);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].serverId, "s1");
  EXPECT_EQ(history()[0].action, "task notice");
  EXPECT_EQ(history()[0].detail, "알렸어요: 점검해요");
  EXPECT_TRUE(events.wait("server-alert", R"("kind":"작업")", 15s));
}

// The machine's time zone for one test; the ticks below read local times.
class LocalZone {
 public:
  // Keeps a copy of the old value, or nothing when TZ was unset, so that the destructor can tell
  // unset from empty. The variable belongs to the whole process and tzset makes the time functions
  // take it up, so both are needed here and again on the way back.
  explicit LocalZone(const char* zone) {
    if (const char* saved = std::getenv("TZ")) before_ = saved;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (before_) setenv("TZ", before_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> before_;
};

// 2024-06-<day> hh:mm:ss in the zone set
uint64_t june(int day, int hour, int minute, int second = 0) {
  std::tm at{};
  at.tm_year = 124, at.tm_mon = 5, at.tm_mday = day, at.tm_hour = hour, at.tm_min = minute, at.tm_sec = second;
  at.tm_isdst = -1;
  return static_cast<uint64_t>(std::mktime(&at));
}

TEST_F(SchedulerTest, ANewDailyTaskWaitsForItsTimeAndANewIntervalTaskRunsAtTheFirstTick) {
  LocalZone zone("UTC");
  // 04:00 is already past at 09:54, so the daily task's first time is 04:00 on the 2nd. The
  // interval task has no such time to wait for.
  uint64_t saved_at = june(1, 9, 54);
  Task daily = make_task("daily", "notify", "daily");
  daily.dailyTime = "04:00";
  Task interval = make_task("interval", "notify", "interval");
  ASSERT_TRUE(save_task_at(daily, saved_at));
  ASSERT_TRUE(save_task_at(interval, saved_at));
  // the runs of one task, at the times of the ticks
  auto runs = [&](const std::string& id) {
    std::vector<uint64_t> at;
    for (const auto& entry : history())
      if (entry.action == "task " + id) at.push_back(entry.createdAt);
    return at.size();
  };
  run_due_tasks(app, saved_at + 30);
  EXPECT_EQ(runs("interval"), 1u) << "the interval task runs at the first tick";
  EXPECT_EQ(runs("daily"), 0u);
  run_due_tasks(app, saved_at + 60);
  run_due_tasks(app, saved_at + 90);
  EXPECT_EQ(runs("daily"), 0u) << "three ticks after the save, 04:00 has not come";
  // Fifteen seconds before the time and then fifteen after it: the run belongs to the first tick
  // past 04:00, and the stored last run is that tick's time, not 04:00 itself.
  run_due_tasks(app, june(2, 3, 59, 45));
  EXPECT_EQ(runs("daily"), 0u);
  run_due_tasks(app, june(2, 4, 0, 15));
  EXPECT_EQ(runs("daily"), 1u) << "it runs at its time";
  EXPECT_EQ(load_tasks().value()[0].lastRunAt, june(2, 4, 0, 15));
  run_due_tasks(app, june(2, 4, 0, 45));
  run_due_tasks(app, june(2, 12, 0));
  EXPECT_EQ(runs("daily"), 1u) << "once a day";
}

// Saving sets the count anew only when the edit changes when the task falls due: its time, its
// schedule or being switched on. Then a time already past today is not made up. Any other save
// keeps the old last run, so a task that ran on the 1st and missed 04:00 on the 2nd is still due
// at 10:00:30.
TEST_F(SchedulerTest, WhenADailyScheduleCountsFromItsSave) {
  LocalZone zone("UTC");
  uint64_t yesterday = june(1, 4, 0, 10), now = june(2, 10, 0);
  struct Case {
    const char* what;
    // `before` shapes the stored task and `edit` the one saved over it; a null `before` means that
    // nothing is stored yet.
    std::function<void(Task&)> before, edit;
    bool runs_at_the_next_tick;
  };
  // The returned function keeps the bare pointer, which is fine for the string literals passed
  // here.
  auto at = [](const char* time) { return [time](Task& t) { t.dailyTime = time; }; };
  auto nothing = [](Task&) {};
  const std::vector<Case> cases = {
      {"a new task saved before its time runs at it today", nullptr, at("11:00"), false},
      {"a name changed: the missed 04:00 still catches up", at("04:00"), [](Task& t) { t.name = "renamed"; }, true},
      {"a time moved to one already past today waits for tomorrow", at("04:00"), at("08:00"), false},
      {"a time moved to one still to come runs at it", at("04:00"), at("11:00"), false},
      {"switched on again after a missed time waits for tomorrow", [](Task& t) { t.enabled = false; }, [](Task& t) { t.enabled = true; }, false},
      {"an interval task made daily waits for its time", [](Task& t) { t.schedule = "interval"; }, at("04:00"), false},
      {"saved again unchanged: the missed 04:00 catches up", at("04:00"), nothing, true},
  };
  for (const Case& c : cases) {
    Task task = make_task("t", "notify", "daily");
    task.dailyTime = "04:00";
    if (c.before) {
      c.before(task);
      task.lastRunAt = yesterday;
      ASSERT_TRUE(save_tasks({task}));
    } else {
      // The cases share one store, so the task of the case before must go or this one would not be
      // new.
      ASSERT_TRUE(save_tasks({}));
    }
    Task edited = task;
    // Turns the stored interval task into a daily one; for the other cases it changes nothing.
    edited.schedule = "daily";
    c.edit(edited);
    ASSERT_TRUE(save_task_at(edited, now)) << c.what;
    EXPECT_EQ(is_due(load_tasks().value()[0], now + 30), c.runs_at_the_next_tick) << c.what;
    // Not being due at 10:00:30 could also mean that the task never runs again, so the two cases
    // with 11:00 ahead of them must be due at 11:00:05.
    if (!c.runs_at_the_next_tick && edited.dailyTime == "11:00") {
      EXPECT_TRUE(is_due(load_tasks().value()[0], june(2, 11, 0, 5))) << c.what;
    }
  }
}

TEST_F(SchedulerTest, AStoredDailyTaskCatchesUpOnceLaterTheSameDay) {
  LocalZone zone("UTC");
  Task daily = make_task("daily", "notify", "daily");
  daily.dailyTime = "04:00";
  daily.lastRunAt = june(1, 4, 0, 5);
  ASSERT_TRUE(save_tasks({daily}));
  // the application was not running at 04:00 on the 2nd; it starts at 10:00
  run_due_tasks(app, june(2, 10, 0, 30));
  ASSERT_EQ(history().size(), 1u);
  // The late run counts as that day's run, so the 2nd stays quiet to its end. It does not move the
  // schedule either: the next run is at 04:00 on the 3rd, not a day after 10:00:30.
  run_due_tasks(app, june(2, 10, 1, 0));
  run_due_tasks(app, june(2, 23, 59, 30));
  EXPECT_EQ(history().size(), 1u);
  run_due_tasks(app, june(3, 4, 0, 20));
  EXPECT_EQ(history().size(), 2u);
}

TEST_F(SchedulerTest, RunsReportWhatTheyDidOrWhyNot) {
  add_server("s1", "boot\ndone\n");
  ServerInstance remote = test::local_server(home() / "servers", "ssh1", "");
  remote.remoteHost = "host-1";
  test::register_servers({remote});

  Task command = make_task("c", "command", "interval");
  command.serverId = "s1";
  // Skipping a command is a result, not an error, and a server that does not exist is treated like
  // one that is off. A backup of a missing server, further down, is an error.
  EXPECT_EQ(*run_task(app, command), "서버가 꺼져 있어 건너뛰었어요.");
  command.serverId = "gone";
  EXPECT_EQ(*run_task(app, command), "서버가 꺼져 있어 건너뛰었어요.");
  command.serverId = "ssh1";
  auto unregistered = run_task(app, command);
  ASSERT_FALSE(unregistered) << "a host that is not registered fails the run with the SSH core's text";
  EXPECT_EQ(unregistered.error().find("아직"), std::string::npos) << unregistered.error();
  Task odd = make_task("o", "reboot", "interval");
  EXPECT_EQ(run_task(app, odd).error(), "알 수 없는 작업 종류예요.");

  Task backup = make_task("b", "backup", "interval");
  backup.serverId = "s1";
  auto made = run_task(app, backup);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(made->starts_with("백업했어요: ")) << *made;
  EXPECT_TRUE(made->ends_with("-자동.zip")) << *made;
  // The audit entry must name the same file as the result, so the result's opening words are cut
  // off by their length in bytes, which for Korean text is more than its letters.
  EXPECT_EQ(test::audit_of("s1").back(), "자동 백업|" + made->substr(std::string("백업했어요: ").size()));

  backup.serverId = "gone";
  EXPECT_EQ(run_task(app, backup).error(), "서버를 찾을 수 없어요.");
  command.serverId = "gone";
  // run_task is handed the task itself, while run_task_now looks it up by id and needs it in the
  // store.
  ASSERT_TRUE(save_tasks({command}));
  EXPECT_EQ(*run_task_now(app, "c"), "서버가 꺼져 있어 건너뛰었어요.");
  EXPECT_EQ(run_task_now(app, "nobody").error(), "작업을 찾을 수 없어요.");
  EXPECT_TRUE(history().empty()) << "runs by hand are not recorded";
  // A run by hand leaves the last run alone as well, so it does not put off the next scheduled
  // one.
  EXPECT_EQ(load_tasks().value()[0].lastRunAt, 0u);
}

TEST_F(SchedulerTest, ARunningServerGetsTheCommandAndABackupWithItsSavingPaused) {
  ServerInstance s = add_server("s1", "boot\ndone\n");
  ASSERT_TRUE(start_instance(app, Road::Window, "s1"));
  ASSERT_TRUE(ready("s1"));
  Task command = make_task("c", "command", "interval");
  command.serverId = "s1";
  EXPECT_EQ(*run_task(app, command), "명령을 보냈어요: say hi");
  Task backup = make_task("b", "backup", "interval");
  backup.serverId = "s1";
  auto made = run_task(app, backup);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(made->starts_with("저장을 멈추고 백업했어요: ")) << *made;
  // The server process writes down its input in its own time, hence the wait. The whole text is
  // compared, which fixes the order: saving goes off, the world is flushed, and saving comes on
  // again at the end. Without the last command the server would go on without its automatic saves.
  EXPECT_TRUE(test::eventually([&] {
    return test::read_file(fs::path(s.path) / "fake-stdin.txt") == "say hi\nsave-off\nsave-all flush\nsave-on\n";
  }, 2s)) << test::read_file(fs::path(s.path) / "fake-stdin.txt");
}

// Ticks at true times with a clock that is ahead or back for a while, then
// right again: when each task ran, in true seconds from the first tick. A
// run stamped later than a tick's clock counts as a run then, so nothing
// stays silent past its interval or its day, and nothing runs twice.
TEST_F(SchedulerTest, AClockAheadOrBackSkipsAndRepeatsNothing) {
  LocalZone zone("UTC");
  add_server("s1", "");
  const uint64_t minute = 60, hour = 3600, day = 86400, d9 = june(10, 9, 0);
  struct Case {
    const char* what;
    std::vector<Task> tasks;
    uint64_t first, last, step;  // true times of the ticks
    std::function<int64_t(uint64_t)> offset;  // the clock's error at a true time
    std::map<std::string, std::vector<uint64_t>> runs;  // true seconds after `first`
  };
  auto every_minute = [](std::string id, std::string kind) {
    Task t = make_task(std::move(id), std::move(kind), "interval");
    t.intervalMinutes = 1;
    t.serverId = "s1";
    return t;
  };
  auto daily_at_nine = [&](uint64_t last_run) {
    Task t = make_task("daily", "notify", "daily");
    t.dailyTime = "09:00";
    t.lastRunAt = last_run;
    return t;
  };
  // Last run half an hour ago, so by the right clock it would not be due at the first tick; the
  // clock nine hours ahead makes it so.
  Task hourly = make_task("hourly", "notify", "interval");
  hourly.lastRunAt = d9 - 30 * minute;
  // In the first case the run at 60 is stamped a day ahead. At 120 the clock is right again and
  // that stamp counts as a run at 120, so the next comes at 180. In the third the clock reads
  // 08:30 at true 09:30 and reaches 09:00 a second time at true 10:00, without a second run; from
  // the next day on 09:00 falls at true 10:00, two hours and a day after the first tick. In the
  // last the stamp is pulled back at 90, and 90 + 3600 gives the second run.
  const std::vector<Case> cases = {
      {"a minute a day ahead, then right: the tasks go on at their next minute",
       {every_minute("notice", "notify"), every_minute("backup", "backup")}, d9, d9 + 6 * minute, 30,
       [&](uint64_t at) { return at >= d9 + minute && at < d9 + 2 * minute ? int64_t(day) : 0; },
       {{"notice", {0, 60, 180, 240, 300, 360}}, {"backup", {0, 60, 180, 240, 300, 360}}}},
      {"a daily task run on a clock a day ahead runs on each of the next true days",
       {daily_at_nine(d9 - day)}, d9 - hour, d9 + 3 * day + hour, 600,
       [&](uint64_t at) { return at >= d9 - 5 * minute && at < d9 + 30 * minute ? int64_t(day) : 0; },
       {{"daily", {hour, hour + day, hour + 2 * day, hour + 3 * day}}}},
      {"a clock set back an hour after today's run runs it not again today",
       {daily_at_nine(d9 - day)}, d9 - hour, d9 + 2 * day + 2 * hour, 600,
       [&](uint64_t at) { return at >= d9 + 30 * minute ? -int64_t(hour) : 0; },
       {{"daily", {hour, 2 * hour + day, 2 * hour + 2 * day}}}},
      {"nine hours ahead at a start, right a minute later: the next run an hour on",
       {hourly}, d9, d9 + 2 * hour, 30, [&](uint64_t at) { return at < d9 + 90 ? int64_t(9 * hour) : 0; },
       {{"hourly", {0, 90 + hour}}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(save_tasks(c.tasks));
    // Each case starts with an empty history, since runs are found by how far it has grown over a
    // tick.
    test::write_file(*automation_history_path(), "[]");
    std::map<std::string, std::vector<uint64_t>> runs;
    for (uint64_t at = c.first; at <= c.last; at += c.step) {
      size_t before = history().size();
      // Signed arithmetic, because a clock that is behind has a negative offset.
      run_due_tasks(app, static_cast<uint64_t>(static_cast<int64_t>(at) + c.offset(at)));
      auto now = history();
      // Cuts the 5 characters of "task " to get the id. The true time is noted, not the entry's
      // own, which carries the wrong clock.
      for (size_t i = before; i < now.size(); ++i) runs[now[i].action.substr(5)].push_back(at - c.first);
    }
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

TEST_F(SchedulerTest, TheHistoryKeepsTheNewest500AndListsNewestFirst) {
  std::vector<AutomationHistoryEntry> full;
  // Ten entries share each second, and odd numbers belong to "a", even ones to "b".
  for (int i = 0; i < 500; ++i)
    full.push_back({i % 2 ? "a" : "b", "run", std::to_string(i), static_cast<uint64_t>(i / 10)});
  test::write_file(*automation_history_path(), json::to_pretty(full));
  ASSERT_TRUE(record_automation_run({"b", "run", "500", 50}));
  auto all = history();
  ASSERT_EQ(all.size(), 500u);
  // The 501st entry pushed out "0", the oldest, which was one of "b"; all 250 of "a" are still
  // there.
  EXPECT_EQ(all.front().detail, "1");
  auto listed = list_automation_history("a");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 250u);
  // The newest second of "a" is 49, with the entries 491, 493 and so on to 499. A plain reversal
  // of the list would put 499 first.
  EXPECT_EQ((*listed)[0].detail, "491") << "newest first, equal seconds in the order recorded";
  EXPECT_EQ((*listed)[1].detail, "493");
  EXPECT_TRUE(list_automation_history("nobody")->empty());
}

}  // namespace
}  // namespace ov
