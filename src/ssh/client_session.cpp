#include "ssh/client_session.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "platform/process.hpp"
#include "ssh/link.hpp"

namespace ov {
namespace {

using ConnectClock = std::chrono::steady_clock;

// Most preferred first; the library leaves out what it cannot offer.
constexpr const char* kKeyExchanges =
    "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
    "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
constexpr const char* kHostKeyTypes =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-rsa";
constexpr const char* kCiphers =
    "aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr const char* kMacs =
    "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256";
constexpr const char* kCompressions = "none,zlib,zlib@openssh.com";
// Bounds each later blocking step (a channel's opening, a command's request).
constexpr long kSessionStepLimitSecs = 30;

constexpr std::string_view kLoginFailed = "로그인에 실패했어요: ";
constexpr std::string_view kChooseKeyFile = "SSH 키 파일을 골라주세요.";
constexpr std::string_view kKeyLoginFailed = "키로 로그인하지 못했어요: ";
constexpr std::string_view kWrongPassword = "사용자 이름이나 비밀번호가 맞지 않아요.";
constexpr std::string_view kKeyRefused =
    "이 키로는 로그인할 수 없어요. SSH 서버의 `~/.ssh/authorized_keys`에 넣었는지 확인해주세요.";

// What the client says of a connection the host ended under it: reset, or closed.
bool ended_by_host(std::string_view error) {
  for (int code : {ECONNRESET, EPIPE, ECONNABORTED})
    if (error == "Socket error: " + std::error_code(code, std::generic_category()).message()) return true;
  return error == "Socket error: disconnected";
}

bool is_certificate(ssh_keytypes_e type) {
  switch (type) {
    case SSH_KEYTYPE_DSS_CERT01:
    case SSH_KEYTYPE_RSA_CERT01:
    case SSH_KEYTYPE_ECDSA_P256_CERT01:
    case SSH_KEYTYPE_ECDSA_P384_CERT01:
    case SSH_KEYTYPE_ECDSA_P521_CERT01:
    case SSH_KEYTYPE_ED25519_CERT01:
    case SSH_KEYTYPE_SK_ECDSA_CERT01:
    case SSH_KEYTYPE_SK_ED25519_CERT01:
      return true;
    default:
      return false;
  }
}

// The private key, or why it cannot be read.
Result<ssh_key> load_private_key(const std::string& path, const std::optional<std::string>& passphrase) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(msg::kCannotReadSshKey, msg::failure_reason(errno));
  char head[64] = {};
  ssize_t n = ::read(fd, head, sizeof head - 1);
  ::close(fd);
  if (n > 0 && std::string_view(head, static_cast<size_t>(n)).starts_with("PuTTY-User-Key-File-"))
    return fail(msg::kCannotReadSshKey,
                "PuTTY key files are not read; convert it to the OpenSSH format (puttygen key.ppk -O private-openssh)");
  ssh_key key = nullptr;
  int rc = ssh_pki_import_privkey_file(path.c_str(), passphrase ? passphrase->c_str() : nullptr, nullptr, nullptr,
                                       &key);
  if (rc == SSH_OK) return key;
  if (rc == SSH_EOF) return fail(msg::kCannotReadSshKey, "the file cannot be read");
  return fail(msg::kCannotReadSshKey,
              passphrase ? "the key cannot be decoded: a wrong passphrase, or a format this reader does not know"
                         : "the key cannot be decoded: it may need a passphrase, or be in a format this reader "
                           "does not know");
}

// The client settings of every connect, the probe's included. (`::`: libssh's
// type, not the SFTP session of ssh/sftp.hpp that a unity batch may hold.)
void ssh_client_config(::ssh_session session) {
  int yes = 1;
  uint64_t rekey_bytes = 1ull << 30;
  uint32_t rekey_secs = 3600;
  ssh_options_set(session, SSH_OPTIONS_NODELAY, &yes);
  ssh_options_set(session, SSH_OPTIONS_KEY_EXCHANGE, kKeyExchanges);
  ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, kHostKeyTypes);
  ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, kCiphers);
  ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, kCiphers);
  ssh_options_set(session, SSH_OPTIONS_HMAC_C_S, kMacs);
  ssh_options_set(session, SSH_OPTIONS_HMAC_S_C, kMacs);
  ssh_options_set(session, SSH_OPTIONS_COMPRESSION_C_S, kCompressions);
  ssh_options_set(session, SSH_OPTIONS_COMPRESSION_S_C, kCompressions);
  ssh_options_set(session, SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
  ssh_options_set(session, SSH_OPTIONS_REKEY_TIME, &rekey_secs);
}

}  // namespace

void start_ssh_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    ssh_init();
    // OpenSSL's clean-up at exit is registered now, before anything that
    // must still use it at exit (no flags would take the fast path and
    // register nothing)
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    std::atexit(wait_for_ssh_links_at_exit);
    [[maybe_unused]] int started = sodium_init();
  });
}

SeenHostKey host_key_fingerprint(ssh_key key) {
  SeenHostKey seen;
  const char* name = ssh_key_type_to_char(ssh_key_type(key));
  seen.algorithm = name ? name : "unknown";
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), hash, length, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    seen.fingerprint = "SHA256:" + text;
    ssh_clean_pubkey_hash(&hash);
  }
  return seen;
}

bool check_host_key(const SshClientHandler& handler, ssh_key key) {
  if (!key || is_certificate(ssh_key_type(key))) return false;
  SeenHostKey seen = host_key_fingerprint(key);
  bool accepted = !seen.fingerprint.empty() && (!handler.expected || *handler.expected == seen.fingerprint);
  std::lock_guard held(handler.seen->lock);
  handler.seen->key = std::move(seen);
  return accepted;
}

Result<ClientSession> ClientSession::create(std::string_view address, uint16_t port) {
  start_ssh_library();
  ::ssh_session session = ssh_new();
  if (!session) return fail("the SSH library cannot make a session");
  ClientSession made(session);
  std::string host(address);
  unsigned int port_number = port;
  // the user's own ~/.ssh/config must not change where or how we connect
  int no = 0;
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
  if (ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_PORT, &port_number) != SSH_OK)
    return fail(ssh_get_error(session));
  ssh_client_config(session);
  return made;
}

ClientSession::~ClientSession() {
  if (!session_) return;
  ssh_disconnect(session_);
  ssh_free(session_);
}

ClientSession::Connected ClientSession::connect(const SshClientHandler& handler, std::chrono::milliseconds limit) {
  auto deadline = ConnectClock::now() + limit;
  ssh_set_blocking(session_, 0);
  for (;;) {
    int rc = ssh_connect(session_);
    // libssh makes its socket without close-on-exec
    platform::keep_from_children(ssh_get_fd(session_));
    if (rc == SSH_OK) break;
    if (rc == SSH_ERROR) {
      std::string error = ssh_get_error(session_);
      bool key_seen = false;
      {
        std::lock_guard held(handler.seen->lock);
        key_seen = handler.seen->key.has_value();
      }
      return {Connect::Failed, error, !key_seen && ended_by_host(error)};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ConnectClock::now());
    if (left.count() <= 0) return {Connect::TimedOut, {}};
    // short waits: the handshake moves on both readable and writable sockets
    pollfd fd{ssh_get_fd(session_), POLLIN, 0};
    ::poll(&fd, fd.fd >= 0 ? 1 : 0, static_cast<int>(std::min<long>(left.count(), 10)));
  }
  ssh_set_blocking(session_, 1);
  long step_limit = kSessionStepLimitSecs;
  ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &step_limit);

  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session_, &key) != SSH_OK || !key)
    return {Connect::Failed, "the host showed no host key"};
  bool certificate = is_certificate(ssh_key_type(key));
  bool accepted = check_host_key(handler, key);
  ssh_key_free(key);
  if (accepted) return {Connect::Done, {}};
  if (certificate) return {Connect::Failed, "the host showed a host certificate; only plain host keys are accepted"};
  std::string seen;
  {
    std::lock_guard held(handler.seen->lock);
    if (handler.seen->key) seen = handler.seen->key->fingerprint;
  }
  return {Connect::Failed, "the host key " + seen + " is not the one registered"};
}

Result<> ClientSession::log_in(const SshHost& host, const std::optional<std::string>& secret) {
  dropped_ = false;
  // An answer that is no refusal: the host ended the session before it answered (the client then
  // reports an error, or no answer at all), or it did not answer in time. Only a host still there
  // that says no has refused the password or the key.
  auto unanswered = [&](int rc, std::string_view failed) -> std::optional<Result<>> {
    if (!ssh_is_connected(session_)) {
      dropped_ = true;
      return fail(failed, ssh_get_error(session_));
    }
    if (rc == SSH_AUTH_ERROR) return fail(failed, ssh_get_error(session_));
    if (rc == SSH_AUTH_AGAIN) return fail(failed, "the host gave no answer in time");
    return std::nullopt;
  };
  if (logs_in_by_password(host)) {
    if (!secret) return fail(std::string(msg::kNoSshPassword));
    int rc = ssh_userauth_password(session_, host.username.c_str(), secret->c_str());
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (auto failed = unanswered(rc, kLoginFailed)) return *failed;
    return fail(std::string(kWrongPassword));
  }
  std::string key_path = trim(host.keyPath);
  if (key_path.empty()) return fail(std::string(kChooseKeyFile));
  std::optional<std::string> passphrase;
  if (secret && !secret->empty()) passphrase = secret;
  auto key = load_private_key(key_path, passphrase);
  if (!key) return fail(key.error());
  int rc = ssh_userauth_publickey(session_, host.username.c_str(), *key);
  ssh_key_free(*key);
  if (rc == SSH_AUTH_SUCCESS) return {};
  if (auto failed = unanswered(rc, kKeyLoginFailed)) return *failed;
  return fail(std::string(kKeyRefused));
}

void ClientSession::disconnect() {
  if (session_) ssh_disconnect(session_);
}

}  // namespace ov
