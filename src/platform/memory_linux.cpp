#include "platform/memory.hpp"

#include <malloc.h>

namespace ov::platform {

void return_free_memory() { ::malloc_trim(0); }

}  // namespace ov::platform
