/*
 * Reads the RCON settings out of server.properties text and runs console commands over an RCON
 * connection. RconClient::connect logs in first; execute then sends a command and gathers its
 * answer. Both go through send_packet and read_packet, which do the framing, and both match
 * answers to requests by the id that send_packet returns. check_rcon_command is a separate step:
 * execute and send_local_rcon send the text as they are given it.
 */
#include "console/rcon.hpp"

#include <climits>

#include "base/text.hpp"
#include "core/whole_file.hpp"
#include "servers/port.hpp"

namespace ov::console {
namespace {

// An empty body still leaves 4 bytes of id, 4 of type and 2 closing zeros.
constexpr std::int32_t kMinPacketLength = 10;
constexpr std::int32_t kMaxPacketLength = 4 * 1024 * 1024;

constexpr std::string_view kCommandRefused = "명령은 줄 바꿈 없이 500자 이하로 입력해주세요.";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void put_le32(std::string& out, std::int32_t value) {
  // Unsigned, so shifting works on the plain bit pattern of a negative value as well. The lowest
  // byte goes first: 10 becomes 0a 00 00 00.
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::int32_t get_le32(const char* p) {
  std::uint32_t v = 0;
  // Starts at the highest byte, which is last in memory. The unsigned char cast keeps bytes from
  // 0x80 up from being sign-extended over the rest.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Undoes the backslash escapes of a properties file in one pass. An escape without a meaning of
// its own yields the character after the backslash, so "\=" gives "=" and a doubled backslash
// gives one.
std::string unescape_properties_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= value.size()) break;  // a lone backslash at the end says nothing
    char e = value[++i];
    switch (e) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 'f': out.push_back('\f'); break;
      case 'u': {
        char32_t code = 0;
        bool four = i + 4 < value.size();
        for (std::size_t k = 1; four && k <= 4; ++k) {
          int d = hex_digit(value[i + k]);
          if (d < 0) four = false;
          else code = code * 16 + static_cast<char32_t>(d);
        }
        if (!four) {
          out.push_back('u');
          break;
        }
        // Stops on the last digit; the loop's own step moves past it.
        i += 4;
        // A lone UTF-16 half names no character.
        utf8_append(out, (code >= 0xD800 && code <= 0xDFFF) ? U'\uFFFD' : code);
        break;
      }
      default: out.push_back(e);
    }
  }
  return out;
}

// Keys may come in any order, so port and password are gathered even while RCON still looks
// disabled, and the switch is judged after the last line. When a key is repeated, the last one
// counts. A commented line such as "#rcon.port=1" has a key that matches nothing.
std::optional<RconSettings> parse_rcon_properties(std::string_view text) {
  bool enabled = false;
  RconSettings settings;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string trimmed = trim(line);
    // Split at the first '=', so a password may contain more of them: "rcon.password=a=b" gives
    // "a=b".
    std::size_t eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(std::string_view(trimmed).substr(0, eq));
    std::string value = trim(std::string_view(trimmed).substr(eq + 1));
    if (key == "enable-rcon") {
      enabled = value == "true";
    } else if (key == "rcon.port") {
      // A port that cannot be parsed falls back to the default rather than discarding the other
      // settings.
      settings.port = parse_port(value).value_or(kDefaultRconPort);
    } else if (key == "rcon.password") {
      settings.password = unescape_properties_value(value);
    }
  }
  if (!enabled) return std::nullopt;
  return settings;
}

std::optional<RconSettings> read_rcon_properties(const std::filesystem::path& file) {
  // Read as UTF-8 text: a file that is not is as unreadable as a missing one.
  auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  return parse_rcon_properties(*text);
}

// Tells only whether a password is set, not the password itself. Without settings the default port
// is reported along with the disabled state.
RconStatus rcon_status(const std::optional<RconSettings>& settings) {
  if (!settings) return RconStatus{false, kDefaultRconPort, false};
  return RconStatus{true, settings->port, !settings->password.empty()};
}

Result<std::string> check_rcon_command(std::string_view command) {
  std::string trimmed = trim(command);
  // The limits apply to the trimmed text, which is also what is returned, so surrounding blanks do
  // not count towards the length.
  if (trimmed.empty() || utf8_length(trimmed) > kRconCommandMaxChars ||
      trimmed.find_first_of("\r\n") != std::string::npos)
    return fail(std::string(kCommandRefused));
  return trimmed;
}

std::int32_t next_rcon_id(std::int32_t id) {
  // Ids stay between 1 and INT32_MAX: -1 marks a refused login, and adding one to INT32_MAX would
  // overflow.
  if (id < 1 || id == INT32_MAX) return 1;
  return id + 1;
}

std::string encode_rcon_packet(std::int32_t id, std::int32_t type, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 14);
  // The length field does not count its own four bytes: the body "list" gives 14, and the whole
  // packet takes 18 bytes.
  put_le32(out, static_cast<std::int32_t>(body.size() + 10));
  put_le32(out, id);
  put_le32(out, type);
  out.append(body);
  out.append(2, '\0');
  return out;
}

Result<RconClient> RconClient::connect(std::string_view host, std::uint16_t port,
                                       std::string_view password, RconLimits limits) {
  // An empty password is refused before a connection is opened.
  if (password.empty())
    return fail("RCON 비밀번호가 비어 있어요. server.properties의 rcon.password를 확인해주세요.");
  std::string address_text = std::string(host) + ":" + std::to_string(port);
  auto address = platform::SocketAddress::parse(address_text);
  if (!address) return fail("RCON 주소가 형식이 맞지 않아요: " + address_text);
  auto stream = platform::TcpStream::connect(*address, limits.connect);
  if (!stream)
    return fail("RCON 포트 " + std::to_string(port) +
                "에 연결할 수 없어요. server.properties에서 enable-rcon=true인지 확인해주세요.");
  if (auto set = stream->set_timeouts(limits.io, limits.io); !set) return fail(set.error());

  RconClient client(std::move(*stream));
  auto login = client.send_packet(kRconLogin, password);
  if (!login) return fail(login.error());
  while (true) {
    auto packet = client.read_packet();
    if (!packet) return fail(packet.error());
    // Source-style servers send an empty answer before the login answer.
    if (packet->type == kRconAnswer) continue;
    // A refused login is answered with id -1 instead of the request's id, so this is tested before
    // the match. Packets with other ids are passed over.
    if (packet->id == -1) return fail("RCON 비밀번호가 맞지 않아요.");
    if (packet->id == *login) return client;
  }
}

Result<std::string> RconClient::execute(std::string_view command) {
  auto command_id = send_packet(kRconCommand, command);
  if (!command_id) return fail(command_id.error());
  // Answers come in order, so the marker's answer follows every part of the
  // command's answer.
  auto marker_id = send_packet(kRconCommand, "");
  if (!marker_id) return fail(marker_id.error());
  std::string answer;
  while (true) {
    auto packet = read_packet();
    if (!packet) return fail(packet.error());
    // A long answer comes in several packets that share the command's id. With command id 7 and
    // marker id 8, bodies under 7 are joined in order and the first packet under 8 ends the
    // answer.
    if (packet->id == *command_id) answer += packet->body;
    else if (packet->id == *marker_id) return answer;
  }
}

Result<std::int32_t> RconClient::send_packet(std::int32_t type, std::string_view body) {
  std::int32_t id = next_id_;
  // Advanced before the write, so an id whose write failed is not used again for the next packet.
  next_id_ = next_rcon_id(next_id_);
  auto written = stream_.write_all(encode_rcon_packet(id, type, body));
  if (!written) return fail("RCON 명령을 보낼 수 없어요: ", written.error());
  return id;
}

Result<RconPacket> RconClient::read_packet() {
  constexpr std::string_view kReadFailed = "RCON 응답을 읽을 수 없어요: ";
  char head[4];
  if (auto got = stream_.read_exact(head, sizeof head); !got) return fail(kReadFailed, got.error());
  std::int32_t length = get_le32(head);
  // Checked before the allocation, which it caps. The minimum also guarantees that the two header
  // fields exist and that size - 10 below cannot wrap around.
  if (length < kMinPacketLength || length > kMaxPacketLength)
    return fail("RCON 응답 길이가 형식이 맞지 않아요.");
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (auto got = stream_.read_exact(bytes.data(), bytes.size()); !got)
    return fail(kReadFailed, got.error());
  RconPacket packet;
  packet.id = get_le32(bytes.data());
  packet.type = get_le32(bytes.data() + 4);
  // The body lies between the 8 header bytes and the 2 closing zeros: a length of 14 leaves 4
  // bytes from offset 8.
  packet.body = to_utf8_lossy(std::string_view(bytes).substr(8, bytes.size() - 10));
  return packet;
}

Result<std::string> send_local_rcon(const RconSettings& settings, std::string_view command,
                                    RconLimits limits) {
  // Each call makes its own connection and login, so no ids or unread answers carry over between
  // commands.
  auto client = RconClient::connect("127.0.0.1", settings.port, settings.password, limits);
  if (!client) return fail(client.error());
  return client->execute(command);
}

}  // namespace ov::console
