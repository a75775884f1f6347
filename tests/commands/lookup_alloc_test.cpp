// Looking a name up allocates nothing: counted with a replaced allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "commands/registry.hpp"

namespace {
thread_local bool g_counting = false;
thread_local size_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ov {
namespace {

TEST(CommandLookup, AllocatesNothing) {
  const Registry& table = command_registry();
  const std::string names[] = {"get_app_settings", "list_instances ", "Get_app_settings", "x",
                               std::string(200, 'a'), ""};
  g_counting = true;
  size_t found = 0;
  for (int round = 0; round < 100; ++round)
    for (const auto& name : names) found += table.find(name) != nullptr;
  g_counting = false;
  EXPECT_EQ(g_allocations, 0u);
  EXPECT_EQ(found, 100u);
}

}  // namespace
}  // namespace ov
