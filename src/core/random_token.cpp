/*
 * Draws bytes from libsodium and returns them as hex text.
 */
#include "core/random_token.hpp"

#include <sodium.h>

#include "base/internal_fault.hpp"

namespace ov {

std::string random_token(size_t bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) fault("운영체제 난수를 받을 수 없어요");
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a closing NUL, so 32 bytes need room for 65 characters; pop_back
  // removes it.
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  out.pop_back();
  return out;
}

}  // namespace ov
