#pragma once
// Opening an SSH session to a host before it is shared: the client settings,
// the connect under a time limit with the host-key rule, and the login.
// Nothing here is sent before the host key was checked, and no credential
// goes out to a host whose key is refused.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "records/hosts.hpp"

struct ssh_session_struct;
struct ssh_key_struct;

namespace ov {

inline constexpr std::chrono::seconds kSshConnectLimit{12};

// Starts the SSH and crypto libraries once; what is registered to run at exit
// after this call runs before their own clean-up.
void start_ssh_library();

// The algorithm and fingerprint of the key a host showed.
struct SeenHostKey {
  std::string algorithm;    // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
  std::string fingerprint;  // "SHA256:" + unpadded Base64 of the key blob's SHA-256

  bool operator==(const SeenHostKey&) const = default;
};

// The key's SSH name and fingerprint, as `ssh-keygen -lf` prints it.
SeenHostKey host_key_fingerprint(ssh_key_struct* key);

// The host-key rule of one connect: `expected` absent accepts any plain key
// (the probe); else only the key whose fingerprint is that text byte for
// byte. A host certificate is always refused. The key seen is kept in `seen`
// either way, for the caller to read after the handshake.
struct SshClientHandler {
  struct Slot {
    std::mutex lock;
    std::optional<SeenHostKey> key;
  };
  std::optional<std::string> expected;
  std::shared_ptr<Slot> seen = std::make_shared<Slot>();
};

// Whether the connect may go on with this key.
bool check_host_key(const SshClientHandler& handler, ssh_key_struct* key);

// An SSH session being opened; freed (and so closed) unless taken.
class ClientSession {
 public:
  // A session with the client settings: TCP no-delay, our algorithm lists,
  // re-key after 1 GiB or an hour, no user configuration read.
  static Result<ClientSession> create(std::string_view address, uint16_t port);
  ClientSession(ClientSession&& other) noexcept
      : session_(std::exchange(other.session_, nullptr)), dropped_(other.dropped_) {}
  ClientSession& operator=(ClientSession&&) = delete;
  ~ClientSession();

  enum class Connect { Done, TimedOut, Failed };
  struct Connected {
    Connect outcome = Connect::Failed;
    std::string error;  // the client's description when Failed
    // Failed because the host ended the connection before it showed its key:
    // a host that turns new connections away for now (sshd's MaxStartups, one
    // busy or restarting), not one that cannot be reached.
    bool dropped = false;
  };
  // TCP, handshake, key exchange and the host-key rule, all within `limit`.
  Connected connect(const SshClientHandler& handler, std::chrono::milliseconds limit);

  // Logs in as the host says (password, or the key file with the secret as
  // its passphrase). The error is the complete sentence.
  Result<> log_in(const SshHost& host, const std::optional<std::string>& secret);
  // The last log_in failed because the host ended the session before it
  // answered (a host that turns new connections away), not by its answer.
  bool dropped() const { return dropped_; }

  // Ends the session politely (disconnect by application).
  void disconnect();

  // Hands the session over (to SshLink).
  ssh_session_struct* take() { return std::exchange(session_, nullptr); }

 private:
  explicit ClientSession(ssh_session_struct* session) : session_(session) {}
  ssh_session_struct* session_;
  bool dropped_ = false;
};

}  // namespace ov
