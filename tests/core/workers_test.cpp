/*
 * Checks two helpers that move work to other threads: run_on_network_worker runs one callable on a
 * new thread and returns once it is done, and parallel_map cuts a list into chunks with a thread
 * for each. The work hands back or records its thread id, which is how the tests see where it ran.
 * The helpers treat a fault differently: the network worker logs it and fails its caller with a
 * general message, while parallel_map leaves only the faulting item empty. Tests that cause faults
 * run in a temporary home, because faults are written to crash-log.txt in the app folder.
 */
#include "core/workers.hpp"

#include <memory>
#include <set>

#include "core/result.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// What the caller's exception says; the work's own message appears only in the log.
constexpr const char* kWorkerEnded = "네트워크 작업 스레드가 예기치 않게 끝났어요.";

TEST(NetworkWorker, RunsTheWorkOnAFreshThreadAndHandsBackItsValue) {
  auto caller = std::this_thread::get_id();
  auto value = run_on_network_worker([] {
    // A unique_ptr cannot be copied, so this also requires the helper to move the value out.
    return std::make_unique<std::thread::id>(std::this_thread::get_id());
  });
  ASSERT_TRUE(value);
  EXPECT_NE(*value, caller);

  // A Result from the work comes back as it is, not wrapped in a second one, so error() is the
  // work's own text.
  auto failed = run_on_network_worker([]() -> Result<int> { return fail("다운로드 실패"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "다운로드 실패");

  bool ran = false;
  // Capturing a local by reference works because the call does not return before the work has
  // ended.
  run_on_network_worker([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(NetworkWorker, AWorkMayCallItAgain) {
  // The set starts with the calling thread, and each nested level adds its own. It needs no lock,
  // since every outer thread is waiting while the inner one runs.
  std::set<std::thread::id> threads{std::this_thread::get_id()};
  int value = run_on_network_worker([&] {
    threads.insert(std::this_thread::get_id());
    return run_on_network_worker([&] {
      threads.insert(std::this_thread::get_id());
      return 42;
    });
  });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(threads.size(), 3u);
}

class NetworkWorkerFault : public test::TempHomeTest {};

TEST_F(NetworkWorkerFault, TheCallerFailsAfterTheWorksFaultIsLogged) {
  fs::create_directories(app_dir());
  try {
    // The fault is thrown before any int exists, so the helper has nothing to return and must
    // throw in the caller.
    run_on_network_worker([]() -> int { fault("installer jar unreadable"); });
    FAIL() << "no fault reached the caller";
  } catch (const InternalFault& f) {
    EXPECT_STREQ(f.what(), kWorkerEnded);
    report_fault(std::current_exception());  // as the caller's guard does
  }
  std::string log = test::read_file(app_dir() / "crash-log.txt");
  auto work_entry = log.find("installer jar unreadable");
  auto caller_entry = log.find(kWorkerEnded);
  ASSERT_NE(work_entry, std::string::npos) << log;
  ASSERT_NE(caller_entry, std::string::npos) << log;
  // The caller's entry is written by report_fault above, so the work's entry can only precede it
  // if the worker logged before the exception got here.
  EXPECT_LT(work_entry, caller_entry);
}

TEST(ParallelMapChunks, CutsTheListIntoAtMostEightChunks) {
  using Sizes = std::vector<size_t>;
  // Chunk size is the item count divided by the number of workers, rounded up: 100 items on 8 give
  // 13, so seven chunks of 13 and one of 9. More than 8 processors count as 8, and an unknown
  // count gives 10 items the chunks of 4 workers. An empty list of chunks means no threads are
  // used.
  struct Case {
    size_t items;
    std::optional<unsigned> processors;
    Sizes chunks;
  } cases[] = {
      {0, 8, {}},
      {1, 8, {}},
      {9, 8, {2, 2, 2, 2, 1}},
      {9, 64, {2, 2, 2, 2, 1}},
      {16, 12, Sizes(8, 2)},
      {10, std::nullopt, {3, 3, 3, 1}},
      {10, 1, {}},
      {2, 2, {1, 1}},
      {100, 8, {13, 13, 13, 13, 13, 13, 13, 9}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parallel_chunks(c.items, c.processors), c.chunks)
        << c.items << " items, " << c.processors.value_or(0) << " processors";
}

struct Mapped {
  int square;
  std::thread::id thread;
};

auto square_on_thread = [](int n) { return Mapped{n * n, std::this_thread::get_id()}; };

TEST(ParallelMap, GivesResultsInItemOrderOneThreadPerChunk) {
  // Nine items on eight processors make chunks of 2, 2, 2, 2 and 1, hence five threads. Items 0
  // and 1 share the first chunk, while 8 is alone in the last.
  auto results = parallel_map(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}, square_on_thread, 8u);
  ASSERT_EQ(results.size(), 9u);
  std::set<std::thread::id> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << i;
    EXPECT_EQ(results[i]->square, int(i * i));
    threads.insert(results[i]->thread);
  }
  EXPECT_EQ(threads.size(), 5u);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  EXPECT_EQ(results[0]->thread, results[1]->thread);
  EXPECT_NE(results[7]->thread, results[8]->thread);
}

TEST(ParallelMap, SmallListsAndSingleProcessorsStayOnTheCallingThread) {
  struct Case {
    std::vector<int> items;
    // These are the inputs for which parallel_chunks gives no chunks: no items, one item, or one
    // processor. The mapping must still produce a result for every item.
    std::optional<unsigned> processors;
  } cases[] = {{{}, 8}, {{3}, 8}, {{1, 2, 3, 4, 5}, 1}};
  for (const auto& c : cases) {
    auto results = parallel_map(c.items, square_on_thread, c.processors);
    ASSERT_EQ(results.size(), c.items.size());
    for (size_t i = 0; i < results.size(); ++i) {
      ASSERT_TRUE(results[i]);
      EXPECT_EQ(results[i]->square, c.items[i] * c.items[i]);
      EXPECT_EQ(results[i]->thread, std::this_thread::get_id());
    }
  }
}

class ParallelMapFault : public test::TempHomeTest {};

TEST_F(ParallelMapFault, AFaultingItemComesBackEmptyAndTheRestStay) {
  fs::create_directories(app_dir());
  std::vector<std::string> jars;
  for (int i = 1; i <= 10; ++i) jars.push_back("mod" + std::to_string(i) + ".jar");
  auto results = parallel_map(
      jars,
      [](std::string jar) {
        if (jar == "mod5.jar") fault("broken jar " + jar);
        return jar.size();
      },
      std::nullopt);  // unreadable count: chunks of 3, 3, 3 and 1
  ASSERT_EQ(results.size(), 10u);
  for (size_t i = 0; i < results.size(); ++i) {
    // Index 4 is mod5.jar, the middle of the second chunk. mod6.jar comes after it in the same
    // chunk and must still have its result, so a fault may not end the chunk.
    if (i == 4) {
      EXPECT_FALSE(results[i]);
    } else {
      ASSERT_TRUE(results[i]) << i;
      EXPECT_EQ(*results[i], jars[i].size());
    }
  }
  EXPECT_NE(test::read_file(app_dir() / "crash-log.txt").find("broken jar mod5.jar"),
            std::string::npos);
}

}  // namespace
}  // namespace ov
