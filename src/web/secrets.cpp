#include "web/secrets.hpp"

#include <sodium.h>

#include <atomic>

#include "base/internal_fault.hpp"

namespace ov::web {
namespace {

std::atomic<uint64_t> g_password_checks{0};

constexpr unsigned long long kPasses = 2;
constexpr size_t kMemoryBytes = 19456u * 1024u;

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) fault("운영체제 난수를 받을 수 없어요");
}

std::string hex(const unsigned char* bytes, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

}  // namespace

std::string token_digest(std::string_view token) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return hex(digest, sizeof digest);
}

Result<std::string> hash_password(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kPasses, kMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return fail("비밀번호를 저장할 수 없어요: ", "out of memory");
  return std::string(out);
}

bool password_matches(std::string_view phc, std::string_view password) {
  ensure_sodium();
  g_password_checks.fetch_add(1);
  // libsodium reads the string up to its NUL; an embedded NUL or an
  // over-long string cannot be a PHC string of ours.
  if (phc.size() >= crypto_pwhash_STRBYTES || phc.find('\0') != std::string_view::npos) return false;
  std::string text(phc);
  return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

uint64_t password_checks() { return g_password_checks.load(); }

std::string_view decoy_hash() {
  return "$argon2id$v=19$m=19456,t=2,p=1$sEXFWGP1qqZB3vso+Xafqw$"
         "P0ddjtm+0uWRjmtVG6G/PAmQr+YqOzNYj9fm2hQd3l4";
}

}  // namespace ov::web
