/*
 * Checks the RCON client in layers: reading settings from server.properties or pumpkin.toml,
 * validating the command text, encoding packets, and exchanging them over a loopback connection.
 * The fake server process covers the normal conversation, while LoopbackServer handlers send
 * answers that are malformed, oversized or absent. The handlers depend on the client's id sequence
 * within a connection: 1 for the login, 2 for the first command and 3 for the marker sent after
 * it, whose answer ends the reply. Changing that sequence breaks the scripted answers.
 */
#include "console/rcon.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <regex>

#include "support/temp_home.hpp"
#include "tools/fake_server_process.hpp"

namespace ov::console {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LoopbackServer;

const std::string kOff = "이 서버는 RCON이 꺼져 있어요. server.properties에서 enable-rcon=true로 바꾸고 서버를 다시 시작해주세요.";
const std::string kRefused = "명령은 줄 바꿈 없이 500자 이하로 입력해주세요.";

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RconSettings, StatusFollowsServerProperties) {
  struct Case {
    std::string text;
    RconStatus status;
  };
  // When RCON is off the status falls back to port 25575 and no password, whatever the file says.
  // The value must be exactly "true", so TRUE counts as off. A port that is empty, not a number or
  // outside the 16-bit range also gives 25575, but leaves RCON on; a leading plus sign is
  // accepted.
  const Case cases[] = {
      {"enable-rcon=true\nrcon.port=25580\nrcon.password=secret\n", {true, 25580, true}},
      {"enable-rcon=false\nrcon.port=25580\nrcon.password=secret\n", {false, 25575, false}},
      {"enable-rcon=true\nrcon.port=25580\nrcon.password=\n", {true, 25580, false}},
      {"enable-rcon=TRUE\nrcon.password=secret\n", {false, 25575, false}},
      {"enable-rcon=true\nrcon.port=abc\nrcon.password=x\n", {true, 25575, true}},
      {"enable-rcon=true\nrcon.port=70000\nrcon.password=x\n", {true, 25575, true}},
      {"enable-rcon=true\nrcon.port=-1\nrcon.password=x\n", {true, 25575, true}},
      {"enable-rcon=true\nrcon.port=\nrcon.password=x\n", {true, 25575, true}},
      {"enable-rcon=true\nrcon.port=+25590\nrcon.password=x\n", {true, 25590, true}},
      // Windows line ends, spaces around keys and values, the last key wins.
      {"  enable-rcon = true \r\nrcon.port = 1\r\nrcon.port=2\r\nrcon.password=x\r\n", {true, 2, true}},
      {"enable-rcon=true\nenable-rcon=false\n", {false, 25575, false}},
      // A comment's key matches nothing.
      {"#enable-rcon=true\n", {false, 25575, false}},
      {"", {false, 25575, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rcon_status(parse_rcon_properties(c.text)), c.status);
  }
}

TEST(RconSettings, PasswordEscapesAreResolved) {
  struct Case {
    std::string raw, password;
  };
  const Case cases[] = {
      {"pa\\:ss", "pa:ss"},         {"a\\\\b", "a\\b"},         {"\\t\\n\\r\\f", "\t\n\r\f"},
      {"caf\\u00e9", "caf\xc3\xa9"}, {"\\u12", "u12"},           {"\\uD800", "\xef\xbf\xbd"},
      {"\\=\\ x", "= x"},           {"end\\", "end"},           {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto settings = parse_rcon_properties("enable-rcon=true\nrcon.password=" + c.raw + "\n");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->password, c.password);
  }
}

TEST(RconSettings, PumpkinTomlGivesPortAndPassword) {
  struct Case {
    const char* toml;
    std::optional<RconSettings> expected;
  };
  // The port is what follows the colon in address; the host is dropped, and a missing or
  // out-of-range port gives 25575. enabled must be a TOML boolean, so the string "true" leaves
  // RCON off, and a file that does not parse counts as off too rather than as an error.
  const Case cases[] = {
      {"[networking.rcon]\nenabled = true\naddress = \"0.0.0.0:25590\"\npassword = \"s3cret\"\n",
       RconSettings{25590, "s3cret"}},
      {"networking.rcon.enabled = true\nnetworking.rcon.address = \" 10.0.0.1:+25591 \"\n", RconSettings{25591, ""}},
      {"[networking.rcon]\nenabled = true\n", RconSettings{25575, ""}},
      {"[networking.rcon]\nenabled = true\naddress = \"0.0.0.0\"\n", RconSettings{25575, ""}},
      {"[networking.rcon]\nenabled = true\naddress = \"0.0.0.0:70000\"\n", RconSettings{25575, ""}},
      {"[networking.rcon]\nenabled = \"true\"\n", std::nullopt},
      {"[networking.rcon]\nenabled = false\npassword = \"x\"\n", std::nullopt},
      {"[networking.java]\naddress = \"0.0.0.0:25565\"\n", std::nullopt},
      {"[networking.rcon\nenabled = true\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(parse_pumpkin_rcon(c.toml), c.expected);
  }
}

TEST(RconSettings, EachCoreReadsItsOwnFile) {
  test::TempDir dir;
  // The two files name different ports, 25580 and 25581, so the result shows which one was read.
  test::write_file(dir.path() / "server.properties", "enable-rcon=true\nrcon.port=25580\nrcon.password=props\n");
  test::write_file(dir.path() / "pumpkin.toml", "[networking.rcon]\nenabled = true\naddress = \"0.0.0.0:25581\"\n");
  ServerInstance server;
  server.path = dir.path().string();
  server.core = "Paper";
  EXPECT_EQ(read_rcon_settings(server), (RconSettings{25580, "props"}));
  server.core = "Pumpkin";
  EXPECT_EQ(read_rcon_settings(server), (RconSettings{25581, ""}));
  std::filesystem::remove(dir.path() / "pumpkin.toml");
  EXPECT_EQ(read_rcon_settings(server), std::nullopt) << "no pumpkin.toml: off, server.properties is not asked";
}

TEST(RconSettings, UnreadableFileMeansOff) {
  test::TempDir dir;
  EXPECT_EQ(read_rcon_properties(dir.path() / "server.properties"), std::nullopt);
  // The byte 0xff cannot occur in UTF-8, and one such byte makes the whole file count as
  // unreadable. The next write differs by that byte alone and is accepted.
  test::write_file(dir.path() / "server.properties", "enable-rcon=true\nrcon.password=x\xff\n");
  EXPECT_EQ(read_rcon_properties(dir.path() / "server.properties"), std::nullopt);
  test::write_file(dir.path() / "server.properties", "enable-rcon=true\nrcon.password=x\n");
  EXPECT_EQ(read_rcon_properties(dir.path() / "server.properties"), (RconSettings{25575, "x"}));
}

TEST(RconCommandText, TrimmedAndLimitedTo500Characters) {
  struct Case {
    std::string command;
    std::optional<std::string> sent;  // none: refused
  };
  const std::string korean500 = repeat("가", 500);  // 1,500 bytes
  // Trimming comes before both checks: a line break at the end is removed and harmless, while one
  // inside the command is refused, and outer spaces do not count towards the limit. The limit
  // counts characters, not bytes, so 500 Korean characters pass although they take 1,500 bytes.
  const Case cases[] = {
      {"  list  ", "list"},
      {"\t say hi \n", "say hi"},
      {repeat("a", 500), repeat("a", 500)},
      {korean500, korean500},
      {" " + korean500 + " ", korean500},
      {repeat("a", 501), std::nullopt},
      {repeat("가", 501), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"say a\nstop", std::nullopt},
      {"say a\rstop", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 40));
    auto checked = check_rcon_command(c.command);
    if (c.sent) {
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_EQ(*checked, *c.sent);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), kRefused);
    }
  }
}

TEST(RconPackets, IdsRunFromOneAndWrapToOne) {
  // Ids stay positive. In RCON a login answer with id -1 means a wrong password, so a request must
  // not use it. INT32_MAX goes to 1 without being incremented, which would be signed overflow, and
  // 0 or a negative id also leads back to 1.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 2}, {41, 42}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, 1}, {0, 1}, {-1, 1}, {INT32_MIN, 1}};
  for (auto [id, next] : cases) EXPECT_EQ(next_rcon_id(id), next) << id;
}

TEST(RconPackets, WireLayoutIsLittleEndianWithTwoZeroBytes) {
  // The length field does not count itself: 4 bytes of id, 4 of type, 2 of "pw" and 2 closing
  // zeros make 12, or 16 bytes on the wire. An empty body gives the minimum of 10. The explicit
  // sizes 16 and 14 are needed because the literals contain zero bytes.
  EXPECT_EQ(encode_rcon_packet(1, kRconLogin, "pw"),
            std::string("\x0c\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00pw\x00\x00", 16));
  EXPECT_EQ(encode_rcon_packet(-1, kRconCommand, ""),
            std::string("\x0a\x00\x00\x00\xff\xff\xff\xff\x02\x00\x00\x00\x00\x00", 14));
}

// ---- against the fake server ----

class RconAgainstFake : public ::testing::Test {
 protected:
  // The files must be in place before the process starts, since it runs in that folder. The port
  // file is awaited after the "Done (" line because the RCON port is not known in advance: the
  // properties have rcon.port=0, and the server reports the port it listens on.
  void SetUp() override {
    test::write_file(dir_.path() / "server.jar", "PK");
    fs::copy_file(test::fake_fixture("server.properties"), dir_.path() / "server.properties");
    fs::copy_file(test::fake_fixture("network.txt"), dir_.path() / "fake-scenario.txt");
    run_.emplace(dir_.path(), test::ServerRun::java_argv());
    ASSERT_TRUE(run_->wait_for_line("Done ("));
    auto port = test::wait_for_file_line(dir_.path() / "fake-rcon-port.txt", 15s);
    ASSERT_TRUE(port);
    port_ = static_cast<std::uint16_t>(std::stoi(*port));
    // What the server listens on now, as the owner would have written it.
    auto props = test::read_file(dir_.path() / "server.properties");
    // Without this the client would read port 0 from the file. The match covers just that key, so
    // the escaped password stays as it was.
    props = std::regex_replace(props, std::regex("rcon\\.port=0"), "rcon.port=" + *port);
    test::write_file(dir_.path() / "server.properties", props);
  }

  // Runs the steps of a command in order: read the settings, check the text, then connect and
  // send. An RCON that is off is reported before a bad command. The off text comes from this
  // helper itself, so a test that expects kOff checks that read_rcon_properties returned nothing.
  Result<std::string> send(std::string_view command) {
    auto settings = read_rcon_properties(dir_.path() / "server.properties");
    if (!settings) return fail(kOff);
    auto checked = check_rcon_command(command);
    if (!checked) return checked;
    return send_local_rcon(*settings, *checked);
  }

  // Members are destroyed in reverse order, so run_ goes before the folder its process works in.
  // It is optional because it can be constructed only after SetUp has written the files.
  test::TempDir dir_;
  std::optional<test::ServerRun> run_;
  std::uint16_t port_ = 0;
};

TEST_F(RconAgainstFake, AnswersWithTheEscapedPasswordFromServerProperties) {
  auto answer = send("  list  ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "There are 3 of a max of 20 players online: ");
}

TEST_F(RconAgainstFake, WrongPasswordHasItsText) {
  // This is the password as it stands in the file, backslash included. Its refusal shows that
  // connect sends the text unchanged, and that resolving escapes is the job of the settings
  // parser.
  auto client = RconClient::connect("127.0.0.1", port_, "pa\\:ss word");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), "RCON 비밀번호가 맞지 않아요.");
}

TEST_F(RconAgainstFake, FiveHundredKoreanCharactersArriveWhole) {
  // The fake quotes an unknown command back, so the answer shows what arrived.
  const std::string korean500 = repeat("가", 500);
  auto answer = send(" " + korean500 + " ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Unknown or incomplete command, see below for error\n" + korean500 + "<--[HERE]");
  // One character more, 501 in all, is stopped by check_rcon_command before a connection is
  // opened.
  auto refused = send(korean500 + "가");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kRefused);
}

TEST_F(RconAgainstFake, AnswerSplitOverPacketsIsJoinedInOrder) {
  auto answer = send("lines 600");  // about 9 KB: three packets
  ASSERT_TRUE(answer) << answer.error();
  std::string expected;
  // The line break goes before each line but the first, so the expected text has none at the end.
  for (int i = 1; i <= 600; ++i) expected += (i > 1 ? "\n" : "") + ("Line " + std::to_string(i) + " of 600");
  EXPECT_EQ(*answer, expected);
}

TEST_F(RconAgainstFake, OneConnectionCarriesSeveralCommands) {
  auto client = RconClient::connect("127.0.0.1", port_, "pa:ss word");
  ASSERT_TRUE(client) << client.error();
  // A leftover packet from one command, such as the answer to its marker, would show up in the
  // next answer. The final check compares a full text to catch that.
  for (const char* command : {"echo one", "tps", "echo two"}) {
    auto answer = client->execute(command);
    ASSERT_TRUE(answer) << answer.error();
  }
  EXPECT_EQ(client->execute("echo three"), "three");
}

TEST_F(RconAgainstFake, OffWhenServerPropertiesSaySo) {
  test::write_file(dir_.path() / "server.properties", "enable-rcon=false\nrcon.password=pa\\:ss word\n");
  auto answer = send("list");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kOff);
}

TEST(RconAgainstFakePrelude, EmptyAnswerBeforeTheLoginAnswerIsSkipped) {
  test::TempDir dir;
  test::write_file(dir.path() / "server.jar", "PK");
  // The scenario makes the server send an empty answer ahead of the login answer. A client that
  // took the first packet for the login result would fail here.
  test::write_file(dir.path() / "fake-scenario.txt", "rcon-prelude\nrcon 0 secret\ndone\n");
  test::ServerRun run(dir.path(), test::ServerRun::java_argv());
  auto port = test::wait_for_file_line(dir.path() / "fake-rcon-port.txt", 15s);
  ASSERT_TRUE(port);
  auto answer = send_local_rcon({static_cast<std::uint16_t>(std::stoi(*port)), "secret"}, "echo ok");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "ok");
}

// ---- failures that a well-behaved server never shows ----

TEST(RconConnect, RefusedBeforeOrWithoutAConnection) {
  const std::uint16_t port = test::closed_port();
  struct Case {
    std::string host, password, error;
  };
  // The port is closed throughout, so the texts show the order of the checks: an empty password
  // and an address that is not dotted IPv4 are refused before connecting. "localhost" is not
  // looked up. The last case alone gets as far as the port.
  const Case cases[] = {
      {"127.0.0.1", "",
       "RCON 비밀번호가 비어 있어요. server.properties의 rcon.password를 확인해주세요."},
      {"localhost", "x", "RCON 주소가 형식이 맞지 않아요: localhost:" + std::to_string(port)},
      {"::1", "x", "RCON 주소가 형식이 맞지 않아요: ::1:" + std::to_string(port)},
      {"127.0.0.1", "x",
       "RCON 포트 " + std::to_string(port) +
           "에 연결할 수 없어요. server.properties에서 enable-rcon=true인지 확인해주세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + "/" + c.password);
    auto start = std::chrono::steady_clock::now();
    auto client = RconClient::connect(c.host, port, c.password);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
}

TEST(RconConnect, HostThatNeverAnswersFailsAtTheConnectLimit) {
  LoopbackServer silent(nullptr, /*accept=*/false);
  auto start = std::chrono::steady_clock::now();
  auto client = RconClient::connect("127.0.0.1", silent.port(), "x", {.connect = 300ms, .io = 1s});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), "RCON 포트 " + std::to_string(silent.port()) +
                                "에 연결할 수 없어요. server.properties에서 enable-rcon=true인지 확인해주세요.");
  // Both limits differ, 300 ms to connect and 1 s to read, so a result between the bounds shows
  // that the connect limit ended the call. The 20 ms below it allow for timer inaccuracy.
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 1s);
}

// A peer that answers the login, then replies to the command with `reply`.
std::function<void(int)> answering(std::string reply) {
  // The reply is captured by value because the handler runs after this function has returned.
  return [reply](int fd) {
    // A login packet is 14 bytes plus the password, here 15 in total. Reading all of it keeps the
    // later one-byte read from being satisfied by the rest of the login.
    LoopbackServer::read_some(fd, 14 + 1);  // login "x"
    LoopbackServer::write_all(fd, encode_rcon_packet(1, kRconCommand, ""));
    // One byte is enough to know that the command is on its way; the reply must not be sent during
    // the login.
    LoopbackServer::read_some(fd, 1);
    LoopbackServer::write_all(fd, reply);
    LoopbackServer::read_some(fd, SIZE_MAX);  // until the client closes
  };
}

std::string raw_length(std::int32_t length) {
  std::string out;
  // The cast to unsigned makes the shift well defined for negative lengths. For example, -14
  // becomes F2 FF FF FF, lowest byte first.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<std::uint32_t>(length) >> (8 * i)) & 0xff));
  return out;
}

TEST(RconAnswers, MalformedOrMissingAnswersHaveTheirTexts) {
  struct Case {
    std::string name, reply, error_prefix;
  };
  const std::string kLength = "RCON 응답 길이가 형식이 맞지 않아요.";
  const std::string kRead = "RCON 응답을 읽을 수 없어요: ";
  // A packet needs at least 10 bytes for id, type and two zeros, so 9 is too short; the next case
  // is one byte over the upper limit. In the mid-packet case 20 bytes are announced and 5 arrive,
  // so the length passes and the read fails.
  const Case cases[] = {
      {"length 9", raw_length(9) + std::string(9, '\0'), kLength},
      {"length over 4 MiB", raw_length(4 * 1024 * 1024 + 1), kLength},
      {"negative length", raw_length(-14), kLength},
      {"closed mid-packet", raw_length(20) + std::string(5, '\0'), kRead},
      {"closed before any byte", "", kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = c.reply;
    // Plays the same login as answering(), but shuts its sending side after the reply. The client
    // then meets the end of the data at once instead of running into its 2 s read limit.
    LoopbackServer server([reply](int fd) {
      LoopbackServer::read_some(fd, 15);
      LoopbackServer::write_all(fd, encode_rcon_packet(1, kRconCommand, ""));
      LoopbackServer::read_some(fd, 1);
      LoopbackServer::write_all(fd, reply);
      ::shutdown(fd, SHUT_WR);
      LoopbackServer::read_some(fd, SIZE_MAX);
    });
    auto client = RconClient::connect("127.0.0.1", server.port(), "x", {.connect = 1s, .io = 2s});
    ASSERT_TRUE(client) << client.error();
    auto answer = client->execute("list");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(c.error_prefix)) << answer.error();
  }
}

TEST(RconAnswers, LargestAllowedAnswerIsRead) {
  // 4 MiB exactly, for the command; then the marker's answer.
  std::string body(4 * 1024 * 1024 - 10, 'a');
  // With 10 bytes for id, type and zeros, the length field is exactly 4 MiB, the largest value
  // accepted. Id 2 belongs to the command and id 3 to the marker, which completes the answer.
  LoopbackServer server(answering(encode_rcon_packet(2, kRconAnswer, body) +
                                  encode_rcon_packet(3, kRconAnswer, "")));
  auto client = RconClient::connect("127.0.0.1", server.port(), "x");
  ASSERT_TRUE(client) << client.error();
  auto answer = client->execute("big");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->size(), body.size());
}

TEST(RconAnswers, OtherIdsAreIgnoredAndInvalidUtf8IsReplaced) {
  // Id 77 matches neither request and is skipped. The two packets with id 2 are joined, the stray
  // byte E9 becoming EF BF BD. The marker's id 3 ends the answer, so "late" is left out even
  // though it has the command's id.
  LoopbackServer server(answering(encode_rcon_packet(77, kRconAnswer, "noise") +
                                  encode_rcon_packet(2, kRconAnswer, "caf\xe9 ") +
                                  encode_rcon_packet(2, kRconAnswer, "ok") +
                                  encode_rcon_packet(3, kRconAnswer, "") +
                                  encode_rcon_packet(2, kRconAnswer, "late")));
  auto client = RconClient::connect("127.0.0.1", server.port(), "x");
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->execute("x"), "caf\xef\xbf\xbd ok");
}

TEST(RconAnswers, SilentServerFailsAtTheReadLimit) {
  LoopbackServer server([](int fd) {
    LoopbackServer::read_some(fd, 15);
    LoopbackServer::write_all(fd, encode_rcon_packet(1, kRconCommand, ""));
    LoopbackServer::read_some(fd, SIZE_MAX);
  });
  auto client = RconClient::connect("127.0.0.1", server.port(), "x", {.connect = 1s, .io = 300ms});
  ASSERT_TRUE(client) << client.error();
  // The clock starts after the login has succeeded, so the time measured is that of execute alone.
  auto start = std::chrono::steady_clock::now();
  auto answer = client->execute("list");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("RCON 응답을 읽을 수 없어요: ")) << answer.error();
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace ov::console
