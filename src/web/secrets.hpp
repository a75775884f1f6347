#pragma once
// Token digests and password hashes of the web panel. Nothing here keeps a
// secret: tokens (core/random_token.hpp) are stored only as digests,
// passwords only as hashes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov::web {

// SHA-256 of the token's bytes as 64 lower-case hex digits: the key a
// session is kept under.
std::string token_digest(std::string_view token);

// Argon2id, v=19, 19456 KiB, 2 passes, 1 lane, a new 16-byte salt: the
// 97-character PHC string "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>".
Result<std::string> hash_password(std::string_view password);

// Whether the password matches a PHC string; a string that does not parse
// matches nothing.
bool password_matches(std::string_view phc, std::string_view password);

// How many times this process has run password_matches. Only tests read it:
// each run is an Argon2 check, the cost that lock-outs bound.
uint64_t password_checks();

// A valid PHC string of the same parameters that no password is known for:
// unknown names are checked against it, so they cost as much as known ones.
std::string_view decoy_hash();

}  // namespace ov::web
