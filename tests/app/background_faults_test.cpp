// A fault in any thread the application starts leaves one crash entry and
// ends only that thread: the application goes on answering commands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "console/batcher.hpp"
#include "core/work_pool.hpp"
#include "core/workers.hpp"
#include "power/server_threads.hpp"
#include "servers/folder_copy.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

// Makes one background thread of each kind throw an exception nobody catches, then counts the
// entries in the crash log and asks the same App for its version. The kinds are rows of a table,
// each with a function that provokes a single fault; one test walks them in order. The App and the
// log in the temporary home live through the whole walk, so the expected count is a running total:
// 1 after the first row, 5 after the fifth.
class BackgroundFaults : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(app_dir());
  }

  size_t crash_entries() const {
    std::error_code ec;
    if (!fs::exists(app_dir() / "crash-log.txt", ec)) return 0;
    std::string log = test::read_file(app_dir() / "crash-log.txt");
    size_t count = 0;
    // The search resumes one character past the last hit, so a log with two entries gives 2 and
    // the loop ends at npos.
    for (size_t at = log.find("panicked at"); at != std::string::npos; at = log.find("panicked at", at + 1)) ++count;
    return count;
  }

  // The crash log reaches `count` entries within a few seconds.
  bool reaches(size_t count) const {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      if (crash_entries() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool still_answers() {
    auto version = window_invoke(app, "app_version", nlohmann::json::object());
    // The answer is JSON text, so the version is compared with its quotes around it.
    return version && *version == "\"" OV_VERSION "\"";
  }

  App app;
};

struct Kind {
  const char* name;
  // Makes one thread of its kind throw, and waits as long as it needs to.
  std::function<void(App&, const fs::path& scratch)> throw_once;
};

const Kind kKinds[] = {
    {"server thread",
     [](App& app, const fs::path&) {
       app.server_threads().spawn([](std::stop_token) { throw std::runtime_error("server thread"); });
     }},
    {"console batcher",
     [](App&, const fs::path&) {
       console::Batcher batcher;
       batcher.start([](std::vector<ServerLogEvent>&&) { throw std::runtime_error("batcher"); });
       batcher.push(ServerLogEvent{"s1", "hello", "stdout", false, ""});
       std::this_thread::sleep_for(300ms);  // past the batch window; the destructor then joins
     }},
    {"folder copy pool",
     [](App&, const fs::path& scratch) {
       for (int i = 0; i < 256; ++i) test::write_file(scratch / "from" / ("f" + std::to_string(i)), "x");
       auto caller = std::this_thread::get_id();
       std::atomic<bool> thrown{false};
       CopyProgress progress;
       progress.copied = [&] {
         // The exchange lets one copying thread through, since a second throw would add a second
         // entry. The calling thread is left out: its exception would not be a background fault.
         if (std::this_thread::get_id() != caller && !thrown.exchange(true)) throw std::runtime_error("copy");
       };
       (void)copy_server_folder(scratch / "from", scratch / "to", progress);
     }},
    {"parallel map",
     [](App&, const fs::path&) {
       std::vector<int> items(16);
       std::iota(items.begin(), items.end(), 0);
       auto results = parallel_map(items, [](int i) -> int {
         // The items are 0 to 15, so exactly one call throws.
         if (i == 1) throw std::runtime_error("map");
         return i;
       }, 4u);
       (void)results;
     }},
    {"window work pool",
     [](App&, const fs::path&) {
       WorkPool pool;
       pool.submit([] { throw std::runtime_error("window call"); });
     }},
};

TEST_F(BackgroundFaults, EachKindLeavesOneEntryAndTheAppGoesOn) {
  size_t expected = 0;
  for (const Kind& kind : kKinds) {
    test::TempDir scratch;
    kind.throw_once(app, scratch.path());
    ++expected;
    ASSERT_TRUE(reaches(expected)) << kind.name << ": " << crash_entries() << " entries";
    // reaches() is content with more entries than asked for. The pause gives a surplus one time to
    // appear before the exact comparison.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(crash_entries(), expected) << kind.name;
    EXPECT_TRUE(still_answers()) << kind.name;
  }
}

}  // namespace
}  // namespace ov
