// The process keeps to a few allocator heaps however many threads allocate,
// unless the user set a limit of their own. Each case runs in a fresh
// process of its own: the heaps are the process's, made as threads first
// allocate.
#include <gtest/gtest.h>
#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.hpp"

namespace ov {
namespace {

// The heaps the allocator has, as it describes itself.
int heaps() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  ::malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (std::string all(text, size); all.find("<heap nr=") != std::string::npos; ++count)
    all.erase(0, all.find("<heap nr=") + 1);
  std::free(text);
  return count;
}

// Twelve threads allocating at once, each for the first time; exits with
// the number of heaps there are then.
[[noreturn]] void allocate_on_threads_and_exit() {
  platform::bound_allocator_heaps();
  constexpr int kThreads = 12;
  std::barrier all(kThreads + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      std::vector<std::string> lines(64, std::string(200, 'x'));
      all.arrive_and_wait();  // every thread holds its memory at once
      all.arrive_and_wait();
    });
  all.arrive_and_wait();
  const int found = heaps();
  all.arrive_and_wait();
  for (auto& t : threads) t.join();
  std::exit(found);
}

TEST(AllocatorHeaps, FewHowManyThreadsAllocate) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    const char* user_limit;  // MALLOC_ARENA_MAX as the user set it
    int heaps;
  } cases[] = {
      {"bounded", nullptr, 2},
      {"the user's own limit", "5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.user_limit) ::setenv("MALLOC_ARENA_MAX", c.user_limit, 1);
    else ::unsetenv("MALLOC_ARENA_MAX");
    EXPECT_EXIT(allocate_on_threads_and_exit(), ::testing::ExitedWithCode(c.heaps), "");
    ::unsetenv("MALLOC_ARENA_MAX");
  }
}

}  // namespace
}  // namespace ov
