#pragma once
// The Claude and MCP tests' world: an application whose MCP endpoint listens
// on a free loopback port, a fake `claude` first on PATH, a Documents folder
// named in user-dirs.dirs, and what the fake wrote down about its starts.
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "agents/agent_state.hpp"
#include "commands/registry.hpp"
#include "mcp/mcp_endpoint.hpp"
#include "power/local_servers.hpp"

namespace ov::test {

using Json = nlohmann::json;

inline fs::path fake_claude_script() { return fs::path(OV_SOURCE_DIR) / "tests" / "tools" / "fake_claude.py"; }

class AgentTest : public LocalServerTest {
 protected:
  void SetUp() override {
    LocalServerTest::SetUp();
    mcp::McpOptions options;
    options.port = 0;
    app.mcp().configure(options);
    fs::create_directories(bin());
    fs::create_symlink(fake_claude_script(), bin() / "claude");
    save_env("PATH");
    save_env("XDG_CONFIG_HOME");
    save_env("FAKE_CLAUDE_LOG");
    save_env("CLAUDECODE");
    setenv("PATH", (bin().string() + ":" + saved_["PATH"].value_or("/usr/bin:/bin")).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
    write_file(home() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n");
    setenv("FAKE_CLAUDE_LOG", log_file().c_str(), 1);
    setenv("CLAUDECODE", "1", 1);  // as when the app itself was started by an agent
  }
  void TearDown() override {
    agents::end_claude_terminals(app);
    agents::end_claude_chats(app);
    // a reader may still be handing its last events to the log, which goes first
    app.agents().terminals().readers.wait_all();
    app.agents().chats().readers.wait_all();
    for (const Json& start : starts())
      if (start.contains("sleep")) ::kill(start["sleep"].get<pid_t>(), SIGKILL);
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    LocalServerTest::TearDown();
  }

  fs::path bin() const { return home() / "bin"; }
  fs::path log_file() const { return home() / "fake-claude.jsonl"; }
  fs::path documents() const { return home() / "문서"; }

  // Every line the fake wrote: its starts, and what it read in a chat.
  std::vector<Json> fake_log() const {
    std::vector<Json> out;
    std::ifstream in(log_file());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line, nullptr, false));
    return out;
  }
  std::vector<Json> starts() const {
    std::vector<Json> out;
    for (Json& j : fake_log())
      if (j.is_object() && j.contains("argv")) out.push_back(std::move(j));
    return out;
  }
  std::vector<std::string> stdin_lines() const {
    std::vector<std::string> out;
    for (const Json& j : fake_log())
      if (j.is_object() && j.contains("stdin")) out.push_back(j["stdin"]);
    return out;
  }
  bool started(size_t count, std::chrono::milliseconds limit = 10s) {
    return eventually([&] { return starts().size() >= count; }, limit);
  }

  // The result of a window command, as JSON.
  Json invoke(const std::string& name, const Json& args) {
    auto reply = window_invoke(app, name, args);
    EXPECT_TRUE(reply) << name << ": " << (reply ? "" : reply.error());
    return reply ? Json::parse(*reply) : Json();
  }
  std::string invoke_error(const std::string& name, const Json& args) {
    auto reply = window_invoke(app, name, args);
    EXPECT_FALSE(reply) << name << " succeeded: " << (reply ? *reply : "");
    return reply ? "" : reply.error();
  }

 private:
  void save_env(const std::string& name) {
    const char* v = getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace ov::test
