#include "tunnels/playit_agent.hpp"

#include <sstream>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/fault.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "state/app.hpp"
#include "tunnels/helper_process.hpp"

namespace ov::playit {
namespace fs = std::filesystem;
namespace {

bool hex_only(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<std::string> secret_in(const std::string& text) {
  std::string whole = trim(text);
  if (hex_only(whole)) return whole;
  std::istringstream lines(text);
  for (std::string raw; std::getline(lines, raw);) {
    std::string line = trim(raw);
    if (!line.starts_with("secret_key")) continue;
    // Only the first such line counts, well formed or not.
    std::string rest = trim(std::string_view(line).substr(10));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    std::string value = trim(std::string_view(rest).substr(1));
    size_t first = value.find_first_not_of('"');
    if (first == std::string::npos) return std::nullopt;
    return value.substr(first, value.find_last_not_of('"') - first + 1);
  }
  return std::nullopt;
}

fs::path agent_program(const fs::path& folder) { return folder / ("playitd-" + std::string(kAgentVersion)); }

void stop_agent_unlocked(AgentState& state) {
  std::optional<platform::Child> taken;
  {
    std::lock_guard guard(state.lock);
    taken.swap(state.agent);
  }
  if (taken) tunnel::end_helper(*taken);
}

}  // namespace

void AgentState::end_links() {
  std::vector<std::jthread> links;
  {
    std::lock_guard guard(lock);
    ++claim_generation;
    links.swap(claim_threads);
  }
  for (auto& thread : links) thread.request_stop();
  links.clear();
}

AgentState::~AgentState() {
  end_links();
  if (agent) tunnel::end_helper(*agent);
}

namespace {

// The folder, there or not: reading the key makes nothing.
Result<fs::path> playit_path() {
  auto data = make_app_data_dir();
  if (!data) return fail("앱 데이터 폴더를 찾을 수 없어요: ", data.error());
  return *data / "playit";
}

}  // namespace

Result<fs::path> playit_folder() {
  auto folder = playit_path();
  if (!folder) return folder;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return folder;
}

Result<std::string> linked_playit_key() {
  auto key = read_playit_secret();
  if (!key) return fail(key.error());
  if (!*key) return fail("playit 계정을 먼저 연결해주세요.");
  return std::move(**key);
}

bool plausible_playit_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return false;
  return true;
}

Result<std::optional<std::string>> read_playit_secret() {
  auto folder = playit_path();
  if (!folder) return std::optional<std::string>{};
  auto text = read_store_file(*folder / "playit.toml", "playit 비밀 키를 읽을 수 없어요: ");
  if (!text) return fail(text.error());
  if (!*text || !is_valid_utf8(**text)) return std::optional<std::string>{};
  auto key = secret_in(**text);
  // The key goes into a request header: nothing else may ride along with it.
  if (!key || !plausible_playit_key(*key)) return std::optional<std::string>{};
  return key;
}

Result<> save_playit_secret(const std::string& key) {
  auto folder = playit_folder();
  if (!folder) return fail(folder.error());
  auto written = write_file_atomically(*folder / "playit.toml", "secret_key = \"" + key + "\"\n");
  if (!written) return fail("playit 비밀 키를 저장할 수 없어요: ", written.error());
  return {};
}

Result<fs::path> ensure_playit_agent() {
  auto folder = playit_folder();
  if (!folder) return fail(folder.error());
  auto program = tunnel::ensure_release_file(kAgentRelease, agent_program(*folder));
  if (program) return *program;
  const tunnel::FetchFailure& why = program.error();
  switch (why.step) {
    case tunnel::FetchStep::Download: return fail("playit을 다운로드할 수 없어요: ", why.detail);
    case tunnel::FetchStep::Read: return fail(why.detail);
    case tunnel::FetchStep::Invalid: return fail("받은 playit 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요.");
    case tunnel::FetchStep::Save: break;
  }
  return fail("playit을 저장할 수 없어요: ", why.detail);
}

bool agent_error_line(std::string_view line) {
  std::string lower = ascii_lower(line);
  return lower.find("error") != std::string::npos || lower.find("invalid") != std::string::npos ||
         lower.find("failed") != std::string::npos;
}

Result<> start_playit_agent(App& app) {
  AgentState& state = app.playit();
  auto folder = playit_folder();
  if (!folder) return fail(folder.error());
  if (auto key = linked_playit_key(); !key) return fail(key.error());
  std::lock_guard serial(state.starting);
  stop_agent_unlocked(state);
  {
    std::lock_guard error_guard(state.last_error->lock);
    state.last_error->text.clear();
  }
  auto program = run_on_network_worker([] { return ensure_playit_agent(); });
  if (!program) return fail(program.error());

  platform::SpawnRequest request;
  request.argv = {program->string(), "--secret-path", (*folder / "playit.toml").string(), "--socket-path",
                  (*folder / "playitd.sock").string()};
  request.pipe_stdin = false;
  auto child = platform::Child::spawn(request);
  if (!child) return fail("playit을 실행할 수 없어요: ", child.error());

  std::shared_ptr<ErrorLine> errors = state.last_error;
  int err = child->release_stderr();
  start_detached([errors, err] {
    tunnel::read_output_lines(err, [&](std::string_view line) {
      if (!agent_error_line(line)) return;
      std::lock_guard guard(errors->lock);
      errors->text = trim(line);
    });
  });
  int out = child->release_stdout();
  start_detached([out] { tunnel::drain_output_lines(out); });

  std::lock_guard guard(state.lock);
  state.agent = std::move(*child);
  return {};
}

void stop_playit_agent(App& app) {
  AgentState& state = app.playit();
  std::lock_guard serial(state.starting);
  stop_agent_unlocked(state);
}

bool playit_agent_running(App& app) {
  AgentState& state = app.playit();
  std::optional<platform::Child> ended;
  {
    std::lock_guard guard(state.lock);
    if (!state.agent) return false;
    if (!state.agent->ended()) return true;
    ended.swap(state.agent);
  }
  // what it left in its group goes while its number is still its own, and
  // only then is it collected
  tunnel::end_helper(*ended);
  return false;
}

}  // namespace ov::playit
