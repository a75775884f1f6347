#pragma once
// The playit agent as a local program: its folder, the key file it reads,
// its download, its process and the state the playit commands share.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "records/playit.hpp"
#include "tunnels/release_file.hpp"

namespace ov {
class App;
}

namespace ov::playit {

inline constexpr std::string_view kAgentVersion = "1.0.10";
inline constexpr tunnel::ReleaseFile kAgentRelease{"playit-cloud/playit-agent", "v1.0.10", "playit-linux-amd64"};

// The agent's last error line. Its reader thread may outlive the state.
struct ErrorLine {
  std::mutex lock;
  std::string text;
};

// Shared by the commands, the account-link threads and the agent's reader.
// One lock, held for field copies and updates only (and, by the account
// link, around the last check before the key is saved).
class AgentState {
 public:
  AgentState() = default;
  ~AgentState();  // ends the account links, then the agent
  // Tells every account link to stop and waits for them.
  void end_links();
  AgentState(const AgentState&) = delete;
  AgentState& operator=(const AgentState&) = delete;

  std::mutex lock;
  std::optional<platform::Child> agent;
  std::shared_ptr<ErrorLine> last_error = std::make_shared<ErrorLine>();
  std::vector<Tunnel> tunnels;
  std::string agent_id;
  std::optional<Claim> claim;
  std::optional<std::chrono::steady_clock::time_point> fetched_at;
  uint64_t claim_generation = 0;
  std::vector<std::jthread> claim_threads;

  // Agent starts and stops one at a time, so no agent is left without an owner.
  std::mutex starting;
  // One expose or unexpose per port at a time: one tunnel per server.
  std::mutex port_locks_lock;
  std::map<uint16_t, std::shared_ptr<std::mutex>> port_locks;
};

// The playit folder in the app data folder, made when missing.
Result<std::filesystem::path> playit_folder();

// The stored key; none when there is no file or it holds no plain key. A
// file that is there but cannot be read is an error.
Result<std::optional<std::string>> read_playit_secret();
// The stored key, "playit 계정을 먼저 연결해주세요." when there is none.
Result<std::string> linked_playit_key();
// What a key from the service may be made of: [0-9A-Za-z_-].
bool plausible_playit_key(std::string_view key);
// Writes playit.toml (0600) through a temporary file.
Result<> save_playit_secret(const std::string& key);

// playitd-1.0.10, fetched when missing or changed.
Result<std::filesystem::path> ensure_playit_agent();

// Starts a fresh agent (ending one that runs).
Result<> start_playit_agent(App& app);
void stop_playit_agent(App& app);
bool playit_agent_running(App& app);

// Whether an error-stream line of the agent looks like an error.
bool agent_error_line(std::string_view line);

}  // namespace ov::playit
