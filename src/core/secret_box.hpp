#pragma once
// Secrets kept in store files (ssh-secrets.json, panel-secrets.json) are
// never written in the clear: each value is "v1:" + Base64(nonce ‖ sealed
// bytes), sealed with the current user's key (platform/secret_key.hpp).
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/secret_key.hpp"

namespace ov {

class SecretBox {
 public:
  // The box of this user: the key from the keyring, else from the key file
  // "secrets.key" in the app data folder. The error is the reason in words.
  static Result<SecretBox> for_user();

  explicit SecretBox(const platform::SecretKey& key) : key_(key) {}

  // The sealed form of a value; fails only when the crypto library cannot.
  Result<std::string> seal(std::string_view plain) const;
  // The value, or nothing when it was sealed with another key or damaged.
  std::optional<std::string> open(std::string_view sealed) const;

  // Carries the "v1:" marker: stores written before sealing hold plain values.
  static bool is_sealed(std::string_view value);

 private:
  platform::SecretKey key_;
};

}  // namespace ov
