#pragma once
// How many descriptors the process may hold at once.
#include <cstdint>

namespace ov::platform {

// Raises the process's own limit of open descriptors as far as the system
// lets it: a desktop session starts programs with a small one that a busy
// web panel alone would fill. Call once at start, before threads begin.
void raise_descriptor_limit();

// The limit in force now; 0 when the system cannot tell.
uint64_t descriptor_limit();

}  // namespace ov::platform
