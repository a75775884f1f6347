#include "platform/secret_key.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov::platform {
namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.ostrivelkane.desktop.SecretKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}
constexpr const char* kKeyPurpose = "stored-secrets";

std::string key_to_text(const SecretKey& key) {
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  return text;
}

std::optional<SecretKey> key_from_text(const char* text) {
  SecretKey key{};
  size_t length = 0;
  if (!text || sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr, &length, nullptr,
                                 sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != key.size())
    return std::nullopt;
  return key;
}

// Only a session bus can carry a Secret Service; without one, libsecret
// would try to start a bus of its own.
bool session_bus_present() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

// The keyring's key, a new one stored there, or nothing when no Secret
// Service answers (or it refuses to keep one).
std::optional<SecretKey> keyring_key(bool may_create) {
  if (!session_bus_present()) return std::nullopt;
  GError* error = nullptr;
  gchar* stored = secret_password_lookup_sync(key_schema(), nullptr, &error, "purpose", kKeyPurpose, nullptr);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (stored) {
    auto key = key_from_text(stored);
    secret_password_free(stored);
    if (key) return key;
  }
  if (!may_create) return std::nullopt;
  SecretKey key{};
  randombytes_buf(key.data(), key.size());
  std::string text = key_to_text(key);
  gboolean saved = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Ostrivelkane stored secrets",
                                              text.c_str(), nullptr, &error, "purpose", kKeyPurpose, nullptr);
  sodium_memzero(text.data(), text.size());
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (!saved) return std::nullopt;
  return key;
}

Result<SecretKey> read_key_file(const fs::path& file) {
  // a FIFO in its place would hold the open for good: nothing but a file is read
  auto fd = open_file_at(AT_FDCWD, file.c_str(), false);
  if (!fd) return std::unexpected(std::string(std::strerror(fd.error())));
  SecretKey key{};
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd->get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != key.size()) return std::unexpected(file.filename().string() + " is not a key file");
  return key;
}

Result<SecretKey> make_key_file(const fs::path& file) {
  SecretKey key{};
  randombytes_buf(key.data(), key.size());
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // another thread or process made it first: use theirs
    if (errno == EEXIST) return read_key_file(file);
    return std::unexpected(std::string(std::strerror(errno)));
  }
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  int code = errno;
  ::close(fd);
  if (!written) {
    ::unlink(file.c_str());
    return std::unexpected(std::string(std::strerror(code ? code : EIO)));
  }
  return key;
}

}  // namespace

Result<SecretKey> user_secret_key(const fs::path& key_file) {
  if (sodium_init() < 0) return std::unexpected(std::string("the crypto library cannot start"));
  struct stat st {};
  bool file_exists = ::lstat(key_file.c_str(), &st) == 0;
  int looked = file_exists ? 0 : errno;
  // a key that already sealed something stays the key
  if (auto key = keyring_key(false)) return *key;
  if (file_exists) return read_key_file(key_file);
  // a key file that cannot even be looked at may still be the key: never
  // replaced by a new one then
  if (looked != ENOENT) return std::unexpected(std::string(std::strerror(looked)));
  if (auto key = keyring_key(true)) return *key;
  return make_key_file(key_file);
}

}  // namespace ov::platform
