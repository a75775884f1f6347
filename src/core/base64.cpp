/*
 * Converts bytes to padded Base64 text and back with libsodium, each direction sizing its output
 * up front and trimming it to what was written.
 */
#include "core/base64.hpp"

#include <sodium.h>

namespace ov {
namespace {

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready() || text.size() % 4 != 0) return std::nullopt;
  // Four characters carry at most three bytes, and padding lowers that: "QQ==" reserves 3 bytes,
  // `size` comes back as 1, and the resize drops the rest.
  std::string out(text.size() / 4 * 3, '\0');
  size_t size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace ov
