#pragma once
// The server-list ping, client side: the status exchange that game clients
// use for their server list, reduced to the player counts.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/tcp.hpp"
#include "records/console.hpp"

namespace ov::console {

// The protocol's variable-length integer; negative values take 5 bytes.
void append_varint(std::string& out, std::int32_t value);
// The framed handshake (protocol -1, next state status) followed by the
// framed status request, as sent in one write.
std::string status_request_bytes(std::string_view host, std::uint16_t port);
// The player counts of a status JSON text, or the Korean fault text.
Result<PingSnapshot> parse_status_json(std::string_view json);

// One VarInt from the connection, a byte at a time.
Result<std::int32_t> read_status_varint(platform::TcpStream& stream);

struct PingLimits {
  std::chrono::milliseconds connect = std::chrono::milliseconds(800);
  std::chrono::milliseconds io = std::chrono::milliseconds(1200);  // each read and each write
};

// Blocking: one connection, one request, one answer.
Result<PingSnapshot> ping_server(std::string_view host, std::uint16_t port, PingLimits limits = {});

}  // namespace ov::console
