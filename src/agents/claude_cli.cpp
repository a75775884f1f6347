#include "agents/claude_cli.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "json/value.hpp"

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "platform/folders.hpp"
#include "servers/instance_store.hpp"
#include "servers/start_scripts.hpp"
#include "state/agent_endpoint.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::agents {
namespace {

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string sanitized_id(std::string_view id) {
  std::string out;
  for (size_t i = 0; i < id.size();) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    out += is_ascii_alnum(c) ? static_cast<char>(c) : '_';
    i += is_ascii_alnum(c) ? 1 : utf8_sequence_length(id, i);  // one "_" per character
  }
  return out;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<fs::path> find_claude_cli() {
  if (const char* path = std::getenv("PATH")) {
    std::string_view entries(path);
    while (true) {
      size_t colon = entries.find(':');
      std::string_view entry = entries.substr(0, colon);
      // an empty entry would mean the current folder: never looked in
      if (!entry.empty() && is_file(fs::path(entry) / "claude")) return fs::path(entry) / "claude";
      if (colon == std::string_view::npos) break;
      entries.remove_prefix(colon + 1);
    }
  }
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  for (fs::path candidate : {*home / ".local" / "bin" / "claude", *home / ".claude" / "local" / "claude"})
    if (is_file(candidate)) return candidate;
  return std::nullopt;
}

std::string mcp_config_file_name(std::string_view server_id, bool clashes) {
  std::string name = "claude-mcp-" + sanitized_id(server_id);
  if (clashes) name += "_" + sha256_hex(server_id).substr(0, 8);
  return name + ".json";
}

Result<fs::path> start_mcp_for_session(App& app, std::string_view server_id) {
  auto url = app.agent_endpoint().start(app);
  if (!url) return fail(url.error());
  std::string token = app.agent_endpoint().token_for(server_id);
  json::Value doc = {{"mcpServers",
                      {{"drovank",
                        {{"headers", {{"Authorization", "Bearer " + token}}},
                         {"type", "http"},
                         {"url", *url + "?server=" + percent_encoded(server_id)}}}}}};
  auto folder = make_app_data_dir();
  if (!folder) return fail(folder.error());
  bool clashes = false;
  if (auto list = load_instances())
    for (const ServerInstance& other : *list)
      clashes |= other.id != server_id && sanitized_id(other.id) == sanitized_id(server_id);
  fs::path file = *folder / mcp_config_file_name(server_id, clashes);
  if (auto written = write_file_atomically(file, doc.dump()); !written) return fail(written.error());
  return file;
}

void remove_legacy_mcp_registration() {
  if (auto dir = app_data_dir()) {
    std::error_code ec;
    fs::remove(*dir / "mcp.json", ec);
  }
  auto home = platform::home_dir();
  if (!home) return;
  fs::path file = *home / ".claude.json";
  auto text = read_utf8_file(file);
  if (!text) return;
  json::Value doc = json::Value::parse(*text, nullptr, false);
  if (!doc.is_object()) return;
  auto servers = doc.find("mcpServers");
  if (servers == doc.end() || !servers->is_object() || !servers->contains("vaskelduf")) return;
  servers->erase("vaskelduf");
  std::string rewritten = doc.dump(2, ' ', false, json::Value::error_handler_t::replace);
  fs::path temp = *home / ".claude.json.vaskelduf-tmp";
  struct stat old {};
  mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::string_view left = rewritten; ok && !left.empty();) {
    ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) left.remove_prefix(static_cast<size_t>(n));
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) return;
  std::error_code ec;
  fs::rename(temp, file, ec);
}

}  // namespace ov::agents
