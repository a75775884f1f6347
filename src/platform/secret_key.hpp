#pragma once
// The key that seals this user's stored secrets (SSH passwords and key
// passphrases, panel keys): the platform's per-user protection. On Linux it
// lives in the user's keyring through the Secret Service when one answers on
// the session bus, else in a key file only the user can read.
#include <array>
#include <filesystem>

#include "core/result.hpp"

namespace ov::platform {

using SecretKey = std::array<unsigned char, 32>;

// The stored key, or a new random one stored first. `key_file` is where the
// key lives without a keyring (made with O_EXCL and mode 0600); a key file
// that exists is kept in use, so that what it sealed stays readable. The
// error is the reason in words.
Result<SecretKey> user_secret_key(const std::filesystem::path& key_file);

}  // namespace ov::platform
