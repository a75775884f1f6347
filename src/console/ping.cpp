/*
 * Asks a running server for its player counts over one blocking TCP connection. ping_server sends
 * handshake and status request in a single write, then reads the answer in wire order: frame
 * length, packet id, JSON length, JSON bytes. The lengths are checked before the JSON buffer is
 * allocated, and parse_status_json then reduces the text to two counts. The first step that fails
 * ends the exchange with its fault text; nothing is retried.
 */
#include "console/ping.hpp"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace ov::console {
namespace {

constexpr std::int32_t kMinFrame = 2;
constexpr std::int32_t kMaxFrame = 1024 * 1024;

// Members that are not a non-negative whole number count as 0.
std::uint32_t count_member(const nlohmann::json& players, const char* key) {
  auto it = players.find(key);
  if (it == players.end() || !it->is_number_unsigned()) return 0;
  auto value = it->get<std::uint64_t>();
  // Clamped before narrowing, since a plain cast would turn 4294967296 into 0.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void append_varint(std::string& out, std::int32_t value) {
  // Unsigned, so the shift brings in zeros and the loop ends: -1 becomes 0xffffffff and is written
  // as ff ff ff ff 0f. A value of 300 gives ac 02, the low seven bits first.
  auto v = static_cast<std::uint32_t>(value);
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

std::string status_request_bytes(std::string_view host, std::uint16_t port) {
  std::string handshake;
  append_varint(handshake, 0);   // packet id
  append_varint(handshake, -1);  // protocol version: any
  append_varint(handshake, static_cast<std::int32_t>(host.size()));
  handshake.append(host);
  // The port goes high byte first, unlike the VarInts: 25565 is sent as 63 dd.
  handshake.push_back(static_cast<char>(port >> 8));
  handshake.push_back(static_cast<char>(port & 0xff));
  append_varint(handshake, 1);  // next state: status

  std::string out;
  append_varint(out, static_cast<std::int32_t>(handshake.size()));
  out += handshake;
  // The explicit size keeps the zero byte, at which a view made from the bare literal would stop.
  // The bytes are length 1 and packet id 0.
  out += std::string_view("\x01\x00", 2);  // the status request, framed
  return out;
}

Result<PingSnapshot> parse_status_json(std::string_view json) {
  nlohmann::json status;
  try {
    status = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return fail("서버 상태 JSON 형식이 형식이 맞지 않아요: ", e.what());
  }
  auto players = status.is_object() ? status.find("players") : status.end();
  if (!status.is_object() || players == status.end() || !players->is_object())
    return fail("서버 상태에 접속자 정보가 없어요.");
  return PingSnapshot{count_member(*players, "online"), count_member(*players, "max")};
}

Result<std::int32_t> read_status_varint(platform::TcpStream& stream) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    char byte = 0;
    if (auto got = stream.read_exact(&byte, 1); !got)
      return fail("서버 상태 응답을 읽을 수 없어요: ", got.error());
    auto b = static_cast<std::uint8_t>(byte);
    // Groups arrive lowest first: ac 02 gives 44 + (2 << 7) = 300.
    value |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);  // bits past 32 fall off
    if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
  }
  return fail("서버 상태 응답의 VarInt가 너무 길어요.");
}

Result<PingSnapshot> ping_server(std::string_view host, std::uint16_t port, PingLimits limits) {
  std::string where = std::string(host) + ":" + std::to_string(port);
  auto addresses = platform::SocketAddress::resolve(host, port);
  // Only the first resolved address is tried.
  if (!addresses || addresses->empty()) return fail(where + " 주소를 찾을 수 없어요.");
  auto stream = platform::TcpStream::connect(addresses->front(), limits.connect);
  if (!stream) return fail("서버 포트 " + where + "에 연결할 수 없어요.");
  if (auto set = stream->set_timeouts(limits.io, limits.io); !set) return fail(set.error());

  if (auto sent = stream->write_all(status_request_bytes(host, port)); !sent)
    return fail("서버 상태 요청을 보낼 수 없어요: ", sent.error());

  auto frame = read_status_varint(*stream);
  if (!frame) return fail(frame.error());
  // A negative length falls below the minimum, so it is refused here too.
  if (*frame < kMinFrame || *frame > kMaxFrame) return fail("서버 상태 응답 길이가 형식이 맞지 않아요.");
  auto packet_id = read_status_varint(*stream);
  if (!packet_id) return fail(packet_id.error());
  if (*packet_id != 0) return fail("서버 상태 응답 형식이 형식이 맞지 않아요.");
  auto json_length = read_status_varint(*stream);
  if (!json_length) return fail(json_length.error());
  // Two bytes is the shortest JSON object, "{}". The frame length, already capped at kMaxFrame,
  // bounds the allocation below.
  if (*json_length < 2 || *json_length > *frame) return fail("서버 상태 JSON 길이가 형식이 맞지 않아요.");

  std::string json(static_cast<std::size_t>(*json_length), '\0');
  if (auto got = stream->read_exact(json.data(), json.size()); !got)
    return fail("서버 상태 JSON을 읽을 수 없어요: ", got.error());
  return parse_status_json(json);
}

}  // namespace ov::console
