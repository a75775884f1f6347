#pragma once
// Names and tokens nobody can guess, from the system's randomness.
#include <cstddef>
#include <string>

namespace ov {

// `bytes` random bytes as lower-case hex digits, twice as many: 64 digits,
// 256 bits, by default.
std::string random_token(size_t bytes = 32);

}  // namespace ov
