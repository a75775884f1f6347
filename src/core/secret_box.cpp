/*
 * Encrypts values with libsodium's secretbox and turns them into marked Base64 text that fits in a
 * store file. for_user starts the library and gets the key, which is then kept for the life of the
 * process. seal and open mirror each other and must agree on the layout: nonce first, then the
 * authenticated ciphertext.
 */
#include "core/secret_box.hpp"

#include <sodium.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "base/text.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// seal puts this in front and open cuts it off; with another marker, values already stored would
// no longer count as sealed.
constexpr std::string_view kSealedMarker = "v1:";

}  // namespace

Result<SecretBox> SecretBox::for_user() {
  if (sodium_init() < 0) return fail("the crypto library cannot start");
  auto file = store_path("secrets.key");
  if (!file) return fail(file.error());
  // One look-up per key file and process: the keyring may ask the user.
  static std::mutex lock;
  static std::map<fs::path, platform::SecretKey> known;
  // Held through the key request too, so threads asking at once cause one request. A failure is
  // not stored, and the next call asks again.
  std::lock_guard held(lock);
  if (auto it = known.find(*file); it != known.end()) return SecretBox(it->second);
  auto key = platform::user_secret_key(*file);
  if (!key) return fail(key.error());
  known.emplace(*file, *key);
  return SecretBox(*key);
}

bool SecretBox::is_sealed(std::string_view value) { return value.starts_with(kSealedMarker); }

Result<std::string> SecretBox::seal(std::string_view plain) const {
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  // A fresh nonce for each call, so sealing one value twice gives different texts; open needs it
  // back, hence its place in front.
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), box.data(),
                            key_.data()) != 0)
    return fail("the secret cannot be sealed");
  // The macro's length counts the closing NUL, which the resize cuts off. An empty value makes 24
  // + 16 = 40 bytes, so 56 Base64 characters follow the marker.
  std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return std::string(kSealedMarker) + text;
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
  if (!is_sealed(sealed)) return std::nullopt;
  std::string_view text = sealed.substr(kSealedMarker.size());
  // Base64 never decodes to more bytes than it has characters, so this is room enough.
  std::vector<unsigned char> box(text.size());
  size_t length = 0;
  // Without an end pointer, decoding fails unless the whole text is Base64. The length test keeps
  // the subtractions below from wrapping.
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, box.data(), key_.data()) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace ov
