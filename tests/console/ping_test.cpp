/*
 * Checks the Minecraft server-list ping, from its VarInt bytes up to a whole exchange over a
 * loopback socket. The encoding and JSON tests need no network; the socket tests call ping_server
 * against a fake server process, a closed port or a LoopbackServer playing a scripted peer.
 * status_request_bytes is also the reference for what a peer received, so its own bytes are pinned
 * by hand. Error texts are compared literally, so rewording one means changing it here too.
 */
#include "console/ping.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::console {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LoopbackServer;

// Takes ints because a constant such as 0xff in a braced char list is a narrowing error where char
// is signed.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(PingWire, VarIntsAreSevenBitGroupsLowestFirst) {
  // 25565 is 0x63dd: its low seven bits 0x5d gain the continue bit and become 0xdd, the next seven
  // 0x47 become 0xc7, and the remaining 1 ends the number. Negative values count as unsigned
  // 32-bit, so -1 takes five bytes.
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, bytes({0x00})},
      {1, bytes({0x01})},
      {127, bytes({0x7f})},
      {128, bytes({0x80, 0x01})},
      {25565, bytes({0xdd, 0xc7, 0x01})},
      {2097151, bytes({0xff, 0xff, 0x7f})},
      {INT32_MAX, bytes({0xff, 0xff, 0xff, 0xff, 0x07})},
      {-1, bytes({0xff, 0xff, 0xff, 0xff, 0x0f})},
      {INT32_MIN, bytes({0x80, 0x80, 0x80, 0x80, 0x08})},
  };
  for (const auto& [value, wire] : cases) {
    std::string out;
    append_varint(out, value);
    EXPECT_EQ(out, wire) << value;
  }
}

TEST(PingWire, RequestForLocalDefaultPortIsTheDocumentedBytes) {
  // The leading 0x13 counts 19 bytes: packet id 0, five bytes of VarInt -1 as protocol version,
  // the length 9, nine address characters, two port bytes and the next state 1. The port is
  // big-endian 0x63dd, unlike the VarInts; the closing 01 00 is a second packet holding just id 0.
  std::string expected = bytes({0x13, 0x00, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x09});
  expected += "127.0.0.1";
  expected += bytes({0x63, 0xdd, 0x01, 0x01, 0x00});
  EXPECT_EQ(status_request_bytes("127.0.0.1", 25565), expected);
}

TEST(PingStatus, PlayerCountsFromTheStatusJson) {
  struct Case {
    std::string json;
    PingSnapshot counts;
  };
  // Counts that are missing, negative, fractional, strings or null become 0 instead of failing the
  // ping. Even 3.0 gives 0, while the integer 5000000000 is capped at the 32-bit maximum
  // 4294967295.
  const Case cases[] = {
      {R"({"version":{"name":"1.21.1"},"players":{"max":20,"online":3,"sample":[]}})", {3, 20}},
      {R"({"players":{"online":3}})", {3, 0}},
      {R"({"players":{}})", {0, 0}},
      {R"({"players":{"online":-2,"max":2.5}})", {0, 0}},
      {R"({"players":{"online":3.0,"max":"20"}})", {0, 0}},
      {R"({"players":{"online":5000000000,"max":4294967295}})", {4294967295u, 4294967295u}},
      {R"({"players":{"online":1e30,"max":null}})", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto counts = parse_status_json(c.json);
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_EQ(*counts, c.counts);
  }
}

TEST(PingStatus, JsonWithoutPlayerObjectOrBrokenIsRefused) {
  const std::string kNoPlayers = "서버 상태에 접속자 정보가 없어요.";
  const std::string kBroken = "서버 상태 JSON 형식이 형식이 맞지 않아요: ";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"version":{}})", kNoPlayers},
      {R"({"players":7})", kNoPlayers},
      {R"({"players":[1,2]})", kNoPlayers},
      {R"([1,2])", kNoPlayers},
      {R"({"players":{)", kBroken},
      {"not json", kBroken},
      {"{\"players\":{\"name\":\"\xff\"}}", kBroken},
  };
  for (const auto& [json, error] : cases) {
    SCOPED_TRACE(json);
    auto counts = parse_status_json(json);
    ASSERT_FALSE(counts);
    EXPECT_TRUE(counts.error().starts_with(error)) << counts.error();
    if (error == kBroken) {
      EXPECT_GT(counts.error().size(), kBroken.size()) << "names the fault";
    }
  }
}

TEST(PingServer, FakeServerAnswersWithItsPlayerCounts) {
  test::TempDir dir;
  test::write_file(dir.path() / "server.jar", "PK");
  fs::copy_file(test::fake_fixture("server.properties"), dir.path() / "server.properties");
  fs::copy_file(test::fake_fixture("network.txt"), dir.path() / "fake-scenario.txt");
  test::ServerRun run(dir.path(), test::ServerRun::java_argv());
  ASSERT_TRUE(run.wait_for_line("Done ("));
  auto port_text = test::wait_for_file_line(dir.path() / "fake-ping-port.txt", 15s);
  ASSERT_TRUE(port_text);
  auto port = static_cast<std::uint16_t>(std::stoi(*port_text));

  auto counts = ping_server("127.0.0.1", port);
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(*counts, (PingSnapshot{3, 20}));
  // The server got the handshake and the status request, nothing else.
  EXPECT_EQ(test::read_file(dir.path() / "fake-ping-received.bin"), status_request_bytes("127.0.0.1", port));
}

TEST(PingServer, ClosedPortFailsWithinTheConnectLimit) {
  const std::uint16_t port = test::closed_port();
  auto start = std::chrono::steady_clock::now();
  auto counts = ping_server("127.0.0.1", port);
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error(), "서버 포트 127.0.0.1:" + std::to_string(port) + "에 연결할 수 없어요.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
}

TEST(PingServer, HostThatNeverAnswersFailsAtEightHundredMilliseconds) {
  LoopbackServer silent(nullptr, /*accept=*/false);
  auto start = std::chrono::steady_clock::now();
  auto counts = ping_server("127.0.0.1", silent.port());
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error(), "서버 포트 127.0.0.1:" + std::to_string(silent.port()) + "에 연결할 수 없어요.");
  // The lower bound tells a timeout from an immediate refusal, which has the same text.
  EXPECT_GE(took, 750ms);
  EXPECT_LT(took, 1200ms);
}

// Builds a status answer. The inner packet is finished first because the frame length also counts
// the id and the JSON length: 32 bytes of JSON are preceded by 0x22, 0x00, 0x20.
std::string framed_status(std::string_view json, int packet_id = 0) {
  std::string packet;
  append_varint(packet, packet_id);
  append_varint(packet, static_cast<std::int32_t>(json.size()));
  packet += json;
  std::string out;
  append_varint(out, static_cast<std::int32_t>(packet.size()));
  return out + packet;
}

TEST(PingServer, AnswersThatAreNoStatusHaveTheirTexts) {
  const std::string kJson = R"({"players":{"online":1,"max":2}})";
  struct Case {
    std::string name, reply, error;  // empty error: success
  };
  // The JSON length may equal the frame length (the frame then undercounts).
  const std::string padded = kJson + "   ";
  // kJson has 32 bytes and the padding makes n 35, below 128, so both lengths fit one VarInt byte.
  const int n = static_cast<int>(padded.size());
  const std::string json_length_equals_frame = bytes({n, 0, n}) + padded;
  // Several lengths sit just past a limit: 81 80 40 is 1 + 64 * 16384 = 1048577, one over 1 MiB,
  // and JSON length 6 exceeds its frame of 5. In the cut-short case 38 bytes are promised and 11
  // arrive.
  const Case cases[] = {
      {"well formed", framed_status(kJson), ""},
      {"JSON length equal to the frame length", json_length_equals_frame, ""},
      {"packet id 1", framed_status(kJson, 1), "서버 상태 응답 형식이 형식이 맞지 않아요."},
      {"JSON length 1", bytes({3, 0, 1}) + "{", "서버 상태 JSON 길이가 형식이 맞지 않아요."},
      {"JSON longer than the frame", bytes({5, 0, 6}) + "{}{}{}", "서버 상태 JSON 길이가 형식이 맞지 않아요."},
      {"frame length 1", bytes({1, 0}), "서버 상태 응답 길이가 형식이 맞지 않아요."},
      {"frame over 1 MiB", bytes({0x81, 0x80, 0x40}), "서버 상태 응답 길이가 형식이 맞지 않아요."},
      {"negative frame", bytes({0xff, 0xff, 0xff, 0xff, 0x0f}), "서버 상태 응답 길이가 형식이 맞지 않아요."},
      {"VarInt of five continued bytes", bytes({0x80, 0x80, 0x80, 0x80, 0x80}),
       "서버 상태 응답의 VarInt가 너무 길어요."},
      {"closed at once", "", "서버 상태 응답을 읽을 수 없어요: "},
      {"JSON cut short", bytes({40, 0, 38}) + "{\"players\":", "서버 상태 JSON을 읽을 수 없어요: "},
      {"no players", framed_status(R"({"description":"x"})"), "서버 상태에 접속자 정보가 없어요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = c.reply;
    std::string received;
    {
      LoopbackServer server([&received, reply](int fd) {
        // Port 1 serves to get the size: the port takes two fixed bytes, so the request to the
        // real port is just as long.
        received = LoopbackServer::read_some(fd, status_request_bytes("127.0.0.1", 1).size());
        LoopbackServer::write_all(fd, reply);
        ::shutdown(fd, SHUT_WR);
        // Sending is already shut down, so the client sees the end of a short reply instead of
        // waiting for its read limit.
        LoopbackServer::read_some(fd, SIZE_MAX);
      });
      auto counts = ping_server("127.0.0.1", server.port());
      if (c.error.empty()) {
        ASSERT_TRUE(counts) << counts.error();
        EXPECT_EQ(*counts, (PingSnapshot{1, 2}));
      } else {
        ASSERT_FALSE(counts);
        EXPECT_TRUE(counts.error().starts_with(c.error)) << counts.error();
      }
      // Every path closes the connection, so the peer sees the end.
    }
    // Read after the inner scope has ended the server, whose handler fills received by reference.
    // Comparing just the trailing status request leaves out the port, which varies.
    EXPECT_EQ(received.substr(received.size() - 2), bytes({0x01, 0x00}));
  }
}

TEST(PingServer, SilentServerFailsAtTheReadLimit) {
  LoopbackServer server([](int fd) { LoopbackServer::read_some(fd, SIZE_MAX); });
  auto start = std::chrono::steady_clock::now();
  auto counts = ping_server("127.0.0.1", server.port(), {.connect = 800ms, .io = 200ms});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(counts);
  EXPECT_TRUE(counts.error().starts_with("서버 상태 응답을 읽을 수 없어요: ")) << counts.error();
  EXPECT_GE(took, 180ms);
  EXPECT_LT(took, 1s);
}

}  // namespace
}  // namespace ov::console
