/*
 * Finds a server's game port in the file its core uses and writes it back there, with the record's
 * stored port as the fallback of a read. Proxy files are searched for one address line, Pumpkin
 * has its own reader and writer, and everything else goes through server.properties.
 * listed_server_port puts a short-lived cache, shared by its callers under one mutex, in front of
 * read_server_port. Writing does not touch that cache, so a listed port can trail a write by up to
 * a second.
 */
#include "servers/port.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "cores/pumpkin_toml.hpp"
#include "worlds/world_folder.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::string_view after_indent(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string_view{} : line.substr(i);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// The port of the first line beginning `prefix` (after trimming), the value
// being the rest with quotes taken off both ends, the port after its last ":".
std::optional<uint16_t> port_of_line(const fs::path& file, std::string_view prefix) {
  auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  for (const std::string& raw : split_lines(*text)) {
    std::string line = trim(raw);
    if (!line.starts_with(prefix)) continue;
    std::string value = trim(line.substr(prefix.size()));
    size_t first = value.find_first_not_of('"');
    size_t last = value.find_last_not_of('"');
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    size_t colon = value.rfind(':');
    // The first matching line decides: without a colon there the result is none, and no later line
    // is tried.
    if (colon == std::string::npos) return std::nullopt;
    return parse_port(value.substr(colon + 1));
  }
  return std::nullopt;
}

std::optional<uint16_t> properties_port(const fs::path& folder) {
  auto text = read_server_properties_file(folder);
  if (!text || !*text || !is_valid_utf8(**text)) return std::nullopt;
  return properties_text_port(**text);
}

Result<> write_whole(const fs::path& file, const std::string& text, std::string_view failure) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // The flush belongs to the check, since buffered text may reach the disk only then. EIO stands
  // in when the stream failed but errno is 0.
  if (!out || !(out << text) || !out.flush())
    return fail(failure, msg::failure_reason(errno ? errno : EIO));
  return {};
}

Result<> write_proxy_port(const fs::path& file, std::string_view key, const std::string& line,
                          std::string_view failure) {
  auto text = read_utf8_file(file);
  // A proxy file that cannot be read as UTF-8 text is left as it is and the call still succeeds;
  // only a failed write is reported.
  if (!text) return {};
  return write_whole(file, set_config_line(*text, key, line), failure);
}

}  // namespace

uint16_t read_server_port(const ServerInstance& server) {
  // the path of an SSH or panel server is no folder of this computer
  if (!server.remoteHost.empty() || !server.panelHost.empty()) return server.port;
  fs::path folder = server.path;
  if (server.core == "Pumpkin") return cores::pumpkin_port(folder).value_or(server.port);
  std::optional<uint16_t> port;
  if (server.core == "Velocity") port = port_of_line(folder / "velocity.toml", "bind =");
  else if (server.core == "BungeeCord") port = port_of_line(folder / "config.yml", "host:");
  // A proxy whose own file gives no port falls through to server.properties, and only then to the
  // record's port.
  if (port) return *port;
  return properties_port(folder).value_or(server.port);
}

uint16_t listed_server_port(const ServerInstance& server) {
  if (!server.remoteHost.empty() || !server.panelHost.empty()) return server.port;
  using Clock = std::chrono::steady_clock;
  constexpr auto kFreshFor = std::chrono::seconds(1);
  constexpr size_t kMostKept = 4096;
  struct Read {
    std::string core;
    uint16_t stored;
    uint16_t port;
    Clock::time_point at;
  };
  static std::mutex lock;
  static std::unordered_map<std::string, Read> reads;
  const auto now = Clock::now();
  {
    std::lock_guard held(lock);
    auto it = reads.find(server.path);
    // The path is the key, but the core and the stored port must match too: both can change the
    // answer of read_server_port, so an edited record is read afresh at once.
    if (it != reads.end() && it->second.core == server.core && it->second.stored == server.port &&
        now - it->second.at < kFreshFor)
      return it->second.port;
  }
  // The file is read with the mutex released, so a slow disk does not hold up callers asking for
  // other servers. Two callers may then read the same file at once, and the later one simply
  // stores its result over the other's.
  const uint16_t port = read_server_port(server);
  std::lock_guard held(lock);
  // Entries of servers that are gone are not removed one by one; the whole map is dropped at the
  // limit, which costs each server one more read.
  if (reads.size() >= kMostKept) reads.clear();
  reads[server.path] = Read{server.core, server.port, port, now};
  return port;
}

std::string set_config_line(std::string_view text, std::string_view key, std::string_view line) {
  std::vector<std::string> lines = split_lines(text);
  bool replaced = false;
  for (std::string& existing : lines) {
    std::string_view body = after_indent(existing);
    if (!body.starts_with(key)) continue;
    std::string_view rest = body.substr(key.size());
    // The key must be followed by its separator, so the key "host" passes over a line such as
    // "hosts: a", where the rest begins with "s:".
    if (rest.starts_with(" =") || rest.starts_with(":")) {
      // The whole line is replaced, its indentation included, so `line` has to bring its own; the
      // BungeeCord caller passes "  host: ..." for this reason.
      existing = line;
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.emplace_back(line);
  return join_lines(lines);
}

Result<> write_server_port(const fs::path& folder, std::string_view core, uint16_t port) {
  std::string number = std::to_string(port);
  if (core == "Pumpkin") return cores::set_pumpkin_port(folder, port);
  if (core == "Velocity")
    return write_proxy_port(folder / "velocity.toml", "bind", "bind = \"0.0.0.0:" + number + "\"",
                            "velocity.toml에 포트를 기록할 수 없어요: ");
  if (core == "BungeeCord")
    return write_proxy_port(folder / "config.yml", "host", "  host: 0.0.0.0:" + number,
                            "config.yml에 포트를 기록할 수 없어요: ");

  // A server.properties that does not exist yet starts as empty text and ends up holding just the
  // server-port line.
  fs::path file = folder / "server.properties";
  std::string text;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    auto read = read_utf8_file(file);
    // never replace settings we could not read
    if (!read) return fail("server.properties에 포트를 기록할 수 없어요: ", "UTF-8 텍스트로 읽을 수 없어요");
    text = std::move(*read);
  }
  std::vector<std::string> lines = split_lines(text);
  bool has_port = false;
  for (std::string& line : lines) {
    std::string_view body = after_indent(line);
    if (body.starts_with("server-port=")) {
      line = "server-port=" + number;
      has_port = true;
    } else if (body.starts_with("query.port=")) {
      // query.port follows the game port only where the file already has it; unlike server-port,
      // it is not added when absent.
      line = "query.port=" + number;
    }
  }
  if (!has_port) lines.push_back("server-port=" + number);
  return write_whole(file, join_lines(lines), "server.properties에 포트를 기록할 수 없어요: ");
}

}  // namespace ov
