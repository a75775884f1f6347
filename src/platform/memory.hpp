#pragma once
// How the allocator keeps memory, and handing memory that was freed back to
// the system.

namespace ov::platform {

// Keeps the allocator to a few heaps for the whole process, however many
// threads allocate. By default the C library gives threads heaps of their
// own, up to eight for each core, and a heap keeps what was freed into it:
// a server's console lines are made on its output readers and freed
// elsewhere, so under a flood of ten consoles the window's memory grew by
// tens of MiB a minute for good. Call it first thing at start, before any
// thread begins; a limit the user set (MALLOC_ARENA_MAX) stays theirs.
void bound_allocator_heaps();

// Returns the free pages of the allocator's heaps to the system, so that a
// large drop shows in the process's size. Costs a walk of the heaps: call it
// after freeing megabytes, not after every small free.
void return_free_memory();

}  // namespace ov::platform
