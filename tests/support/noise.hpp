#pragma once
// Bytes that nothing compresses, as a world's region files or a pack's jars.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ov::test {

// The same bytes for the same seed.
inline std::string noise(size_t size, uint32_t seed = 1) {
  std::string out(size, '\0');
  uint64_t x = uint64_t{seed} * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return out;
}

}  // namespace ov::test
