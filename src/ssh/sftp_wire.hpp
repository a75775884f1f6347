#pragma once
// The SFTP protocol (version 3, as OpenSSH speaks it) as bytes: requests
// written into packets and replies read back. No I/O; ssh/sftp_channel.hpp
// moves the packets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::sftp_wire {

enum Type : uint8_t {
  kInit = 1,
  kVersion = 2,
  kOpen = 3,
  kClose = 4,
  kRead = 5,
  kWrite = 6,
  kLstat = 7,
  kOpendir = 11,
  kReaddir = 12,
  kRemove = 13,
  kMkdir = 14,
  kRmdir = 15,
  kRealpath = 16,
  kStat = 17,
  kRename = 18,
  kExtended = 200,
  kStatus = 101,
  kHandle = 102,
  kData = 103,
  kName = 104,
  kAttrs = 105,
  kExtendedReply = 201,
};

enum Status : uint32_t { kOk = 0, kEof = 1, kNoSuchFile = 2, kFailure = 4, kUnsupported = 8 };

// Flags of an open request.
inline constexpr uint32_t kOpenRead = 0x01, kOpenWrite = 0x02, kOpenCreate = 0x08, kOpenTruncate = 0x10,
                          kOpenExclusive = 0x20;

// A reply packet larger than this comes from a broken or hostile peer;
// OpenSSH sends at most 256 KiB.
inline constexpr size_t kMostReplyBytes = 4u << 20;

// One request packet: length, type, request id, then the fields.
class Request {
 public:
  Request(Type type, uint32_t id);
  Request& u32(uint32_t value);
  Request& u64(uint64_t value);
  Request& text(std::string_view value);  // a string: its length, then its bytes
  Request& mode(uint32_t permissions);    // attributes holding only the permissions
  Request& no_attributes();
  // The packet with its length in front; the request is used up.
  std::string packet();

 private:
  std::string body_;
};

// The client's first packet, which carries no id.
std::string init_packet();

// Reads the fields of one reply; a read past the end leaves `ok` false.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : rest_(bytes) {}
  uint32_t u32();
  uint64_t u64();
  std::string text();
  std::string_view text_view();  // the same, without a copy: valid while the bytes are
  bool ok() const { return ok_; }

 private:
  std::string_view take(size_t count);
  std::string_view rest_;
  bool ok_ = true;
};

struct Attributes {
  uint64_t size = 0;
  uint32_t permissions = 0;
  uint64_t modified = 0;
};
// The attributes block at the reader's place.
Attributes read_attributes(Fields& fields);

// A reply: its type, its request id and what follows the id.
struct Reply {
  uint8_t type = 0;
  uint32_t id = 0;
  std::string body;
};

// Cuts the first whole packet off the front of `buffer`; none while the
// buffer holds no whole packet. `broken` is set for a packet the client must
// not take (too large, or too short for its type and id).
std::optional<Reply> next_reply(std::string& buffer, bool& broken);

// Where the server's VERSION packet may begin in `bytes`: the first offset
// whose bytes are, or may still become, its head (a length below 64 KiB, the
// type, a version below 256); bytes.size() when none can. What comes before
// is not SFTP (what a login's start-up files printed).
size_t version_head_at(std::string_view bytes);

// Whether a VERSION reply's body (what follows the version) names the extension.
bool offers_extension(std::string_view version_body, std::string_view name);

// What a server says it takes (OpenSSH's "limits@openssh.com"); 0: no limit named.
struct Limits {
  uint64_t packet = 0, read = 0, write = 0, handles = 0;
};
inline constexpr std::string_view kLimitsExtension = "limits@openssh.com";
std::optional<Limits> read_limits(std::string_view reply_body);

// How much room a file system has left (OpenSSH's "statvfs@openssh.com"):
// bytes and files for an unprivileged user, and files in all (0 where the
// file system counts none).
struct Space {
  uint64_t free_bytes = 0, files = 0, free_files = 0;
};
inline constexpr std::string_view kStatvfsExtension = "statvfs@openssh.com";
std::optional<Space> read_space(std::string_view reply_body);

// The SFTP client's words for a status code ("No such file", ...).
std::string status_text(uint32_t code);
// The status code of a STATUS reply's body (a failure when it has none).
uint32_t status_code(std::string_view body);

}  // namespace ov::sftp_wire
