// The task store: the daily time, the checks of save_task, and how saves and
// deletes keep the list.
#include "tasks/task_store.hpp"

#include "core/atomic_file.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Minutes are counted from midnight, so "04:30" gives 4 * 60 + 30 = 270 and "23:59" gives 1439,
// the highest value a day has. Spaces around either number and a leading plus are accepted, but a
// space inside a number ("4:3 0") is not. The eleven-digit hour must be refused, not wrapped into
// a small number that would pass.
TEST(DailyTime, ReadsHoursAndMinutesOfADay) {
  struct Case {
    std::string text;
    std::optional<uint32_t> minute;
  } cases[] = {
      {"04:30", 270}, {"4:30", 270}, {" 4 : 5 ", 245}, {"+4:30", 270}, {"23:59", 1439}, {"0:0", 0},
      {"24:00", {}},  {"12:60", {}}, {"04:30:00", {}}, {"0430", {}},   {"-1:30", {}},   {"", {}},
      {"4pm", {}},    {"4:3 0", {}}, {"99999999999:1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_daily_time(c.text), c.minute) << '"' << c.text << '"';
}

// A task that passes validation as it stands, so a case that changes one part of it is refused for
// that part alone.
Task command_task() {
  Task task;
  task.id = "task-1";
  task.name = "hello";
  task.serverId = "s1";
  task.kind = "command";
  task.command = "say hi";
  task.schedule = "interval";
  task.intervalMinutes = 60;
  return task;
}

TEST(ValidateTask, RefusesWhatCannotRunAndTidiesTheRest) {
  struct Case {
    std::string what;
    void (*change)(Task&);
    std::string error;
  } refused[] = {
      {"blank name", [](Task& t) { t.name = "   "; }, "작업 이름을 적어주세요."},
      {"a lone slash", [](Task& t) { t.command = " / "; }, "보낼 명령어를 적어주세요."},
      {"command without server", [](Task& t) { t.serverId = "  "; }, "명령어를 보낼 서버를 선택해주세요."},
      {"backup without server", [](Task& t) { t.kind = "backup", t.serverId = ""; }, "백업할 서버를 선택해주세요."},
      {"blank notice", [](Task& t) { t.kind = "notify", t.message = " "; }, "알릴 내용을 적어주세요."},
      {"Notify", [](Task& t) { t.kind = "Notify"; }, "알 수 없는 작업 종류예요."},
      {"weekly", [](Task& t) { t.schedule = "weekly"; }, "알 수 없는 되풀이 방식이에요."},
      {"no minutes", [](Task& t) { t.intervalMinutes = 0; }, "몇 분마다 할지 정해주세요."},
      {"24:00", [](Task& t) { t.schedule = "daily", t.dailyTime = "24:00"; }, "시각을 24시간 형식(예: 04:30)으로 적어주세요."},
  };
  // Each case starts from a fresh task, since the changes would otherwise pile up and an earlier
  // error could hide a later one.
  for (const auto& c : refused) {
    Task task = command_task();
    c.change(task);
    EXPECT_EQ(validate_task(task).error(), c.error) << c.what;
  }
  Task task = command_task();
  task.name = "  hello ";
  // Outer spaces and both slashes go. The same tidying leaves nothing of " / " above, which is why
  // that case is refused as a missing command.
  task.command = " //say hi ";
  // Too long an interval is lowered to 43200 minutes (30 * 24 * 60, thirty days), whereas 0 is
  // refused.
  task.intervalMinutes = 100000;
  auto valid = validate_task(task);
  ASSERT_TRUE(valid) << valid.error();
  EXPECT_EQ(valid->name, "hello");
  EXPECT_EQ(valid->command, "say hi");
  EXPECT_EQ(valid->intervalMinutes, 43200u);
  task = command_task();
  task.kind = "notify";
  task.serverId = "";
  task.message = " 점검 ";
  task.schedule = "daily";
  task.dailyTime = " 7:5 ";
  valid = validate_task(task);
  ASSERT_TRUE(valid) << valid.error();
  EXPECT_EQ(valid->message, "점검");
  EXPECT_EQ(valid->dailyTime, " 7:5 ") << "stored as sent";
  EXPECT_EQ(valid->command, "say hi") << "fields of other kinds are kept";
}

class TaskStoreTest : public test::TempHomeTest {
 protected:
  fs::path file() const { return app_dir() / "tasks.json"; }
};

TEST_F(TaskStoreTest, AnEditKeepsItsPlaceAndItsLastRun) {
  Task first = command_task(), second = command_task();
  second.id = "task-2";
  ASSERT_TRUE(save_task(first));
  ASSERT_TRUE(save_task(second));
  // Sets the last run directly in the stored list, because save_task keeps the stored value for a
  // known id.
  ASSERT_TRUE(change_tasks([](std::vector<Task>& tasks) -> Result<bool> {
    tasks[0].lastRunAt = 777;
    return true;
  }));
  first.name = "renamed";
  // The caller's copy carries 0, as an edit form with stale data might; the stored 777 has to
  // survive it.
  first.lastRunAt = 0;
  auto saved = save_task(first);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->size(), 2u);
  EXPECT_EQ((*saved)[0].name, "renamed");
  EXPECT_EQ((*saved)[0].lastRunAt, 777u);
  EXPECT_EQ(load_tasks().value(), *saved);
  EXPECT_EQ(save_task(Task{}).error(), "작업 이름을 적어주세요.");
  EXPECT_EQ(load_tasks().value(), *saved) << "a refused task leaves the file";
  auto left = delete_task("task-1");
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].id, "task-2");
  // Deleting an unknown id is no error: the list comes back unchanged.
  EXPECT_EQ(*delete_task("nobody"), *left);
}

TEST_F(TaskStoreTest, AnUnreadableStoreIsKeptAsideBeforeASave) {
  // Well-formed JSON, but the entry has no kind. Listing then gives an empty list, and the next
  // save starts a new one holding just the saved task.
  test::write_file(file(), R"([{"id": "t", "name": "no kind", "schedule": "daily"}])");
  EXPECT_TRUE(list_tasks()->empty());
  ASSERT_TRUE(save_task(command_task()));
  EXPECT_EQ(load_tasks().value().size(), 1u);
  bool kept = false;
  // The name is matched by its prefix only, and the old text is looked for inside, so an empty or
  // rewritten copy would not count.
  for (const auto& f : fs::directory_iterator(app_dir()))
    kept |= f.path().filename().string().starts_with("tasks.json.bad-") &&
            test::read_file(f.path()).find("no kind") != std::string::npos;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace ov
