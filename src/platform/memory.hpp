#pragma once
// Handing memory that was freed back to the system.

namespace ov::platform {

// Returns the free pages of the allocator's heaps to the system, so that a
// large drop shows in the process's size. Costs a walk of the heaps: call it
// after freeing megabytes, not after every small free.
void return_free_memory();

}  // namespace ov::platform
