#pragma once
// A test with its own data home, a real sshd registered as host "h1" and a
// server folder "srv one" on it holding a server.jar. The tmux session of
// the test's server is ended afterwards.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "servers/server_fixtures.hpp"
#include "ssh/host_store.hpp"
#include "ssh/state.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/sshd_fixture.hpp"
#include "state/app.hpp"
#include "support/program.hpp"

namespace ov::test {

class RemoteServerTest : public ServerFolderTest {
 protected:
  Sshd sshd;
  std::filesystem::path srv;
  std::string id;

  void SetUp() override {
    using namespace std::chrono_literals;
    ServerFolderTest::SetUp();
    ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
    // unique across test processes: the tmux server is shared
    id = "t" + std::to_string(::getpid());
    srv = sshd.dir() / "root" / "srv one";
    std::filesystem::create_directories(srv);
    write_file(srv / "server.jar", "jar");
    app.remote().timings = {300ms, 1500ms, 2500ms, 1500ms};
  }
  void TearDown() override {
    // this test's session alone: a bare name would end another test's whose name begins with it
    run_program({"tmux", "kill-session", "-t", "=" + session_name(id)});
    app.remote().stop_and_join();
    ServerFolderTest::TearDown();
  }
};

}  // namespace ov::test
