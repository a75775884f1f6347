// The console line handler: what a printed line tells, and what it changes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "console/line_handler.hpp"
#include "core/settings_store.hpp"
#include "power/local_servers.hpp"
#include "power/process_table.hpp"

namespace ov::console {
namespace {

using namespace std::chrono_literals;

// is_server_ready_line is given the line as printed, the other three a lower-cased copy. "done ("
// and "s)!" make a ready line together, in either order, so "Done (3.512s)" without the
// exclamation mark is not enough. The near misses pin the phrases to their last byte: "crash
// report saved t" is no sign of a crash, "crash report saved to" is one.
TEST(ConsoleLines, MarkersAreFoundAnywhereInAnyLetterCase) {
  struct Case {
    std::string_view line;
    bool ready, shutdown, crash, noise;
  } cases[] = {
      {"[12:00:00 INFO]: Done (3.512s)! For help, type \"help\"", true, false, false, false},
      {"[12:00:00 INFO]: DONE (3.5S)! ready", true, false, false, false},
      {"[Velocity] Done (1.2s)!", true, false, false, false},
      {"Done (3.512s) For help", false, false, false, false},  // no "s)!"
      {"[12:00:00 INFO]: Started server; listening", true, false, false, false},
      {"[12:00:00 INFO]: Stopping the server", false, true, false, false},
      {"Steve issued server command: /stop", false, true, false, false},
      {"Shutting down the proxy...", false, true, false, false},
      {"---- Minecraft Crash Report ----", false, false, true, false},
      {"[ERROR]: Encountered an unexpected exception", false, false, true, false},
      {"java.lang.OutOfMemoryError: Java heap space", false, false, true, false},
      {"Exception in server tick loop", false, false, true, false},
      {"[WARN]: Failed to get system info for CPU", false, false, false, true},
      {"com.sun.jna.Native could not load", false, false, false, true},
      {"the word kioshi holds it too", false, false, false, true},
      {"a plain line", false, false, false, false},
      // the phrases are looked for where their first bytes stand, at any place
      {"s)! comes first, then done (", true, false, false, false},
      {"ooshi", false, false, false, true},
      {"ends in STARTED SERVER;", true, false, false, false},
      {"---- Minecraft Crash Report ---", false, false, false, false},
      {"crash report saved t", false, false, false, false},
      {"crash report saved to crash report has been saved to", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string lower(c.line);
    // The cast is needed because std::tolower is undefined for negative values other than EOF, and
    // bytes above 127 are negative where char is signed.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(is_server_ready_line(c.line), c.ready);
    EXPECT_EQ(is_shutdown_line(lower), c.shutdown);
    EXPECT_EQ(is_crash_sign(lower), c.crash);
    EXPECT_EQ(is_system_info_noise(lower), c.noise);
  }
}

// The first run of digits and dots is taken whole, and dots around the number do not matter:
// "..3.." gives 3. A run that is not one number gives nothing, so "build 1.2.3" does not turn into
// 1.2.
TEST(ConsoleLines, FirstNumbers) {
  EXPECT_EQ(parse_first_number("*20.0, *20.0, *19.8"), 20.0f);
  // The three bytes in front are one UTF-8 character, which is skipped like the star above.
  EXPECT_EQ(parse_first_number("\xE2\x97\xB4 2.1/0.5/5.3"), 2.1f);
  EXPECT_EQ(parse_first_number("..3.."), 3.0f);
  EXPECT_FALSE(parse_first_number("build 1.2.3"));
  EXPECT_FALSE(parse_first_number("...."));
  EXPECT_FALSE(parse_first_number("n/a"));
}

// The result tells three things apart: no value for a line that is no answer, a value with tps or
// mspt for one that could be read, and a value without tps for "n/a". The heading of the tick
// times and "1/2 players" have slashes too, but no group of three numbers, so they are no answers.
TEST(ConsoleLines, TpsAndMsptAnswers) {
  // The literal is cut after \xA7 because a hex escape takes in every hex digit that follows, and
  // both 6 and a are hex digits. Neither the 6 of the colour code nor the 1 of "1m" may be taken
  // for the TPS.
  auto tps = parse_tps_answer("[12:00:00 INFO]: \xC2\xA7" "6TPS from last 1m, 5m, 15m: \xC2\xA7" "a*20.0, \xC2\xA7" "a*20.0");
  ASSERT_TRUE(tps);
  EXPECT_EQ(tps->tps, 20.0f);
  EXPECT_FALSE(tps->mspt);
  // The value is capped at 20, so a reported 21.3 becomes 20.0.
  EXPECT_EQ(parse_tps_answer("TPS from last 1m, 5m, 15m: 21.3, 20.1, 19.9")->tps, 20.0f);
  auto none = parse_tps_answer("[12:00:00 INFO]: TPS from last 1m: n/a");
  ASSERT_TRUE(none) << "recognised, so its time is refreshed";
  EXPECT_FALSE(none->tps);
  EXPECT_FALSE(parse_tps_answer("TPS from last minute without colon"));
  auto mspt = parse_tps_answer("[12:00:00 INFO]: \xE2\x97\xB4 2.1/0.5/5.3, 2.0/0.4/6.1, 2.2/0.4/9.8");
  ASSERT_TRUE(mspt);
  // The groups are average, minimum and maximum; the first number of the first group is kept,
  // which is the average over the shortest time.
  EXPECT_EQ(mspt->mspt, 2.1f);
  EXPECT_FALSE(mspt->tps);
  EXPECT_FALSE(parse_tps_answer("[12:00:00 INFO]: Server tick times (avg/min/max) from last 5s, 10s, 1m:"));
  EXPECT_FALSE(parse_tps_answer("[12:00:00 INFO]: 1/2 players"));
}

// The closing bracket and the full stop belong to the sentence and are cut off the link. Of
// several links the first is taken, and an address with nothing behind its last slash is no link.
TEST(ConsoleLines, SparkLinks) {
  EXPECT_EQ(find_spark_link("Profiler report: https://spark.lucko.me/abc123DEF)."), "https://spark.lucko.me/abc123DEF");
  EXPECT_EQ(find_spark_link("a https://spark.lucko.me/one and https://spark.lucko.me/two"), "https://spark.lucko.me/one");
  EXPECT_FALSE(find_spark_link("https://spark.lucko.me/ nothing after"));
  EXPECT_FALSE(find_spark_link("no link"));
}

// line has the text without escapes, ansi the text with its colours. ansi stays empty for a line
// without colours, so the same text is not carried twice.
TEST(ConsoleLines, LocalEventsKeepColoursApartAndReplaceBadBytes) {
  ServerLogEvent coloured = local_console_event("s", "\x1b[32mhello\x1b[0m", "stdout");
  EXPECT_EQ(coloured.line, "hello");
  EXPECT_EQ(coloured.ansi, "\x1b[32mhello\x1b[0m");
  ServerLogEvent plain = local_console_event("s", "plain", "stderr");
  EXPECT_EQ(plain.line, "plain");
  EXPECT_EQ(plain.ansi, "");
  EXPECT_EQ(plain.stream, "stderr");
  // Both bytes are invalid UTF-8 where they stand, and each becomes one U+FFFD: \xe9 opens a
  // longer sequence, but a space follows it.
  EXPECT_EQ(local_console_event("s", "caf\xe9 \xff", "stdout").line, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

// Titles are dropped whether they end in BEL or in escape and backslash, and so are the cursor
// codes escape 7 and escape 8. A line that had only such escapes has an empty ansi, as if it had
// been plain.
TEST(ConsoleLines, LocalEventsLoseTitlesAndOtherEscapesButKeepColours) {
  struct Case {
    std::string raw, line, ansi;
  } cases[] = {
      {"\x1b]0;title\x07" "Done", "Done", ""},
      {"\x1b]0;title\x1b\\\x1b[32mDone\x1b[0m", "Done", "\x1b[32mDone\x1b[0m"},
      {"\x1b" "7[12:00:00 INFO]: ok\x1b" "8", "[12:00:00 INFO]: ok", ""},
  };
  for (const auto& c : cases) {
    ServerLogEvent event = local_console_event("s", c.raw, "stdout");
    EXPECT_EQ(event.line, c.line) << c.raw;
    EXPECT_EQ(event.ansi, c.ansi) << c.raw;
  }
}

// The tests call the handler on their own thread, so its effects on the process table, the log and
// the measurements can be checked as soon as line() returns. add_process is needed only where a
// test looks at a process's flags or its stdin.
class LineHandler : public test::TempHomeTest {
 protected:
  App app;
  // A process that records what it reads, standing in for a server's console.
  void add_process(const std::string& id) {
    platform::SpawnRequest request;
    // cat writes what it reads to <id>.stdin in the home folder. The path goes into single quotes
    // as it is, so an id must hold no single quote.
    request.argv = {"/bin/sh", "-c", "cat > '" + (home() / (id + ".stdin")).string() + "'"};
    request.pipe_stdout = request.pipe_stderr = false;
    std::filesystem::create_directories(home());
    auto child = platform::Child::spawn(request);
    ASSERT_TRUE(child) << child.error();
    // The child moves into the table under the table's lock, filed under the same id that the
    // console lines carry.
    app.processes().with([&](auto& table) {
      ManagedProcess& p = table[id];
      p.server_id = id;
      p.child = std::move(*child);
    });
  }
  // The copy is made under the table's lock and takes these fields only, without the child. A test
  // that checks another field must add it here, or it will see the default value.
  ManagedProcess snapshot(const std::string& id) {
    return app.processes().with([&](auto& table) {
      const ManagedProcess& p = table.at(id);
      ManagedProcess copy;
      copy.ready = p.ready;
      copy.stop_after_ready = p.stop_after_ready;
      copy.stopped_by_server = p.stopped_by_server;
      copy.crash_detected = p.crash_detected;
      copy.stop_requested_at = p.stop_requested_at;
      return copy;
    });
  }
  // Closing stdin gives cat its end of file, and waiting for it makes sure that all it read is in
  // the file. The process is over afterwards, so this comes last in a test, also where only the
  // ending is wanted.
  std::string stdin_of(const std::string& id) {
    app.processes().with([&](auto& table) {
      table.at(id).child.close_stdin();
      table.at(id).child.wait();
    });
    return test::read_file(home() / (id + ".stdin"));
  }
  // The last two values are the noise mark, which the handler judges itself, and the coloured
  // text, empty for a plain line.
  void line(const std::string& id, std::string text) { handle_console_line(app, {id, std::move(text), "stdout", false, ""}); }
};

TEST_F(LineHandler, TheReadyLineSendsAWaitingStopExactlyOnce) {
  add_process("a");
  // This is the state after a stop was pressed while the server was still starting.
  app.processes().with([](auto& t) { t.at("a").stop_after_ready = true; });
  line("a", "[12:00:00 INFO]: Done (3.512s)! For help, type \"help\"");
  EXPECT_TRUE(snapshot("a").ready);
  EXPECT_FALSE(snapshot("a").stop_after_ready);
  // The first ready line cleared stop_after_ready, so this one must type nothing; otherwise the
  // file would hold "stop" twice.
  line("a", "[12:00:01 INFO]: Done (0.1s)! again");
  EXPECT_EQ(stdin_of("a"), "stop\n");
}

// A server that ended while a program it started holds its console: a stop
// pressed while it started is not typed into that program.
TEST_F(LineHandler, AWaitingStopIsNotTypedOnceTheServerHasEnded) {
  std::filesystem::create_directories(home());
  std::string heard = (home() / "heard").string();
  platform::SpawnRequest request;
  // A background command of sh gets its stdin from /dev/null, so the pipe is first kept as
  // descriptor 3 and handed over with <&3. setsid puts the reader into a session of its own, and
  // the first shell exits at once. The inner shell has the path heard as its $0: cat writes there,
  // and the .end file appears only after cat has met the end of its input.
  request.argv = {"/bin/sh", "-c", R"(exec 3<&0; setsid sh -c 'cat > "$0"; : > "$0.end"' "$1" <&3 & exit 0)", "sh", heard};
  request.pipe_stdout = request.pipe_stderr = false;
  auto child = platform::Child::spawn(request);
  ASSERT_TRUE(child) << child.error();
  app.processes().with([&](auto& table) {
    ManagedProcess& p = table["a"];
    p.server_id = "a";
    p.child = std::move(*child);
    p.stop_after_ready = true;
  });
  // The ready line must come after the first shell has ended. Sent earlier, it would find a
  // running server, and the stop would rightly be typed.
  ASSERT_TRUE(test::eventually([&] { return app.processes().with([](auto& t) { return t.at("a").child.ended(); }); }, 10s));
  line("a", "[12:00:00 INFO]: Done (3.512s)! For help, type \"help\"");
  // The waiting stop is dropped, not kept for a later line.
  EXPECT_FALSE(snapshot("a").stop_after_ready);
  // Called only to close the app's end of the pipe, so that cat meets its end of file. The result
  // is not used, as this process writes to heard instead.
  stdin_of("a");
  // The reader is no child of this program and cannot be waited for directly, so the .end file
  // tells when heard is complete. Read earlier, heard could be empty just because cat had not
  // written yet.
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(heard + ".end"); }, 10s));
  EXPECT_EQ(test::read_file(heard), "");
}

TEST_F(LineHandler, ShutdownAndCrashSigns) {
  add_process("own");
  add_process("asked");
  // A stop was already asked for here. The time is one that no clock gives now, so an overwritten
  // value would show.
  app.processes().with([](auto& t) { t.at("asked").stop_requested_at = WallTime{} + 5s; });
  // Both servers get the same two lines; only the earlier stop request makes their results differ.
  for (const char* id : {"own", "asked"}) {
    line(id, "[12:00:00 INFO]: Steve issued server command: /stop");
    line(id, "[12:00:00 ERROR]: Exception in server tick loop");
  }
  // With no stop asked for before, the line means that the server is stopping from its own side,
  // so the handler sets both the mark and the time.
  EXPECT_TRUE(snapshot("own").stopped_by_server);
  EXPECT_TRUE(snapshot("own").stop_requested_at);
  EXPECT_TRUE(snapshot("own").crash_detected);
  EXPECT_FALSE(snapshot("asked").stopped_by_server) << "a stop asked for here stays ours";
  EXPECT_EQ(*snapshot("asked").stop_requested_at, WallTime{} + 5s);
  // a server without an entry (SSH, panel) is logged all the same
  line("remote", "Exception in server tick loop");
  EXPECT_EQ(get_console_logs(app, "remote").size(), 1u);
  stdin_of("own");
  stdin_of("asked");
}

TEST_F(LineHandler, TpsAndSparkAreRemembered) {
  // The entry starts with an mspt, a time of 1 and a heap size. A TPS answer may change only tps
  // and the time, so 3.5 and 512 must still be there, and the time must be above 1.
  app.measurements().tps.with([](auto& t) { t["a"] = TpsSnapshot{std::nullopt, 3.5f, 1, 512}; });
  line("a", "[12:00:00 INFO]: TPS from last 1m, 5m, 15m: 19.5, 20.0, 20.0");
  TpsSnapshot tps = app.measurements().tps.with([](auto& t) { return t.at("a"); });
  EXPECT_EQ(tps.tps, 19.5f);
  EXPECT_EQ(tps.mspt, 3.5f);
  EXPECT_EQ(tps.heapMib, 512u);
  EXPECT_GT(tps.updatedAt, 1u);
  line("a", "[12:00:00 INFO]: Profiler report: https://spark.lucko.me/AbC");
  SparkReport spark = app.measurements().spark.with([](auto& t) { return t.at("a"); });
  EXPECT_EQ(spark.url, "https://spark.lucko.me/AbC");
  EXPECT_GT(spark.at, 0u);
}

TEST(ConsoleLog, TheRingKeepsTheNewestLinesWhileTheLimitChanges) {
  // the limit in force at each append; the newest lines, oldest first, are what a plain list keeps
  std::vector<size_t> limits;
  for (size_t limit : {5, 5, 5, 5, 5, 5, 5, 8, 8, 3, 3, 3, 3, 0, 4, 4, 4, 4, 4, 4, 6, 6, 2, 7})
    for (int i = 0; i < 3; ++i) limits.push_back(limit);
  ConsoleLog log;
  std::deque<std::string> kept;
  for (size_t n = 0; n < limits.size(); ++n) {
    std::string text = "line " + std::to_string(n);
    // The log and the plain list get the same line and limit and are compared after each append,
    // so a failure names the first one that went wrong.
    log.append({"s", text, "stdout", false, ""}, limits[n]);
    kept.push_back(text);
    while (kept.size() > limits[n]) kept.pop_front();
    std::vector<std::string> got;
    for (const ServerLogEvent& e : log.lines("s")) got.push_back(e.line);
    ASSERT_EQ(got, std::vector<std::string>(kept.begin(), kept.end())) << "after " << text << ", limit " << limits[n];
  }
}

TEST_F(LineHandler, LinesHandledTogetherAreJudgedKeptAndBatchedInOrder) {
  add_process("a");
  // b has no process in the table; its line must be kept all the same and must not stop the
  // handling of the lines after it.
  std::vector<ServerLogEvent> lines = {{"a", "one", "stdout", false, ""},
                                       {"b", "two", "stdout", false, ""},
                                       {"a", "[12:00:00 INFO]: Done (1.0s)! For help", "stdout", false, ""},
                                       {"a", "com.sun.jna trouble", "stdout", false, ""}};
  handle_console_lines(app, lines);
  EXPECT_TRUE(snapshot("a").ready);
  auto a = get_console_logs(app, "a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].line, "one");
  EXPECT_EQ(a[1].line, "[12:00:00 INFO]: Done (1.0s)! For help");
  // The line went in with noise set to false, so the handler must have set the mark.
  EXPECT_TRUE(a[2].noise);
  EXPECT_EQ(get_console_logs(app, "b").size(), 1u);

  // shared with the batch thread, which outlives this test's own variables
  struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
  };
  auto seen = std::make_shared<Seen>();
  // The batcher starts only after the lines were handled, and all four are still expected: what
  // comes before the start has to wait for it.
  app.batcher().start([seen](std::vector<ServerLogEvent>&& batch) {
    std::lock_guard held(seen->lock);
    for (auto& e : batch) seen->lines.push_back(e.line);
    seen->changed.notify_all();
  });
  {
    std::unique_lock held(seen->lock);
    // The lines may come in more than one batch, so the wait goes by their number and not by the
    // first call.
    ASSERT_TRUE(seen->changed.wait_for(held, 15s, [&] { return seen->lines.size() >= 4; }));
    EXPECT_EQ(seen->lines,
              (std::vector<std::string>{"one", "two", "[12:00:00 INFO]: Done (1.0s)! For help", "com.sun.jna trouble"}));
  }
  stdin_of("a");
}

TEST(ConsoleLog, LinesAreNumberedPerServerOnAcrossAnEmptiedConsole) {
  ConsoleLog log;
  std::vector<ServerLogEvent> lines = {{"a", "1", "stdout", false, ""}, {"b", "1", "stdout", false, ""},
                                       {"a", "2", "stderr", false, ""}};
  // append_all writes the numbers into the events it is given, so the caller can pass the numbered
  // lines on.
  log.append_all(lines, 10);
  EXPECT_EQ(lines[0].seq, 1u);
  EXPECT_EQ(lines[1].seq, 1u);
  EXPECT_EQ(lines[2].seq, 2u);
  log.append({"a", "3", "stdout", false, ""}, 0);
  EXPECT_TRUE(log.lines("a").empty()) << "a limit of 0 keeps nothing, yet the line took its place";
  log.append({"a", "4", "stdout", false, ""}, 10);
  log.clear("a");
  EXPECT_TRUE(log.lines("a").empty());
  // Number 3 went to the line that was not kept and number 4 to the one that was cleared, so this
  // line must get 5.
  log.append({"a", "5", "input", false, ""}, 10);
  auto a = log.lines("a");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].seq, 5u) << "a console emptied at a start goes on with the next number";
  EXPECT_EQ(log.lines("b").at(0).seq, 1u);
}

// A batcher far behind the console log: a console read whole while its
// lines still wait for the batch thread, then the batches that carry them
// late. Three producers write to one server at once (its two output
// readers and a command's echo). Each line's number tells the reader of
// the batches what the read already holds and whether any is missing.
TEST_F(LineHandler, BatchesFarBehindTheConsoleLogCarryThePlaceOfEachLine) {
  AppSettings settings = get_app_settings().value();
  // Far below the 4300 lines written here, so the read holds only a part of what the batches
  // carry.
  settings.consoleLineLimit = 300;
  ASSERT_TRUE(set_app_settings(settings));
  // The batch function holds this through a shared_ptr, as it may still run after the test's
  // variables are gone. lock guards all fields, and open is the gate at which the batch thread
  // waits.
  struct Held {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::vector<ServerLogEvent> lines;
    size_t batches = 0;
  };
  auto held = std::make_shared<Held>();
  app.batcher().start([held](std::vector<ServerLogEvent>&& batch) {
    std::unique_lock l(held->lock);
    ++held->batches;
    // the first batch is taken, then the thread waits: everything after it lags
    held->changed.wait(l, [&] { return held->open; });
    for (auto& e : batch) held->lines.push_back(e);
    held->changed.notify_all();
  });
  auto release = [&] {
    std::lock_guard l(held->lock);
    held->open = true;
    held->changed.notify_all();
  };
  // Opens the gate on every way out, also when an ASSERT returns early; otherwise the batch thread
  // would go on waiting for it after the test. Opening it twice does no harm.
  struct Open {
    std::function<void()> f;
    ~Open() { f(); }
  } released{release};

  constexpr int kEach = 2000;
  auto write = [&](const char* stream) {
    for (int i = 0; i < kEach; i += 50) {
      // The 50 lines go to the handler in one call, and the other writers can come in between two
      // groups, so the order across writers differs from run to run.
      std::vector<ServerLogEvent> group;
      for (int k = i; k < i + 50; ++k) group.push_back({"a", std::string(stream) + " " + std::to_string(k), stream, false, ""});
      handle_console_lines(app, group);
    }
  };
  std::jthread out(write, "stdout"), err(write, "stderr"), typed([&] {
    for (int i = 0; i < 200; ++i) line("a", "input " + std::to_string(i));
  });
  // The writers are joined before the read, so it ends at number 4200 exactly: 2000 lines from
  // each stream and 200 inputs.
  out.join();
  err.join();
  typed.join();
  std::vector<ServerLogEvent> read = get_console_logs(app, "a");
  // These 100 lines come after the read and bring the total to 4300. The read cannot hold them, so
  // they must come from the batches.
  for (int i = 0; i < 100; ++i) line("a", "after " + std::to_string(i));
  const size_t total = 2 * kEach + 200 + 100;
  {
    std::lock_guard l(held->lock);
    // lines is filled only once the gate is open. Anything in it here would mean that the batches
    // were not behind the read, and the rest would prove nothing.
    ASSERT_TRUE(held->lines.empty()) << "the batcher lags behind the read";
  }
  ASSERT_EQ(read.size(), 300u);
  // The newest 300 of 4200 lines are 3901 to 4200, with no number missing.
  for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i].seq, 2 * kEach + 200 - 300 + 1 + i);

  release();
  // This lock is declared after released and is therefore let go first. The destructor of released
  // locks the same mutex and must not find it still held by this thread.
  std::unique_lock l(held->lock);
  ASSERT_TRUE(held->changed.wait_for(l, 30s, [&] { return held->lines.size() >= total; }));
  // The wait ends at total or more; the exact count then rules out extra lines.
  ASSERT_EQ(held->lines.size(), total);
  // the batches come in the order of the numbers, each once, whoever wrote
  for (size_t i = 0; i < total; ++i) ASSERT_EQ(held->lines[i].seq, i + 1) << held->lines[i].line;
  // what was read, then the batches' lines past it: each line once, in order,
  // the console as the program keeps it now
  std::vector<ServerLogEvent> shown = read;
  // The read ends at 4200, so 4201 to 4300 are added. shown then has 400 lines, and its last 300
  // are 4001 to 4300, which is what the log must hold now.
  for (const ServerLogEvent& e : held->lines)
    if (e.seq > shown.back().seq) shown.push_back(e);
  std::vector<ServerLogEvent> now = get_console_logs(app, "a");
  ASSERT_EQ(now.size(), 300u);
  EXPECT_TRUE(std::equal(now.begin(), now.end(), shown.end() - 300));
  // a line the read holds is the same line when its batch brings it late
  for (const ServerLogEvent& e : held->lines) {
    if (e.seq < read.front().seq || e.seq > read.back().seq) continue;
    ASSERT_EQ(e, read[e.seq - read.front().seq]);
  }
}

TEST_F(LineHandler, TheConsoleLogKeepsTheNewestLinesUpToTheLimit) {
  AppSettings settings = get_app_settings().value();
  settings.consoleLineLimit = 200;
  ASSERT_TRUE(set_app_settings(settings));
  // 250 lines against a limit of 200 push out the first 50.
  for (int i = 1; i <= 250; ++i) line("a", "line " + std::to_string(i));
  auto kept = get_console_logs(app, "a");
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front().line, "line 51");
  EXPECT_EQ(kept.back().line, "line 250");
  // the limit is read from the copy every save refreshes, not from the file
  settings.consoleLineLimit = 300;
  ASSERT_TRUE(set_app_settings(settings));
  EXPECT_EQ(console_line_limit(), 300u);
  // Lines dropped under the old limit do not come back. The higher limit only leaves room for new
  // ones, so 200 lines become 201.
  line("a", "noise: com.sun.jna trouble");
  EXPECT_EQ(get_console_logs(app, "a").size(), 201u);
  EXPECT_TRUE(get_console_logs(app, "a").back().noise);
  EXPECT_TRUE(get_console_logs(app, "never").empty());
}

}  // namespace
}  // namespace ov::console
