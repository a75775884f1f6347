// The SFTP packets our client writes and the replies it takes apart, byte
// for byte as version 3 of the protocol lays them out.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ssh/sftp_wire.hpp"

namespace ov {
namespace {

using namespace sftp_wire;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(SftpWire, RequestsCarryTheirLengthTypeIdAndFields) {
  EXPECT_EQ(init_packet(), bytes({0, 0, 0, 5, 1, 0, 0, 0, 3}));
  EXPECT_EQ(Request(kStat, 7).text("a/b").packet(), bytes({0, 0, 0, 12, 17, 0, 0, 0, 7, 0, 0, 0, 3}) + "a/b");
  // an offset past 4 GiB keeps its high word
  EXPECT_EQ(Request(kRead, 0x01020304).text("h").u64(0x100000002ull).u32(65536).packet(),
            bytes({0, 0, 0, 22, 5, 1, 2, 3, 4, 0, 0, 0, 1}) + "h" + bytes({0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 0}));
  EXPECT_EQ(Request(kMkdir, 1).text("d").mode(0755).packet(),
            bytes({0, 0, 0, 18, 14, 0, 0, 0, 1, 0, 0, 0, 1}) + "d" + bytes({0, 0, 0, 4, 0, 0, 1, 0xED}));
}

TEST(SftpWire, RepliesAreCutOffWholeOnly) {
  std::string stream = bytes({0, 0, 0, 13, 101, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0}) +  // STATUS 9: no such file
                       bytes({0, 0, 0, 9, 103, 0, 0, 0, 10, 0, 0, 0, 0});                 // DATA 10, empty
  bool broken = false;
  std::string buffer = stream.substr(0, 10);
  EXPECT_FALSE(next_reply(buffer, broken));
  buffer = stream;
  auto status = next_reply(buffer, broken);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->type, kStatus);
  EXPECT_EQ(status->id, 9u);
  EXPECT_EQ(status_code(status->body), uint32_t{kNoSuchFile});
  EXPECT_EQ(status_text(status_code(status->body)), "No such file");
  auto data = next_reply(buffer, broken);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->id, 10u);
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(broken);
}

TEST(SftpWire, APacketTooLargeOrTooShortIsBroken) {
  struct Case {
    std::string buffer;
    bool broken;
  };
  const Case cases[] = {
      {bytes({0x10, 0, 0, 0}), true},    // 256 MiB declared: never read into memory
      {bytes({0, 0, 0, 4, 101, 0, 0, 0}), true},  // no room for an id
      {bytes({0, 0, 0, 0}), true},
      {bytes({0, 0x40, 0, 0}), false},  // 4 MiB: still to come
  };
  for (const Case& c : cases) {
    std::string buffer = c.buffer;
    bool broken = false;
    EXPECT_FALSE(next_reply(buffer, broken));
    EXPECT_EQ(broken, c.broken) << testing::PrintToString(c.buffer);
  }
}

// What a login's start-up files print ahead of the server's VERSION packet
// (a host that runs its SFTP server through the login's shell) is found out
// and left behind; the packet's head may still be on its way.
TEST(SftpWire, WhatComesAheadOfTheVersionPacketIsFoundOut) {
  const std::string version = bytes({0, 0, 0, 5, 2, 0, 0, 0, 3});
  struct Case {
    const char* name;
    std::string bytes;
    size_t at;
  };
  const Case cases[] = {
      {"the packet first", version + "more", 0},
      {"a greeting first", "Welcome!\n" + version, 9},
      {"a greeting without a line feed", "hi" + version, 2},
      {"a greeting with zeros and the type", "a" + bytes({0, 0, 2, 0, 2, 1}) + version, 7},
      {"the head on its way", "Welcome!\n" + bytes({0, 0, 0, 5, 2}), 9},
      {"only a greeting", "Welcome!\n", 9},
      {"a version too large to be one", bytes({0, 0, 0, 5, 2, 1, 0, 0, 3}) + "xxxxxxxxx", 18},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(version_head_at(c.bytes), c.at) << c.name;
}

TEST(SftpWire, AttributesReadOnlyTheFieldsTheirFlagsName) {
  // size, owner, permissions and times, then a name
  std::string block = bytes({0, 0, 0, 0x0F}) + bytes({0, 0, 0, 0, 0, 0, 1, 0}) + bytes({0, 0, 0, 1, 0, 0, 0, 2}) +
                      bytes({0, 0, 0x81, 0xA4}) + bytes({0, 0, 0, 5, 0x65, 0, 0, 0}) + bytes({0, 0, 0, 1}) + "x";
  Fields fields(block);
  Attributes a = read_attributes(fields);
  EXPECT_EQ(a.size, 256u);
  EXPECT_EQ(a.permissions, 0100644u);
  EXPECT_EQ(a.modified, 0x65000000u);
  EXPECT_EQ(fields.text(), "x");
  EXPECT_TRUE(fields.ok());

  // permissions and one extension pair
  std::string extended = bytes({0x80, 0, 0, 0x04, 0, 0, 0x41, 0xED, 0, 0, 0, 1, 0, 0, 0, 1}) + "k" + bytes({0, 0, 0, 1}) + "v";
  Fields more(extended);
  EXPECT_EQ(read_attributes(more).permissions, 040755u);
  EXPECT_TRUE(more.ok());

  // cut short: the reader says so instead of reading past the end
  Fields cut(extended.substr(0, 10));
  read_attributes(cut);
  EXPECT_FALSE(cut.ok());
}

// The room a statvfs reply tells: what the user may still take, in bytes
// and files.
TEST(SftpWire, TheRoomLeftIsTheUsersInBytesAndFiles) {
  auto reply = [](std::vector<uint64_t> fields) {
    std::string out;
    for (uint64_t v : fields)
      for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint64_t> fields;  // bsize, frsize, blocks, bfree, bavail, files, ffree, favail, fsid, flag, namemax
    std::optional<Space> room;
  } cases[] = {
      {"a disk with room", {4096, 1024, 1000, 300, 200, 50, 40, 30, 1, 0, 255}, Space{200 * 1024, 50, 30}},
      {"only the reserved blocks left", {4096, 4096, 1000, 10, 0, 50, 5, 0, 1, 0, 255}, Space{0, 50, 0}},
      {"past 64 bits", {4096, 1u << 20, 1, 1, UINT64_MAX / 2, 0, 0, 0, 1, 0, 255}, Space{UINT64_MAX, 0, 0}},
      {"cut short", {4096, 1024, 1000, 300, 200, 50, 40}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto room = read_space(reply(c.fields));
    ASSERT_EQ(room.has_value(), c.room.has_value());
    if (!room) continue;
    EXPECT_EQ(room->free_bytes, c.room->free_bytes);
    EXPECT_EQ(room->files, c.room->files);
    EXPECT_EQ(room->free_files, c.room->free_files);
  }
}

}  // namespace
}  // namespace ov
