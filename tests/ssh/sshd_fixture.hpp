#pragma once
// A real OpenSSH sshd on a loopback port, started by the test with throwaway
// keys in a temporary folder: host keys A and B, client keys ed25519,
// ed25519 with a passphrase and PEM RSA, all authorised for the current
// user. One per test process; each test binary process gets its own port.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/tcp.hpp"
#include "records/hosts.hpp"
#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/shell_text.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::test {

inline constexpr const char* kKeyPassphrase = "pass-phrase-41";

class Sshd {
 public:
  enum class ClientKey { Ed25519, Ed25519Passphrase, RsaPem };

  Sshd() {
    keygen({"-t", "ed25519", "-N", "", "-f", (dir() / "host_a").string()});
    keygen({"-t", "ed25519", "-N", "", "-f", (dir() / "host_b").string()});
    keygen({"-t", "ed25519", "-N", "", "-f", key(ClientKey::Ed25519).string()});
    keygen({"-t", "ed25519", "-N", kKeyPassphrase, "-f", key(ClientKey::Ed25519Passphrase).string()});
    keygen({"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "", "-f", key(ClientKey::RsaPem).string()});
    std::string authorized;
    for (ClientKey k : {ClientKey::Ed25519, ClientKey::Ed25519Passphrase, ClientKey::RsaPem})
      authorized += read_file(key(k).string() + ".pub");
    write_file(dir() / "authorized_keys", authorized);
    start('A');
  }
  ~Sshd() { stop(); }
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  // (Re)starts the daemon with host key A or B on the same port. The daemon
  // is ours once its own log says it listens: a port that another test's
  // daemon took between the choice and the bind ends ours at once, and a
  // first start then tries another port.
  void start(char host_key) {
    stop();
    bool fresh = port_ == 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      if (fresh) port_ = closed_port();
      if (run_daemon(host_key)) return;
      stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "sshd did not start: " << read_file(log_path());
  }

  void stop() {
    if (!child_) return;
    child_->kill_tree();
    child_->wait();
    child_.reset();
  }

  // PATH of the sessions when set before start(): a host without some tools.
  std::string login_path;
  // The SFTP subsystem's command when set before start() (a program of the
  // test around sftp-server); the daemon's own internal-sftp otherwise.
  std::string sftp_command;
  // Lines that come first in the configuration when set before start(), so
  // that they win over the usual ones ("MaxSessions 1\n", a ForceCommand).
  std::string first_lines;
  // No SFTP subsystem when false.
  bool sftp = true;

  // Accounts of their own, set before start(): another name for the current
  // user with its own login shell, home (home_of) and, when given, PATH.
  // They exist only for the daemon, which then runs in a mount namespace of
  // its own whose /etc/passwd names them: nothing of them outlives it.
  struct Account {
    std::string name;
    std::string shell;
    std::string path;
    std::string env;  // more "NAME=value" words for its sessions, space-separated
    // A user of its own (the test runs as root) rather than the current one: its home is its
    // own, and the test's folders are open to it for reading.
    uid_t uid = 0;
  };
  std::vector<Account> accounts;
  std::filesystem::path home_of(const std::string& account) const { return dir() / "homes" / account; }
  // Set before start(): the daemon and its logins see a /tmp of their own
  // that nothing can write (an empty read-only tmpfs), this fixture's folder
  // still there and writable.
  bool read_only_tmp = false;
  // Set before start(): the daemon is the first process of a process
  // namespace of its own whose numbers go up to this and then round again
  // (its logins' numbers are the namespace's; its /proc shows them alone).
  unsigned pid_max = 0;

  uint16_t port() const { return port_; }
  // The listening daemon (in a process namespace, the unshare above it);
  // each login is a process tree below it.
  pid_t pid() const { return child_ ? child_->pid() : 0; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path log_path() const { return dir() / "sshd.log"; }
  // $HOME of the sessions.
  std::filesystem::path home() const { return dir() / "home"; }
  std::string log() const { return read_file(log_path()); }
  // How many logins the daemon took so far.
  size_t logins() const {
    std::string text = log();
    size_t count = 0;
    for (size_t at = text.find("Accepted publickey"); at != std::string::npos; at = text.find("Accepted publickey", at + 1))
      ++count;
    return count;
  }
  // How many sessions (each a login shell with its start-up files) it started
  // so far: one for every command and stream.
  size_t sessions_started() const {
    std::string text = log();
    size_t count = 0;
    for (size_t at = text.find("Starting session: "); at != std::string::npos;
         at = text.find("Starting session: ", at + 1))
      ++count;
    return count;
  }
  std::filesystem::path key(ClientKey k) const {
    switch (k) {
      case ClientKey::Ed25519: return dir() / "id_ed25519";
      case ClientKey::Ed25519Passphrase: return dir() / "id_ed25519_pass";
      case ClientKey::RsaPem: return dir() / "id_rsa_pem";
    }
    return {};
  }

  // Field 2 of `ssh-keygen -lf host_X.pub`.
  std::string fingerprint(char host_key) const {
    auto done = run_program({"ssh-keygen", "-lf", (dir() / (host_key == 'A' ? "host_a.pub" : "host_b.pub")).string()});
    std::istringstream words(done.out);
    std::string bits, fingerprint;
    words >> bits >> fingerprint;
    return fingerprint;
  }

  // A uid no account of this machine has, for an Account of its own.
  static uid_t free_uid() {
    for (uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 900); uid < 65000; ++uid)
      if (!::getpwuid(uid)) return uid;
    return 0;
  }

  static std::string user() {
    passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
  }

  // A host record for this daemon, logging in with a key file.
  SshHost host(const std::string& id, ClientKey k = ClientKey::Ed25519) const {
    SshHost h;
    h.id = id;
    h.name = "loopback sshd";
    h.address = "127.0.0.1";
    h.port = port_;
    h.username = user();
    h.auth = "key";
    h.keyPath = key(k).string();
    h.fingerprint = fingerprint('A');
    return h;
  }

 private:
  // One daemon on port_; true once it listens.
  bool run_daemon(char host_key) {
    if (::geteuid() == 0) std::filesystem::create_directories("/run/sshd");
    std::string config = first_lines;
    config += "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\n";
    config += "HostKey " + (dir() / (host_key == 'A' ? "host_a" : "host_b")).string() + "\n";
    config += "PidFile none\nAuthorizedKeysFile " + (dir() / "authorized_keys").string() + "\n";
    config += "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n";
    config += "PermitRootLogin yes\nLogLevel DEBUG1\n";
    if (sftp) config += "Subsystem sftp " + (sftp_command.empty() ? "internal-sftp" : sftp_command) + "\n";
    // the first SetEnv that applies wins: each account's, then everyone's
    std::string passwd;
    if (!accounts.empty()) passwd = read_file("/etc/passwd");
    for (const Account& account : accounts) {
      std::filesystem::create_directories(home_of(account.name));
      uid_t uid = account.uid ? account.uid : ::geteuid();
      gid_t gid = account.uid ? static_cast<gid_t>(account.uid) : ::getegid();
      if (account.uid) {
        EXPECT_EQ(::chown(home_of(account.name).c_str(), uid, gid), 0);
        for (const auto& open : {dir(), dir() / "homes"}) std::filesystem::permissions(open, std::filesystem::perms(0755));
      }
      passwd += account.name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + "::" +
                home_of(account.name).string() + ":" + account.shell + "\n";
      config += "Match User " + account.name + "\nSetEnv HOME=" + home_of(account.name).string() +
                (account.path.empty() ? "" : " PATH=" + account.path) + (account.env.empty() ? "" : " " + account.env) +
                "\n";
    }
    if (!accounts.empty()) config += "Match all\n";
    // what the tests make in the login's home stays in the test's folder
    std::filesystem::create_directories(home());
    config += "SetEnv HOME=" + home().string() + (login_path.empty() ? "" : " PATH=" + login_path) + "\n";
    write_file(dir() / "sshd_config", config);
    size_t logged = std::filesystem::exists(log_path()) ? read_file(log_path()).size() : 0;
    platform::SpawnRequest request;
    request.argv = {"/usr/sbin/sshd", "-D", "-f", (dir() / "sshd_config").string(), "-E", log_path().string()};
    // what the daemon's mount namespace holds, when it needs one of its own
    std::string setup;
    if (!passwd.empty()) {
      write_file(dir() / "passwd", passwd);
      setup += "mount --bind " + shell_quote((dir() / "passwd").string()) + " /etc/passwd && ";
    }
    if (read_only_tmp) {
      // What the host needs from under /tmp (the fixture's folder, and the
      // build's, where the stand-in Java finds its libjvm when the build
      // lies there) is held open while a fresh tmpfs covers /tmp, then bound
      // back beneath it from its descriptor (the descriptor's path, not the
      // one mount would make of it, which names the new /tmp's)
      std::string hold, bind, release;
      int fd = 7;
      for (const std::filesystem::path& keep : {dir(), std::filesystem::path(OV_BINARY_DIR)}) {
        if (!keep.lexically_normal().string().starts_with("/tmp/")) continue;
        std::string name = shell_quote(keep.string()), slot = std::to_string(fd++);
        hold += "exec " + slot + "<" + name + " && ";
        bind += "mkdir -p " + name + " && mount --no-canonicalize --bind /proc/self/fd/" + slot + " " + name + " && ";
        release += "exec " + slot + "<&- && ";
      }
      setup += hold + "mount -t tmpfs -o size=1m tmpfs /tmp && " + bind + "mount -o remount,ro /tmp && " + release;
    }
    if (pid_max > 0) setup += "echo " + std::to_string(pid_max) + " >/proc/sys/kernel/pid_max && ";
    if (!setup.empty()) {
      // unshare execs the shell, which execs sshd: the child is the daemon (or, in a process
      // namespace, unshare's child is, and ends with it)
      request.argv = {"unshare", "--mount", "--propagation", "private"};
      if (pid_max > 0) request.argv.insert(request.argv.end(), {"--pid", "--fork", "--kill-child", "--mount-proc"});
      request.argv.insert(request.argv.end(), {"sh", "-c", setup + "exec \"$@\"", "sh", "/usr/sbin/sshd", "-D", "-f",
                                               (dir() / "sshd_config").string(), "-E", log_path().string()});
    }
    request.pipe_stdin = request.pipe_stdout = request.pipe_stderr = false;
    auto child = platform::Child::spawn(request);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    if (!child) return false;
    child_ = std::move(*child);
    const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port_);
    for (int i = 0; i < 1500; ++i) {
      if (read_file(log_path()).find(listening, logged) != std::string::npos) return true;
      if (child_->try_wait()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static void keygen(std::vector<std::string> args) {
    args.insert(args.begin(), {"ssh-keygen", "-q"});
    args.push_back("-C");
    args.push_back("test");
    auto done = run_program(args);
    ASSERT_TRUE(done.status.success()) << done.err;
  }

  TempDir dir_;
  uint16_t port_ = 0;
  std::optional<platform::Child> child_;
};

// A FIFO on the host: an SFTP server that opens it waits for a writer.
class HostFifo {
 public:
  explicit HostFifo(std::filesystem::path path) : path_(std::move(path)) { EXPECT_EQ(::mkfifo(path_.c_str(), 0644), 0); }
  // Lets a reader still waiting on it go, so that no host process outlives the test.
  ~HostFifo() { release(); }
  void release() {
    int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// No file below `folder` holds `text`.
inline void expect_no_file_holds(const std::filesystem::path& folder, const std::string& text) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_file(entry.path()).find(text), std::string::npos) << entry.path();
    }
  }
}

inline unsigned file_mode(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 0777;
}

// Registers the host (with its secret) and connects; null after a failed expectation.
inline std::shared_ptr<SshConnection> connect_as(const SshHost& host, std::optional<std::string> secret = std::nullopt) {
  auto saved = save_ssh_host(host, secret);
  EXPECT_TRUE(saved) << saved.error();
  auto conn = ssh_connect(host.id);
  EXPECT_TRUE(conn) << conn.error();
  return conn ? *conn : nullptr;
}

// Every process below `root` (a daemon's logins and what they started),
// nearest first, from one read of /proc.
inline std::vector<pid_t> processes_below(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // (a process may end between the listing and the read: its file then reads nothing)
    std::string text(4096, '\0');
    int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t got = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
    if (fd >= 0) ::close(fd);
    text.resize(got > 0 ? size_t(got) : 0);
    size_t end = text.rfind(')');
    if (end == std::string::npos || end + 2 > text.size()) continue;
    std::istringstream rest(text.substr(end + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> below;
  std::vector<pid_t> level{root};
  while (!level.empty()) {
    std::vector<pid_t> next;
    for (const auto& [pid, parent] : parents)
      if (std::find(level.begin(), level.end(), parent) != level.end()) next.push_back(pid);
    below.insert(below.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return below;
}

}  // namespace ov::test
