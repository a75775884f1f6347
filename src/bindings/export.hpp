#pragma once
// The front end's generated bindings: one TypeScript module with a method per
// command and a type per record, written from the command table.
#include <string>

#include "core/result.hpp"

namespace ov {

std::string bindings_text();

// Writes the module at `path` (on a worker thread with a large stack).
Result<> export_bindings(const std::string& path);

}  // namespace ov
