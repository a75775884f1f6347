#pragma once
// OpenSSH's sshd on a loopback port with throwaway keys, and the ssh client
// that runs one command there, for tests of what runs on SSH hosts.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::test {

class LoopbackSshd {
 public:
  // Starts sshd; ok() tells whether it answers.
  explicit LoopbackSshd(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    std::error_code ec;
    std::filesystem::create_directories("/run/sshd", ec);  // its privilege separation folder, as root
    for (const char* key : {"host_key", "client_key"})
      run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / key).string()});
    std::filesystem::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys");
    port_ = closed_port();
    write_file(dir_ / "sshd_config",
               "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) + "\nHostKey " + (dir_ / "host_key").string() +
                   "\nAuthorizedKeysFile " + (dir_ / "authorized_keys").string() +
                   "\nPidFile " + (dir_ / "sshd.pid").string() +
                   "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                   "StrictModes no\nPermitRootLogin prohibit-password\n"
                   // the account's own shell start-up files stay out of every command
                   "SetEnv HOME=" + (dir_ / "home").string() + "\n");
    std::filesystem::create_directories(dir_ / "home");
    auto child = platform::Child::spawn({{"/usr/sbin/sshd", "-D", "-e", "-f", (dir_ / "sshd_config").string()},
                                         {}, {}, false, false, false});
    if (!child) return;
    sshd_ = std::move(*child);
    for (int i = 0; i < 100 && !ok_; ++i) {
      ok_ = run("true").status.success();
      if (!ok_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~LoopbackSshd() {
    if (sshd_.pid() > 0) {
      sshd_.kill_tree();
      sshd_.wait();
    }
  }
  bool ok() const { return ok_; }

  // One command through the client, as a login shell of this user runs it.
  Finished run(const std::string& command) const {
    const passwd* me = ::getpwuid(::getuid());
    std::string user = me ? me->pw_name : "root";
    return run_program({"ssh", "-q", "-i", (dir_ / "client_key").string(), "-p", std::to_string(port_), "-o",
                        "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                        user + "@127.0.0.1", command},
                       std::chrono::seconds(30));
  }

 private:
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  platform::Child sshd_;
  bool ok_ = false;
};

}  // namespace ov::test
