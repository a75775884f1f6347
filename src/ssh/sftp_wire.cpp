/*
 * Turns SFTP requests into bytes and replies back into values, with no I/O or locks of its own. A
 * Request gathers its fields behind a blank length that packet() fills in. On the way back,
 * next_reply cuts whole packets off the front of the caller's buffer, and Fields walks a reply's
 * body for the readers below. Malformed input shows up as a flag, an empty optional or a fallback
 * value.
 */
#include "ssh/sftp_wire.hpp"

namespace ov::sftp_wire {
namespace {

constexpr uint32_t kHasSize = 0x01, kHasOwner = 0x02, kHasPermissions = 0x04, kHasTimes = 0x08,
                   kHasExtended = 0x80000000;

void put_u32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t get_u32(std::string_view bytes) {
  uint32_t value = 0;
  // Without the uint8_t cast, a byte of 0x80 or more could be sign-extended and set all the bits
  // above it.
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

}  // namespace

Request::Request(Type type, uint32_t id) {
  body_.assign(4, '\0');  // the length, once it is known
  body_ += static_cast<char>(type);
  put_u32(body_, id);
}

Request& Request::u32(uint32_t value) {
  put_u32(body_, value);
  return *this;
}

Request& Request::u64(uint64_t value) {
  put_u32(body_, static_cast<uint32_t>(value >> 32));
  put_u32(body_, static_cast<uint32_t>(value));
  return *this;
}

Request& Request::text(std::string_view value) {
  put_u32(body_, static_cast<uint32_t>(value.size()));
  body_ += value;
  return *this;
}

Request& Request::mode(uint32_t permissions) { return u32(kHasPermissions).u32(permissions); }

Request& Request::no_attributes() { return u32(0); }

// Moves the bytes out, so a Request yields its packet once. The length leaves out its own four
// bytes: a type and an id alone give 5.
std::string Request::packet() {
  auto length = static_cast<uint32_t>(body_.size() - 4);
  for (int i = 0; i < 4; ++i) body_[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  return std::move(body_);
}

std::string init_packet() {
  std::string out;
  put_u32(out, 5);
  out += static_cast<char>(kInit);
  put_u32(out, 3);
  return out;
}

// A failure sticks: after one short read every later one gives zero or empty, so a reader can take
// all its fields and check ok() once at the end.
std::string_view Fields::take(size_t count) {
  if (!ok_ || rest_.size() < count) {
    ok_ = false;
    return {};
  }
  std::string_view piece = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return piece;
}

uint32_t Fields::u32() {
  std::string_view piece = take(4);
  return ok_ ? get_u32(piece) : 0;
}

uint64_t Fields::u64() {
  // The high half needs its own statement, because the operands of | may be evaluated in either
  // order.
  uint64_t high = u32();
  return (high << 32) | u32();
}

std::string Fields::text() { return std::string(text_view()); }

std::string_view Fields::text_view() {
  uint32_t length = u32();
  return take(length);
}

// Fields come in this fixed order, so even the ones nobody keeps must be read to reach those after
// them.
Attributes read_attributes(Fields& fields) {
  Attributes a;
  uint32_t flags = fields.u32();
  if (flags & kHasSize) a.size = fields.u64();
  if (flags & kHasOwner) {
    fields.u32();
    fields.u32();
  }
  if (flags & kHasPermissions) a.permissions = fields.u32();
  if (flags & kHasTimes) {
    fields.u32();
    a.modified = fields.u32();
  }
  if (flags & kHasExtended) {
    uint32_t count = fields.u32();
    // The ok() test ends the loop once the bytes run out, whatever count the server claimed.
    for (uint32_t i = 0; i < count && fields.ok(); ++i) {
      fields.text();
      fields.text();
    }
  }
  return a;
}

// An empty result with `broken` untouched means more bytes are needed. The length is judged before
// the rest arrives, so an impossible one is not waited for.
std::optional<Reply> next_reply(std::string& buffer, bool& broken) {
  if (buffer.size() < 4) return std::nullopt;
  uint32_t length = get_u32(buffer);
  // every reply holds a type and an id (VERSION its version number there)
  if (length > kMostReplyBytes || length < 5) {
    broken = true;
    return std::nullopt;
  }
  if (buffer.size() < 4 + size_t{length}) return std::nullopt;
  Reply reply;
  reply.type = static_cast<uint8_t>(buffer[4]);
  reply.id = get_u32(std::string_view(buffer).substr(5, 4));
  // The body starts after 4 bytes of length, 1 of type and 4 of id; a length of 12 leaves 7 bytes.
  reply.body.assign(buffer, 9, length - 5);
  buffer.erase(0, 4 + size_t{length});
  return reply;
}

// Also accepts a head cut off by the end of the input, so the caller keeps a split one: "hi\n"
// followed by two zero bytes gives 3.
size_t version_head_at(std::string_view bytes) {
  // the bytes a head holds at each place: 0 where a small number has none, the type, any
  auto fits = [](size_t place, unsigned char byte) {
    if (place == 4) return byte == kVersion;
    return place == 2 || place == 3 || place == 8 || byte == 0;
  };
  for (size_t at = 0; at < bytes.size(); ++at) {
    size_t place = 0;
    while (place < 9 && at + place < bytes.size() && fits(place, static_cast<unsigned char>(bytes[at + place]))) ++place;
    if (place == 9 || at + place == bytes.size()) return at;
  }
  return bytes.size();
}

bool offers_extension(std::string_view version_body, std::string_view name) {
  Fields fields(version_body);
  while (fields.ok()) {
    std::string_view offered = fields.text_view();
    fields.text_view();  // its data
    // Checking ok() after the data keeps a truncated pair from counting as a match.
    if (fields.ok() && offered == name) return true;
  }
  return false;
}

std::optional<Limits> read_limits(std::string_view reply_body) {
  Fields fields(reply_body);
  Limits limits;
  limits.packet = fields.u64();
  limits.read = fields.u64();
  limits.write = fields.u64();
  limits.handles = fields.u64();
  if (!fields.ok()) return std::nullopt;
  return limits;
}

// Dividing first avoids a product that wraps: with fragments of 4096, 1000 available give 4096000
// bytes, while 2^52 or more give UINT64_MAX.
std::optional<Space> read_space(std::string_view reply_body) {
  Fields fields(reply_body);
  fields.u64();  // the block size
  uint64_t fragment = fields.u64();
  fields.u64();  // blocks
  fields.u64();  // blocks free, the reserved ones among them
  uint64_t available = fields.u64();
  uint64_t files = fields.u64();
  fields.u64();  // files free, the reserved ones among them
  uint64_t free_files = fields.u64();
  if (!fields.ok()) return std::nullopt;
  // a count past what 64 bits hold is room enough
  uint64_t bytes = fragment != 0 && available > UINT64_MAX / fragment ? UINT64_MAX : available * fragment;
  return Space{bytes, files, free_files};
}

std::string status_text(uint32_t code) {
  switch (code) {
    case 1: return "End of file";
    case 2: return "No such file";
    case 3: return "Permission denied";
    case 4: return "Failure";
    case 5: return "Bad message";
    case 6: return "No connection";
    case 7: return "Connection lost";
    case 8: return "Operation unsupported";
    case 9: return "Invalid handle";
    case 10: return "No such file or folder path";
    case 11: return "File already exists";
    case 12: return "Write protected";
    case 13: return "No media";
    default: return "SFTP request failed";
  }
}

// A body too short to hold a code counts as a general failure.
uint32_t status_code(std::string_view body) {
  Fields fields(body);
  uint32_t code = fields.u32();
  return fields.ok() ? code : kFailure;
}

}  // namespace ov::sftp_wire
