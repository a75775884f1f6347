// Live data, monitoring and server settings as the window, browsers and
// agents reach them, through build/ostrivelkane-call: add-on files written
// here with times from the clock, and a busy stand-in for java.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/helpers.hpp"
#include "e2e/call_driver.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::executor;
using test::Json;
using test::sleep_ms;
using test::wait_for;
using test::window;

// Only `at`, in milliseconds, varies; the tests below compare against the fixed 19.5, 51.2, 2048
// and "Steve", so a figure changed here must change there as well.
std::string live_json(uint64_t at) {
  return R"({"at":)" + std::to_string(at) +
         R"(,"tps":19.5,"mspt":51.2,"memoryMib":2048,"maxMemoryMib":4096,"chunks":10,"entities":3,)"
         R"("entityKinds":[{"type":"minecraft:cow","count":3}],"hotspots":[{"x":1,"z":2,"count":3}],)"
         R"("worlds":[{"name":"world","chunks":10,"entities":3}],"players":[{"name":"Steve","x":1,"y":64,"z":2}]})";
}

// Gives each test a home of its own with one fixture server in it; `data` is the add-on's folder
// under that server's plugins, where the tests put the files the program is to read.
class LiveRoads : public test::TempHomeTest {
 protected:
  std::string id;
  fs::path folder, data;

  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(home());
    Json made = test::create_fixture_server(home());
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with an empty
    // `id` or `folder`.
    ASSERT_TRUE(made.is_object());
    id = made["id"];
    folder = made["path"].get<std::string>();
    fs::create_directories(folder / "plugins");
    data = folder / "plugins" / "Ostrivelkane";
  }
  // Replies are matched to lines by position, so a line put into a list shifts the index of each
  // check after it.
  test::CallRun run(const std::vector<Json>& lines) { return call(home() / "calls", lines); }
  // The link has to be called `java` inside `bin`, like a real Java folder. create_symlink throws
  // when the link already exists, so each `dir` serves for one call.
  static fs::path busy_java_link(const fs::path& dir) {
    fs::create_directories(dir / "bin");
    fs::create_symlink(fs::path(OV_BINARY_DIR) / "busy-java", dir / "bin" / "java");
    return dir / "bin" / "java";
  }
};

TEST_F(LiveRoads, LiveStateTpsAndEventDays) {
  test::write_file(data / "live.json", live_json(unix_time_millis()));
  // The earlier day holds a perf entry at 100 that must stay out of the blank-day answer below;
  // the later day mixes in a join, which the perf history has to drop.
  test::write_file(data / "events-2025-01-02.jsonl", R"({"at":100,"kind":"perf","tps":20})" "\n");
  test::write_file(data / "events-2025-01-10.jsonl",
                   R"({"at":200,"kind":"perf","tps":19.9})" "\n"
                   R"({"at":250,"kind":"join","player":"Steve"})" "\n"
                   R"({"at":300,"kind":"perf","tps":18.5,"mspt":54.1})" "\n");
  auto r = run({
      executor("read_live", {{"id", id}}),
      executor("get_tps_snapshot", {{"id", id}}),
      window("list_event_days", {{"id", id}}),
      executor("perf_history", {{"id", id}, {"day", "   "}}),
      executor("perf_history", {{"id", id}, {"day", "2025/01/02"}}),
  }).replies();
  ASSERT_EQ(r.size(), 5u);
  Json live = r[0]["ok"];
  for (const char* key : {"at", "tps", "players", "entityKinds", "hotspots", "worlds"})
    EXPECT_TRUE(live.contains(key)) << key << " in " << live;
  EXPECT_EQ(live["players"][0]["name"], "Steve");
  Json tps = r[1]["ok"];
  EXPECT_NEAR(tps["tps"].get<double>(), 19.5, 1e-4);
  EXPECT_NEAR(tps["mspt"].get<double>(), 51.2, 1e-4);
  // This is the file's memoryMib, the heap in use, and not its maxMemoryMib of 4096.
  EXPECT_EQ(tps["heapMib"], 2048);
  EXPECT_EQ(r[2]["ok"], Json::parse(R"(["2025-01-10","2025-01-02"])"));
  std::vector<uint64_t> at;
  for (const Json& e : r[3]["ok"]) {
    EXPECT_EQ(e["kind"], "perf");
    at.push_back(e["at"]);
  }
  // A day of blanks means the latest day: 300 and 200 come from 2025-01-10, newest first, without
  // the join at 250 or the 100 of 2025-01-02.
  EXPECT_EQ(at, (std::vector<uint64_t>{300, 200}));
  // A day not written with dashes gives an empty list, not an error.
  EXPECT_EQ(r[4]["ok"], Json::array());

  // The same content, only 20 seconds old, now counts as no live state: the reply is ok with null,
  // not an err.
  test::write_file(data / "live.json", live_json(unix_time_millis() - 20000));
  auto stale = run({window("read_live", {{"id", id}})}).replies();
  EXPECT_TRUE(stale.at(0).contains("ok") && stale[0]["ok"].is_null()) << stale[0];
}

TEST_F(LiveRoads, AHalfWrittenLiveFileIsNoStateNeverAnError) {
  std::atomic<bool> done{false};
  // rewrites live.json in place, as a writer that truncates and then writes
  std::thread writer([&] {
    while (!done) {
      std::string text = live_json(unix_time_millis());
      std::ofstream out(data / "live.json", std::ios::trunc);
      out << text.substr(0, text.size() / 2);
      out.flush();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      out << text.substr(text.size() / 2);
    }
  });
  std::vector<Json> lines;
  for (int i = 0; i < 200; ++i) lines.push_back(executor("read_live", {{"id", id}}));
  auto r = run(lines).replies();
  // The writer loops until this is set, so it must come before the join. Both come before the
  // first ASSERT, since an early return with the thread still joinable would end the whole test
  // program.
  done = true;
  writer.join();
  ASSERT_EQ(r.size(), 200u);
  // Null is accepted, as a read may meet an incomplete file, but an err is not, and a state that
  // is given must carry the tps of live_json.
  for (const Json& reply : r) {
    ASSERT_TRUE(reply.contains("ok")) << reply;
    if (!reply["ok"].is_null()) {
      EXPECT_EQ(reply["ok"]["tps"], 19.5);
    }
  }
}

TEST_F(LiveRoads, ResourceSnapshotOfAStoppedAndABusyServer) {
  const int k = 2;
  test::write_file(folder / "busy-threads.txt", std::to_string(k) + "\n");
  std::string java = busy_java_link(home() / "busy").string();
  // The Java path is set before the start that uses it. Replies 0 and 1 are the stopped server; 8
  // and 10 are the histories on either side of snapshot 9, which is taken after the tree has been
  // busy for over two seconds.
  auto r = run({
      executor("get_resource_snapshot", {{"id", id}}),
      executor("get_resource_history", {{"id", id}}),
      window("update_launch_settings",
             {{"input", {{"id", id}, {"maxMemoryMib", 1024}, {"minMemoryMib", 1024}, {"jvmArgs", ""}, {"javaPath", java}}}}),
      window("start_instance", {{"id", id}}),
      wait_for("server-status", R"("status":"running")", 5000),
      sleep_ms(300),
      window("get_resource_snapshot", {{"id", id}}),
      sleep_ms(2000),
      window("get_resource_history", {{"id", id}}),
      window("get_resource_snapshot", {{"id", id}}),
      window("get_resource_history", {{"id", id}}),
      window("stop_instance", {{"id", id}}),
      wait_for("server-status", R"("status":"stopped")", 10000),
  }).replies();
  ASSERT_EQ(r.size(), 13u);  // the waits and sleeps answer too
  for (const Json& reply : r) ASSERT_TRUE(reply.contains("ok")) << reply;

  Json stopped = r[0]["ok"];
  struct statvfs info {};
  ASSERT_EQ(::statvfs(folder.c_str(), &info), 0);
  EXPECT_EQ(stopped["cpuPercent"], 0.0);
  EXPECT_EQ(stopped["memoryMib"], 0);
  // f_blocks counts units of f_frsize bytes, and the shift by 20 turns bytes into MiB: 262144
  // blocks of 4096 bytes give 1024.
  EXPECT_EQ(stopped["diskTotalMib"], (uint64_t(info.f_blocks) * info.f_frsize) >> 20);
  EXPECT_EQ(r[1]["ok"], Json::array());

  // The snapshot between the two histories must add exactly one sample, while the one taken of the
  // stopped server added none.
  EXPECT_EQ(r[10]["ok"].size(), r[8]["ok"].size() + 1) << "one more sample";
  double cpu = r[9]["ok"]["cpuPercent"];
  double ncpu = double(::sysconf(_SC_NPROCESSORS_ONLN));
  // what the busy tree really got over its life, from its own accounting
  std::ifstream usage(folder / "busy-usage.txt");
  double cpu_seconds = 0, wall_seconds = 0;
  // Read after the stop. Without both numbers the test ends here, before wall_seconds, still 0,
  // could be a divisor.
  ASSERT_TRUE(usage >> cpu_seconds >> wall_seconds);
  // Percentages are of the whole machine, not of one processor. With 2 threads on 8 processors the
  // target is 25; 4 CPU seconds over 2.5 wall seconds achieve 20, which is below 22.5, so 20 is
  // expected, give or take 3. At 24 achieved, 25 would be expected.
  double achieved = cpu_seconds / wall_seconds * 100.0 / ncpu;
  double target = 100.0 * k / ncpu;
  std::cout << "[ busy     ] cpuPercent " << cpu << ", target " << target << ", the tree got " << achieved << "\n";
  // on a machine with processors to spare the two are the same figure
  double expected = achieved > target * 0.9 ? target : achieved;
  EXPECT_NEAR(cpu, expected, expected * 0.15);
}

TEST_F(LiveRoads, SettingsAreSavedReadAndRefused) {
  const std::string before = "#Minecraft server properties\nserver-port=25565\nmotd=Old\n";
  test::write_file(folder / "server.properties", before);
  // Each line breaks one rule: a port above the limit, a choice that differs from "hard" only in
  // case, and a line break in a value and in a name, which would otherwise spill into a further
  // line of the file.
  auto r = run({
      executor("save_server_properties", {{"id", id}, {"properties", {{{"key", "server-port"}, {"value", "70000"}}}}}),
      executor("save_server_properties", {{"id", id}, {"properties", {{{"key", "difficulty"}, {"value", "Hard"}}}}}),
      executor("save_server_properties", {{"id", id}, {"properties", {{{"key", "motd"}, {"value", "a\nb"}}}}}),
      executor("save_server_properties", {{"id", id}, {"properties", {{{"key", "op\nx"}, {"value", "4"}}}}}),
  }).replies();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0]["err"], "server-port는 65535 이하여야 해요.");
  EXPECT_EQ(r[1]["err"], "difficulty에는 peaceful, easy, normal, hard 중 하나만 입력할 수 있어요.");
  EXPECT_EQ(r[2]["err"], "motd에는 줄 바꿈을 입력할 수 없어요.");
  EXPECT_EQ(r[3]["err"], "설정 이름에는 줄 바꿈, = 또는 :를 넣을 수 없고 # 또는 !로 시작할 수 없어요.");
  // A refused save leaves the file as it was, byte for byte.
  EXPECT_EQ(test::read_file(folder / "server.properties"), before);

  // Only the first pair carries a kind, and the last key is not a standard server setting.
  Json pairs = Json::array({{{"key", "pvp"}, {"value", "true"}, {"kind", "toggle"}},
                            {{"key", "server-port"}, {"value", "25570"}},
                            {{"key", "my-plugin-flag"}, {"value", "false"}}});
  auto saved = run({
      window("save_server_properties", {{"id", id}, {"properties", pairs}}),
      executor("list_instances"),
      executor("list_audit_entries", {{"id", id}}),
      executor("read_server_properties", {{"id", id}}),
  }).replies();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_TRUE(saved[0].contains("ok") && saved[0]["ok"].is_null()) << saved[0];
  for (const Json& view : saved[1]["ok"])
    if (view["id"] == id) {
      EXPECT_EQ(view["port"], 25570);
    }
  // The saved pairs replace the whole file in the order given: the old comment and motd are gone,
  // and the kind is not written.
  EXPECT_EQ(test::read_file(folder / "server.properties"), "pvp=true\nserver-port=25570\nmy-plugin-flag=false\n");
  // Other entries may be in the log too; one that matches in category, action and detail is
  // enough.
  bool audited = false;
  for (const Json& e : saved[2]["ok"])
    audited |= e["category"] == "설정" && e["action"] == "server.properties 저장" && e["detail"] == "설정을 저장했어요!";
  EXPECT_TRUE(audited) << saved[2];
  // Rows keep the file's order. The plugin's flag was saved without a kind yet reads back as a
  // toggle, though not as a common setting, and the port's max is the limit that refused 70000
  // above.
  Json rows = saved[3]["ok"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["key"], "pvp");
  EXPECT_EQ(rows[0]["kind"], "toggle");
  EXPECT_EQ(rows[1]["key"], "server-port");
  EXPECT_EQ(rows[1]["max"], 65535);
  EXPECT_EQ(rows[2]["kind"], "toggle");
  EXPECT_EQ(rows[2]["common"], false);
}

}  // namespace
}  // namespace ov
