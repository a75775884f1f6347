#pragma once
// A look at a server before it starts: what is likely to keep it from
// starting. Never blocks a start and never starts anything.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "records/console.hpp"

namespace ov {

class App;

struct LocalStartFacts {
  std::string folder;
  std::optional<std::string> jar;  // the jar to check, a full path
  uint16_t port = 0;
  uint32_t memory_mib = 0;   // given to the server; 0 skips the memory check
  uint64_t machine_mib = 0;  // 0 skips the memory check
  std::optional<uint32_t> java_found;
  uint32_t java_needed = 0;
  bool pumpkin_missing = false;
};

// The findings in order: Pumpkin executable, server jar, EULA, port, Java,
// memory.
std::vector<Finding> check_local_start(const LocalStartFacts& facts);

// Whether a TCP listener can be bound on 0.0.0.0 at the port now.
bool port_is_free(uint16_t port);

// The machine's physical memory in MiB; 0 when unknown.
uint64_t machine_memory_mib();

// Command.
Result<std::vector<Finding>> precheck_instance(App& app, std::string id);

}  // namespace ov
