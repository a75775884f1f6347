/*
 * Checks how servers still in the process table are brought down when the app exits. The tests go
 * round the normal start: spawn_shell runs a short shell script as the server, and add puts it
 * into the app's table. stop_servers_on_exit then works on that table, and the tests measure how
 * long it takes, whether the table ends up empty and what became of the processes.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "gtest/gtest.h"
#include "power/process_table.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

platform::Child spawn_shell(const std::string& script) {
  platform::SpawnRequest request;
  request.argv = {"/bin/sh", "-c", script};
  // Nobody reads the scripts' output here, and a pipe without a reader could fill up and block a
  // script.
  request.pipe_stdout = request.pipe_stderr = false;
  auto child = platform::Child::spawn(request);
  EXPECT_TRUE(child) << child.error();
  return std::move(*child);
}

// The table takes over the child. A second add under the same id would replace the first entry.
void add(App& app, std::string id, platform::Child child) {
  app.processes().with([&](auto& table) { table[id] = ManagedProcess{id, std::move(child), std::nullopt}; });
}

TEST(StopServersOnExit, NoServerMeansNoWait) {
  App app;
  auto start = std::chrono::steady_clock::now();
  stop_servers_on_exit(app);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(StopServersOnExit, StopsPoliteServersAndEndsStubbornTrees) {
  App app;
  // answers "stop" after a moment
  add(app, "polite", spawn_shell("read line; [ \"$line\" = stop ] && sleep 0.3; exit 0"));
  // ignores "stop" and keeps a child of its own
  auto stubborn = spawn_shell("trap '' TERM; sleep 60 & while true; do read line || sleep 1; done");
  // Taken before the child is moved into the table. The pid also serves as the group's number,
  // which is how the sleeping grandchild is found later.
  pid_t group = stubborn.pid();
  add(app, "stubborn", std::move(stubborn));

  auto start = std::chrono::steady_clock::now();
  // polite ends after about 0.3 seconds, but stubborn ignores both the line and SIGTERM, so the
  // call has to use up the full 1500 ms before it ends the tree by force.
  stop_servers_on_exit(app, 1500ms, 50ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1500ms) << "the stubborn server is given its whole time";
  EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_TRUE(app.processes().with([](auto& t) { return t.empty(); }));
  // a killed process takes a moment to leave the process table
  auto gone_by = std::chrono::steady_clock::now() + 2s;
  while (platform::process_group_alive(group) && std::chrono::steady_clock::now() < gone_by)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(platform::process_group_alive(group)) << "the grandchild ended too";
}

TEST(StopServersOnExit, ReturnsSoonAfterTheLastServerStops) {
  App app;
  add(app, "a", spawn_shell("read line; sleep 0.5; exit 0"));
  auto start = std::chrono::steady_clock::now();
  // The limit is 25 seconds and the script needs half a second. Returning within 1.2 seconds shows
  // that the call follows the servers and does not sit out its limit.
  stop_servers_on_exit(app, 25s, 250ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 1200ms);
}

// A server that ended while a program it started holds its console is not
// typed into: the stop would reach that program.
TEST(StopServersOnExit, AServerThatHasEndedIsNotTypedInto) {
  App app;
  char folder[] = "/tmp/ov-stop-on-exit-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  std::string heard = std::string(folder) + "/heard";
  platform::SpawnRequest request;
  // A background job of a shell gets an empty input, so the server's stdin is first kept as
  // descriptor 3 and handed to cat. setsid takes cat out of the server's group. cat stores what it
  // hears, and the .end file appears once its input is closed.
  request.argv = {"/bin/sh", "-c", R"(exec 3<&0; setsid sh -c 'cat > "$0"; : > "$0.end"' "$1" <&3 & exit 0)", "sh", heard};
  request.pipe_stdout = request.pipe_stderr = false;
  auto child = platform::Child::spawn(request);
  ASSERT_TRUE(child) << child.error();
  add(app, "ended", std::move(*child));
  // A live server beside the ended one, so that the call has a stop to send.
  add(app, "running", spawn_shell("read line; exit 0"));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!app.processes().with([](auto& t) { return t.at("ended").child.ended(); }) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  stop_servers_on_exit(app, 5s, 20ms);
  EXPECT_TRUE(app.processes().with([](auto& t) { return t.empty(); }));
  // Until cat has seen the end of its input, an empty file could just mean that the text is still
  // on its way. The .end file makes the reading below final.
  deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(heard + ".end") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  std::ifstream in(heard);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::filesystem::exists(heard + ".end"));
  EXPECT_EQ(got, "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ov
