#include "platform/memory.hpp"

#include <malloc.h>

#include <cstdlib>

namespace ov::platform {

namespace {

// the heaps the whole process shares
constexpr int kHeaps = 2;

}  // namespace

void bound_allocator_heaps() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  ::mallopt(M_ARENA_MAX, kHeaps);
}

void return_free_memory() { ::malloc_trim(0); }

}  // namespace ov::platform
