// Reading and writing the game port in each core's configuration file.
#include <gtest/gtest.h>

#include "servers/port.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Reads and writes the game port in real files within a temporary folder. server() builds an
// unsaved record whose core picks the configuration file and whose port is the fallback for
// reading; writing takes just the folder, core and port. Tests add files step by step, so the
// order matters: each new file changes which source wins for the next read.
class ServerPort : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path folder() { return dir.path(); }
  ServerInstance server(const std::string& core, uint16_t port = 25565) {
    ServerInstance s;
    s.core = core;
    s.path = folder().string();
    s.port = port;
    return s;
  }
};

TEST_F(ServerPort, ParsesOnlyPlainDecimalPorts) {
  // One leading plus sign and leading zeros are accepted, and 0 counts as a port. 65536 is one
  // more than uint16_t can hold and gives no value instead of wrapping to 0.
  struct Case {
    std::string text;
    std::optional<uint16_t> port;
  } cases[] = {{"25565", 25565}, {"+80", 80},           {"0", 0},           {"65535", 65535},
               {"65536", {}},    {"-1", {}},            {"", {}},           {"25 565", {}},
               {"abc", {}},      {"++1", {}},           {"0000025565", 25565}};
  for (const Case& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << c.text;
}

TEST_F(ServerPort, ReadsTheFileOfTheCoreThenServerPropertiesThenTheRecord) {
  EXPECT_EQ(read_server_port(server("Paper", 25570)), 25570);  // no file at all
  // The first usable line wins: abc is no number and 70000 is out of range, so both are passed
  // over, 25580 is taken despite its spaces, and the final 1 is not reached.
  test::write_file(folder() / "server.properties",
                   "motd=x\nserver-port=abc\n  server-port = 70000\n server-port =  25580 \nserver-port=1\n");
  EXPECT_EQ(read_server_port(server("Paper")), 25580);
  EXPECT_EQ(read_server_port(server("Velocity")), 25580);  // no velocity.toml
  // With its own file present, Velocity no longer reads server.properties, which still says 25580.
  test::write_file(folder() / "velocity.toml", "# proxy\nbind = \"0.0.0.0:25577\"\n");
  EXPECT_EQ(read_server_port(server("Velocity")), 25577);
  test::write_file(folder() / "config.yml", "listeners:\n- host: 0.0.0.0:25590\n  host: 0.0.0.0:25591\n");
  EXPECT_EQ(read_server_port(server("BungeeCord")), 25591);  // "- host:" does not begin with host:
  // Pumpkin never falls back to server.properties
  EXPECT_EQ(read_server_port(server("Pumpkin", 25599)), 25599);
  // The address in the file now outranks the 25599 of the record.
  test::write_file(folder() / "pumpkin.toml", "[networking.java]\naddress = \"0.0.0.0:25601\"\n");
  EXPECT_EQ(read_server_port(server("Pumpkin", 25599)), 25601);
}

TEST_F(ServerPort, WritesServerPropertiesWithLineFeedsAndTheQueryPort) {
  test::write_file(folder() / "server.properties",
                   "#Minecraft server properties\r\nmotd=A Server\r\nserver-port=25565\r\n  query.port=25565\r\nlevel-name=world\r\n");
  // Both port lines change together, the indented query.port losing its indent, while the other
  // lines keep their text and place.
  ASSERT_TRUE(write_server_port(folder(), "Paper", 25568));
  EXPECT_EQ(test::read_file(folder() / "server.properties"),
            "#Minecraft server properties\nmotd=A Server\nserver-port=25568\nquery.port=25568\nlevel-name=world\n");

  test::write_file(folder() / "server.properties", "motd=x");
  // The last line has no line feed, so one is added before the new line; otherwise the two would
  // run together. No query.port line is made where there was none.
  ASSERT_TRUE(write_server_port(folder(), "Vanilla", 25570));
  EXPECT_EQ(test::read_file(folder() / "server.properties"), "motd=x\nserver-port=25570\n");

  fs::remove(folder() / "server.properties");
  // For this core a missing server.properties is created, unlike the proxy files below.
  ASSERT_TRUE(write_server_port(folder(), "Vanilla", 25571));
  EXPECT_EQ(test::read_file(folder() / "server.properties"), "server-port=25571\n");
}

TEST_F(ServerPort, WritesProxyFilesOnlyWhenTheyExist) {
  // A missing proxy file is a success that writes nothing, and the port does not land in
  // server.properties instead.
  ASSERT_TRUE(write_server_port(folder(), "Velocity", 25580));
  EXPECT_FALSE(fs::exists(folder() / "velocity.toml"));
  EXPECT_FALSE(fs::exists(folder() / "server.properties"));
  test::write_file(folder() / "velocity.toml", "motd = \"x\"\nbind = \"127.0.0.1:25577\"\n");
  ASSERT_TRUE(write_server_port(folder(), "Velocity", 25580));
  EXPECT_EQ(test::read_file(folder() / "velocity.toml"), "motd = \"x\"\nbind = \"0.0.0.0:25580\"\n");
  test::write_file(folder() / "config.yml", "listeners:\n  host: 0.0.0.0:25577\n");
  // The host line keeps its two spaces of indent, which matter in YAML because they place it under
  // listeners.
  ASSERT_TRUE(write_server_port(folder(), "BungeeCord", 25581));
  EXPECT_EQ(test::read_file(folder() / "config.yml"), "listeners:\n  host: 0.0.0.0:25581\n");
}

TEST_F(ServerPort, SetConfigLineReplacesTheFirstMatchOrAppends) {
  // Only the first bind line is replaced, and the text gains its missing final line feed.
  EXPECT_EQ(set_config_line("a = 1\nbind = x\nbind = y", "bind", "bind = z"), "a = 1\nbind = z\nbind = y\n");
  // The key must match as a whole: "binder" merely begins with "bind", so the line is appended.
  EXPECT_EQ(set_config_line("binder = 1\n", "bind", "bind = z"), "binder = 1\nbind = z\n");
  // Empty text gives no blank first line, and the new line goes in exactly as passed, indent
  // included.
  EXPECT_EQ(set_config_line("", "host", "  host: h"), "  host: h\n");
}

TEST_F(ServerPort, PumpkinKeepsItsHost) {
  // The IPv6 host holds colons of its own, so only the number after the last one is the port. The
  // host, the quotes and the trailing comment all have to survive.
  test::write_file(folder() / "pumpkin.toml", "# c\n[networking.java]\naddress = \"[::]:25565\" # game\n");
  ASSERT_TRUE(write_server_port(folder(), "Pumpkin", 25570));
  EXPECT_EQ(test::read_file(folder() / "pumpkin.toml"), "# c\n[networking.java]\naddress = \"[::]:25570\" # game\n");
  fs::remove(folder() / "pumpkin.toml");
  // As with the proxies, a missing file counts as success and is not created.
  ASSERT_TRUE(write_server_port(folder(), "Pumpkin", 25570));
  EXPECT_FALSE(fs::exists(folder() / "pumpkin.toml"));
}

}  // namespace
}  // namespace ov
