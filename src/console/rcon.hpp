#pragma once
// Minecraft RCON (the Source RCON packet format), client side: the settings a
// server's configuration gives, one connection with its login, and commands.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/tcp.hpp"
#include "records/console.hpp"
#include "records/instance.hpp"

namespace ov::console {

inline constexpr std::uint16_t kDefaultRconPort = 25575;
inline constexpr std::size_t kRconCommandMaxChars = 500;
inline constexpr std::int32_t kRconLogin = 3;
inline constexpr std::int32_t kRconCommand = 2;
inline constexpr std::int32_t kRconAnswer = 0;

// Present only when RCON is switched on.
struct RconSettings {
  std::uint16_t port = kDefaultRconPort;
  std::string password;

  bool operator==(const RconSettings&) const = default;
};

// The RCON keys of a server.properties text; none when RCON is not on.
std::optional<RconSettings> parse_rcon_properties(std::string_view text);
// The same from the file; none when it cannot be read.
std::optional<RconSettings> read_rcon_properties(const std::filesystem::path& file);
// Pumpkin's RCON keys of a pumpkin.toml text (networking.rcon.*); none when
// the text is no TOML or `enabled` is not the boolean true.
std::optional<RconSettings> parse_pumpkin_rcon(std::string_view text);
std::optional<RconSettings> pumpkin_rcon_settings(const std::filesystem::path& folder);
// A local server's settings: pumpkin.toml for Pumpkin, else server.properties.
std::optional<RconSettings> read_rcon_settings(const ServerInstance& server);
// Resolves the escapes of a Java properties value ("\:" is ":", "\u00e9" is "é").
std::string unescape_properties_value(std::string_view value);

// What the window is told; an SSH or panel server passes none.
RconStatus rcon_status(const std::optional<RconSettings>& settings);

// The command as it is sent (trimmed), or the refusal for an empty, too long
// or multi-line command.
Result<std::string> check_rcon_command(std::string_view command);

// The id after `id`: 1, 2, 3, ... wrapping to 1, never 0 or negative.
std::int32_t next_rcon_id(std::int32_t id);
// One packet as it goes on the wire.
std::string encode_rcon_packet(std::int32_t id, std::int32_t type, std::string_view body);

struct RconPacket {
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::string body;  // invalid UTF-8 replaced

  bool operator==(const RconPacket&) const = default;
};

struct RconLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(5);
  std::chrono::milliseconds io = std::chrono::seconds(10);  // each read and each write
};

class RconClient {
 public:
  // Connects and logs in.
  static Result<RconClient> connect(std::string_view host, std::uint16_t port,
                                    std::string_view password, RconLimits limits = {});

  // The server's answer, its parts joined in order.
  Result<std::string> execute(std::string_view command);
  // The request id used.
  Result<std::int32_t> send_packet(std::int32_t type, std::string_view body);
  Result<RconPacket> read_packet();

 private:
  explicit RconClient(platform::TcpStream stream) : stream_(std::move(stream)) {}
  platform::TcpStream stream_;
  std::int32_t next_id_ = 1;
};

// One command over a fresh connection to this machine, with settings read
// from the server's configuration; the command is already checked.
Result<std::string> send_local_rcon(const RconSettings& settings, std::string_view command,
                                    RconLimits limits = {});

}  // namespace ov::console
