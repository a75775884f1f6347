// The MCP endpoint over real HTTP on loopback: raw sockets for what clients
// would not send, curl, Python's http.client and the MCP SDK's own client.
#include <gtest/gtest.h>

#include <fstream>

#include "agents/claude_cli.hpp"
#include "mcp/stand_in_commands.hpp"
#include "support/program.hpp"
#include "web/web_testing.hpp"

namespace ov::test {
namespace {

class McpEndpointTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    add_server("A", "");
    add_server("B", "");
    mcp::McpOptions options;
    options.port = 0;
    options.registry = &stand_in::stand_in_table();
    app.mcp().configure(options);
    auto config = agents::start_mcp_for_session(app, "A");
    ASSERT_TRUE(config) << config.error();
    port = *app.mcp().port();
    token = app.mcp().token_for("A");
  }

  // curl's status and body.
  std::pair<int, std::string> curl(std::vector<std::string> args) {
    std::vector<std::string> argv = {"curl", "-s", "-S", "-i", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    Finished done = run_program(argv);
    size_t end = done.out.find("\r\n\r\n");
    if (done.out.size() < 12 || end == std::string::npos) return {0, done.err};
    return {std::stoi(done.out.substr(9, 3)), done.out.substr(end + 4)};
  }
  std::string url(std::string_view path = "/mcp") { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }
  std::string bearer() { return "Authorization: Bearer " + token; }

  HttpReply raw(const std::string& head_lines, std::string_view body = "", std::string_view target = "/mcp") {
    Client client(port);
    client.send("POST " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + head_lines +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
    return client.read_reply(5s);
  }

  // Replies of Python's http.client to the requests.
  std::vector<Json> python(const Json& requests) {
    write_file(home() / "requests.json", requests.dump());
    Finished done = run_program({"/bin/sh", "-c", "python3 " OV_SOURCE_DIR "/tests/mcp/http_client.py " +
                                                      std::to_string(port) + " < " + (home() / "requests.json").string()});
    EXPECT_TRUE(done.status.success()) << done.err;
    std::vector<Json> out;
    std::stringstream lines(done.out);
    for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
    return out;
  }
  Json call(const std::string& tool, Json arguments = Json::object()) {
    return {{"headers", {{"Authorization", "Bearer " + token}}},
            {"json", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                      {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}}}};
  }

  uint16_t port = 0;
  std::string token;
};

TEST_F(McpEndpointTest, TheChecksComeInTheirOrder) {
  EXPECT_EQ(curl({"-X", "POST", url("/MCP")}), std::make_pair(404, std::string("not found")));
  EXPECT_EQ(curl({"-X", "POST", url("/mcp/"), "-H", bearer()}), std::make_pair(404, std::string("not found")));
  EXPECT_EQ(curl({"-X", "POST", url(), "-H", "Origin: http://localhost.evil", "-H", bearer(), "-d", "[]"}),
            std::make_pair(403, std::string("origin")));
  EXPECT_EQ(curl({"-X", "POST", url(), "-d", "[]"}), std::make_pair(401, std::string(R"({"error":"unauthorized"})")));
  EXPECT_EQ(curl({url(), "-H", bearer()}), std::make_pair(405, std::string("method")));
  Client sender(port);
  sender.send("POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nContent-Length: 16777217\r\n\r\n");
  HttpReply large = sender.read_reply(5s);
  EXPECT_EQ(large.status, 400);
  EXPECT_EQ(large.body, "too large");
  auto empty = curl({"-X", "POST", url(), "-H", bearer(), "-d", "[]"});
  EXPECT_EQ(empty, std::make_pair(202, std::string()));
  // a token works for its own server alone
  EXPECT_EQ(curl({"-X", "POST", url("/mcp?server=B"), "-H", bearer(), "-d", "[]"}).first, 401);
  EXPECT_EQ(curl({"-X", "POST", url("/mcp?a=1&server=A"), "-H", bearer(), "-d", "[]"}).first, 202);
  EXPECT_EQ(curl({"-X", "POST", url("/mcp?server="), "-H", bearer(), "-d", "[]"}).first, 202);

  HttpReply reply = raw(bearer() + "\r\n", "[]");
  EXPECT_EQ(reply.head, "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n");
}

TEST_F(McpEndpointTest, TokensOriginsAndBodies) {
  struct Case {
    std::string head;
    int status;
  } cases[] = {
      {"Authorization: bearer " + token + "\r\n", 401},
      {"Authorization: Bearer " + token.substr(1) + "\r\n", 401},
      {"Authorization: Bearer " + token + "0\r\n", 401},
      {"Authorization: Bearer " + token + "   \r\n", 202},
      {"Origin: http://localhost:3000\r\nAuthorization: Bearer " + token + "\r\n", 202},
      {"Origin: https://127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n", 202},
      {"Origin: null\r\nAuthorization: Bearer " + token + "\r\n", 403},
      {"Origin: http://evil\r\nOrigin: http://127.0.0.1:1\r\nAuthorization: Bearer " + token + "\r\n", 202},
      {"origin: http://127.0.0.1\r\nORIGIN: HTTP://127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n", 403},
  };
  for (const Case& c : cases) EXPECT_EQ(raw(c.head, "[]").status, c.status) << c.head;

  // a length that is no number counts as none, and nothing is no JSON
  HttpReply garbled = raw(bearer() + "\r\nContent-Length: abc\r\n");
  EXPECT_EQ(garbled.status, 400);
  EXPECT_EQ(garbled.body, R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(raw(bearer() + "\r\n", std::string(100000, '[')).status, 400);  // too deep to answer
  HttpReply batch = raw(bearer() + "\r\n", R"([{"jsonrpc":"2.0","id":"x","method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"}])");
  EXPECT_EQ(batch.status, 200);
  EXPECT_EQ(batch.body, R"([{"id":"x","jsonrpc":"2.0","result":{}}])");

  // a body that stops short is dropped once a read waits too long
  mcp::McpEndpoint impatient;
  mcp::McpOptions options;
  options.port = 0;
  options.read_timeout = 300ms;
  impatient.configure(options);
  ASSERT_TRUE(impatient.start(app));
  Client slow(*impatient.port());
  slow.send("POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + impatient.token_for("A") +
            "\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_TRUE(slow.closed_by_server(3s));
  EXPECT_EQ(slow.read_reply(100ms).status, 0);

  // an id with another character than letters and digits travels encoded
  add_server("a b", "");
  ASSERT_TRUE(agents::start_mcp_for_session(app, "a b"));
  Json config = Json::parse(read_file(app_dir() / "claude-mcp-a_b.json"));
  std::string url = config["mcpServers"]["drovank"]["url"];
  EXPECT_TRUE(url.ends_with("/mcp?server=a%20b")) << url;
  std::string other = app.mcp().token_for("a b");
  EXPECT_NE(other, token);
  EXPECT_EQ(raw("Authorization: Bearer " + other + "\r\n", "[]", "/mcp?server=a%20b").status, 202);
  EXPECT_EQ(raw("Authorization: Bearer " + other + "\r\n", "[]", "/mcp?server=A").status, 401);
}

TEST_F(McpEndpointTest, ToolsOverPythonsHttpClient) {
  write_file(fs::path(stored_instances_of("A").path) / "long.txt", std::string(70000, 'a'));
  Json init = {{"headers", {{"Authorization", "Bearer " + token}, {"Origin", "http://localhost"}}},
               {"json", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", {{"protocolVersion", "2024-11-05"}}}}}};
  Json latest = init;
  latest["json"]["params"]["protocolVersion"] = "2099-01-01";  // not one this endpoint speaks
  Json list = init;
  list["json"] = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}};
  std::vector<Json> replies = python(Json::array({
      init, latest, list, call("list_servers"), call("server_status", {{"server", "B"}}),
      call("delete_file", {{"path", "/"}}), call("write_file", {{"path", "a/b/c/x.txt"}, {"content", "hi"}}),
      call("read_file", {{"path", "long.txt"}}),
  }));
  ASSERT_EQ(replies.size(), 8u);
  for (const Json& r : replies) {
    EXPECT_EQ(r["status"], 200) << r.dump();
    EXPECT_EQ(r["type"], "application/json");
  }
  auto body = [&](size_t i) { return Json::parse(replies[i]["body"].get<std::string>()); };
  EXPECT_EQ(body(0)["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(body(1)["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(body(1)["result"]["serverInfo"].dump(), R"({"name":"drovank","version":"0.8.3"})");
  Json tools = body(2)["result"]["tools"];
  ASSERT_EQ(tools.size(), 29u);
  EXPECT_EQ(tools.front()["name"], "list_servers");
  EXPECT_EQ(tools.back()["name"], "create_backup");
  auto text = [&](size_t i) { return body(i)["result"]["content"][0]["text"].get<std::string>(); };
  Json servers = Json::parse(text(3));
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["id"], "A");
  EXPECT_EQ(body(4)["result"]["isError"], true);
  EXPECT_EQ(text(5), "Refusing to trash the whole server folder.");
  EXPECT_EQ(body(5)["result"]["isError"], true);
  EXPECT_EQ(text(6), "Created a/b/c/x.txt.");
  EXPECT_FALSE(body(6)["result"].contains("isError"));
  EXPECT_EQ(read_file(fs::path(stored_instances_of("A").path) / "a/b/c/x.txt"), "hi");
  EXPECT_TRUE(text(7).ends_with("\n… (잘림: 전체 70000자)"));
  EXPECT_EQ(text(7).size(), 60000 + std::string("\n… (잘림: 전체 70000자)").size());
}

TEST_F(McpEndpointTest, TheSdkClientListsTheSameTools) {
  Finished done = run_program({"node", OV_SOURCE_DIR "/tests/mcp/mcp_sdk_client.mjs", OV_SOURCE_DIR "/frontend",
                               url(), token},
                              60s);
  ASSERT_TRUE(done.status.success()) << done.out << done.err;
  Json seen = Json::parse(done.out);
  EXPECT_EQ(seen["server"].dump(), R"({"name":"drovank","version":"0.8.3"})");
  EXPECT_EQ(seen["count"], 29);
  EXPECT_EQ(seen["names"].front(), "list_servers");
  EXPECT_EQ(seen["names"].back(), "create_backup");
  Json servers = Json::parse(seen["servers"].get<std::string>());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["id"], "A");
}

// A reply larger than the socket holds at once (a batch of forty long
// reads) goes out whole to a client that reads it late.
TEST_F(McpEndpointTest, AReplyLargerThanTheSocketHoldsGoesOutWholeToAClientThatReadsLate) {
  write_file(fs::path(stored_instances_of("A").path) / "long.txt", std::string(70000, 'a'));
  Json batch = Json::array();
  for (int i = 0; i < 40; ++i)
    batch.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                     {"params", {{"name", "read_file"}, {"arguments", {{"path", "long.txt"}}}}}});
  const std::string body = batch.dump();
  Client late(port, nullptr, 4096);
  late.send("POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::this_thread::sleep_for(500ms);
  HttpReply reply = late.read_reply(10s);
  EXPECT_EQ(reply.status, 200);
  Json answers = Json::parse(reply.body, nullptr, false);
  ASSERT_TRUE(answers.is_array()) << reply.body.size() << " bytes of the reply came";
  ASSERT_EQ(answers.size(), 40u);
  for (const Json& answer : answers)
    EXPECT_EQ(answer["result"]["content"][0]["text"].get<std::string>().size(),
              60000 + std::string("\n… (잘림: 전체 70000자)").size());
}

// A request at work that stays a while: a read of the stand-in's held path.
std::string held_call(const std::string& token, std::string_view target = "/mcp") {
  const std::string body =
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"held"}}})";
  return "POST " + std::string(target) + " HTTP/1.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A place is taken by a whole request with a valid token, never by a
// connection: idle ones, heads still coming and bodies that stop coming
// wait apart, however many. With every place at work a ninth whole request
// waits for one and is answered; a refusal needs none.
TEST_F(McpEndpointTest, ANinthRequestWaitsForAPlaceAndIsAnsweredAndIdleConnectionsTakeNoPlace) {
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<Client>(port));
    if (i % 3 == 1) idle.back()->send("POST /mcp HTTP/1.1\r\n");
    if (i % 3 == 2) idle.back()->send("POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nContent-Length: 2\r\n\r\n[");
  }
  ASSERT_TRUE(eventually([&] { return app.mcp().waiting() == 40; }, 5s));
  EXPECT_EQ(app.mcp().connections(), 0u);
  EXPECT_EQ(raw(bearer() + "\r\n", "[]").status, 202) << "the agent's call past forty idle connections";

  // eight at work: six of this server's (its share) and two of another's
  ASSERT_TRUE(agents::start_mcp_for_session(app, "B"));
  const std::string other = app.mcp().token_for("B");
  stand_in::Held gate;
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<Client>(port));
    held.back()->send(held_call(i < 6 ? token : other));
  }
  ASSERT_TRUE(eventually([&] { return stand_in::g_gate.waiting() == 8; }, 5s));
  EXPECT_EQ(app.mcp().connections(), 8u);
  Client ninth(port);  // of the server that holds less than its share
  ninth.send("POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + other + "\r\nContent-Length: 2\r\n\r\n[]");
  EXPECT_FALSE(ninth.answered(500ms)) << "it waits for a place";
  // refusals are answered as ever, places full or not
  EXPECT_EQ(raw("Authorization: Bearer wrong\r\n", "[]").status, 401);
  EXPECT_EQ(curl({url(), "-H", bearer()}), std::make_pair(405, std::string("method")));
  stand_in::g_gate.open();
  EXPECT_EQ(ninth.read_reply(5s).status, 202);
  for (auto& client : held) EXPECT_EQ(client->read_reply(5s).status, 200);
  ASSERT_TRUE(eventually([&] { return app.mcp().connections() == 0; }, 5s));
  EXPECT_EQ(raw(bearer() + "\r\n", "[]").status, 202);
}

// Another server's agent with eight calls at once that stay a while holds
// at most six of the places (its other two wait, unrefused): this server's
// agent still has two.
TEST_F(McpEndpointTest, OneServersCallsLeaveTheOtherServersAgentItsPlaces) {
  ASSERT_TRUE(agents::start_mcp_for_session(app, "B"));
  const std::string other = app.mcp().token_for("B");
  stand_in::Held gate;
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<Client>(port));
    held.back()->send(held_call(other, "/mcp?server=B"));
  }
  ASSERT_TRUE(eventually([&] { return stand_in::g_gate.waiting() == 6; }, 5s));
  EXPECT_EQ(app.mcp().connections(), 6u);
  for (int i = 6; i < 8; ++i) EXPECT_FALSE(held[i]->answered(0ms)) << "past its share it waits: " << i;
  // this server's two, at once, places taken by the other's or not
  Client first(port), second(port);
  for (Client* mine : {&first, &second}) mine->send(held_call(token));
  ASSERT_TRUE(eventually([&] { return stand_in::g_gate.waiting() == 8; }, 5s));
  stand_in::g_gate.open();
  EXPECT_EQ(first.read_reply(5s).status, 200);
  EXPECT_EQ(second.read_reply(5s).status, 200);
  // and the other server's two once its first ones end
  for (auto& client : held) EXPECT_EQ(client->read_reply(5s).status, 200);
}

// A whole request waits for a place until its time is up, then is answered
// busy; past the room's bound the connection that sent nothing for longest
// gives way (a body that stopped before one still coming, an idle one
// before a body that moved since it came), never a whole request waiting
// while another is left.
TEST_F(McpEndpointTest, WaitingForAPlaceEndsInAReplyAndWhatSentNothingLongestGivesWayFirst) {
  mcp::McpEndpoint small;
  mcp::McpOptions options;
  options.port = 0;
  options.registry = &stand_in::stand_in_table();
  options.max_connections = 1;
  options.waiting = 3;
  options.place_wait = 2s;
  small.configure(options);
  ASSERT_TRUE(small.start(app));
  stand_in::Held gate;
  const uint16_t at = *small.port();
  const std::string mine = small.token_for("A");
  const std::string stalled_head = "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + mine + "\r\nContent-Length: 100\r\n\r\n";
  Client working(at);
  working.send(held_call(mine));
  ASSERT_TRUE(eventually([&] { return stand_in::g_gate.waiting() == 1; }, 5s));

  Client whole(at), stopped(at), coming(at);
  whole.send("POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + mine + "\r\nContent-Length: 2\r\n\r\n[]");
  stopped.send(stalled_head + "{");
  coming.send(stalled_head + "{");
  // the room has read each byte before the next comes
  ASSERT_TRUE(eventually([&] { return small.waiting() == 3 && small.waiting_bytes() == 4; }, 5s));
  std::this_thread::sleep_for(20ms);
  coming.send("\"");
  ASSERT_TRUE(eventually([&] { return small.waiting_bytes() == 5; }, 5s));
  Client idle(at);
  EXPECT_TRUE(stopped.closed_by_server(2s)) << "the one silent longest";
  EXPECT_EQ(stopped.read_reply(100ms).status, 0);
  ASSERT_TRUE(eventually([&] { return small.waiting_bytes() == 4; }, 5s));
  std::this_thread::sleep_for(20ms);
  coming.send("a");
  ASSERT_TRUE(eventually([&] { return small.waiting_bytes() == 5; }, 5s));
  Client newcomer(at);
  EXPECT_TRUE(idle.closed_by_server(2s)) << "idle since before the body's last byte";
  EXPECT_FALSE(coming.answered(0ms));
  EXPECT_FALSE(whole.answered(0ms)) << "a whole request waiting is the last to give way";

  // its time for a place is up
  HttpReply busy = whole.read_reply(3s);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body, R"({"error":"busy"})");
  stand_in::g_gate.open();
  EXPECT_EQ(working.read_reply(5s).status, 200);
}

// The room for heads still coming is small and quick: past its bound the
// oldest connection in it gives way, and a head not in by its deadline is
// closed, both without a reply.
TEST_F(McpEndpointTest, TheOldestWaitingHeadGivesWayAndALateOneIsClosed) {
  mcp::McpEndpoint small;
  mcp::McpOptions options;
  options.port = 0;
  options.waiting = 4;
  options.head_deadline = 500ms;
  small.configure(options);
  ASSERT_TRUE(small.start(app));
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<Client>(*small.port()));
  ASSERT_TRUE(eventually([&] { return small.waiting() == 4; }, 5s));
  Client fifth(*small.port());
  EXPECT_TRUE(idle[0]->closed_by_server(2s)) << "the oldest";
  EXPECT_FALSE(idle[1]->closed_by_server(0ms));
  EXPECT_EQ(idle[0]->read_reply(100ms).status, 0);
  auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(fifth.closed_by_server(3s)) << "its head never came";
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
  EXPECT_EQ(fifth.read_reply(100ms).status, 0);
  // a head that comes whole in time is served
  Client prompt(*small.port());
  prompt.send("POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + small.token_for("A") + "\r\nContent-Length: 2\r\n\r\n[]");
  EXPECT_EQ(prompt.read_reply(5s).status, 202);
}

HttpReply raw_head(uint16_t port, const std::string& request) {
  Client client(port);
  client.send(request);
  return client.read_reply(5s);
}

// What the room reads of a head, however its bytes come: a head sent a
// byte at a time is served; one with a line past 8 KiB, more than 100
// header lines or bytes that are not UTF-8 is closed without a reply.
TEST_F(McpEndpointTest, HeadsAreReadWhoeverSendsThemAndBrokenOnesClosed) {
  const std::string ok = "POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nContent-Length: 2\r\n\r\n[]";
  Client trickle(port);
  for (char c : ok) {
    trickle.send(std::string(1, c));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(trickle.read_reply(5s).status, 202);
  std::string many = "POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nContent-Length: 2\r\n";
  for (int i = 0; i < 98; ++i) many += "X-Line: " + std::to_string(i) + "\r\n";
  EXPECT_EQ(raw_head(port, many + "\r\n[]").status, 202) << "100 header lines";
  many += "X-Line: 99\r\n";
  struct Case {
    std::string name, head;
  } cases[] = {
      {"a long line", "POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nX-Long: " + std::string(8200, 'a') + "\r\n\r\n"},
      {"101 header lines", many + "\r\n"},
      {"not UTF-8", "POST /mcp HTTP/1.1\r\n" + bearer() + "\r\nX-Bytes: \xff\xfe\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(port);
    client.send(c.head);
    EXPECT_TRUE(client.closed_by_server(3s));
    EXPECT_EQ(client.read_reply(100ms).status, 0);
  }
}

// The room full of the largest heads it reads, each a line short of its
// end: what it holds of them is a line each, not their 800 KiB.
TEST_F(McpEndpointTest, HeadsOnTheirWayHoldALineEachHoweverLongTheyAre) {
  auto resident_kib = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
    return 0ull;
  };
  // a room of its own whose heads may take their time: 50 MiB sent on a
  // busy machine may take longer than a head is given
  mcp::McpEndpoint room;
  mcp::McpOptions options;
  options.port = 0;
  options.registry = &stand_in::stand_in_table();
  options.head_deadline = 5min;
  room.configure(options);
  ASSERT_TRUE(room.start(app));
  const uint16_t at = *room.port();
  std::string head = "POST /mcp HTTP/1.1\r\n";
  for (int i = 0; i < 98; ++i) head += "X-Line: " + std::string(8000, 'a') + "\r\n";
  const auto before = resident_kib();
  std::vector<std::unique_ptr<Client>> coming;
  for (int i = 0; i < 64; ++i) {
    coming.push_back(std::make_unique<Client>(at));
    ASSERT_TRUE(coming.back()->send(head));
  }
  ASSERT_TRUE(eventually([&] { return room.waiting() == 64; }, 60s));
  const auto held = resident_kib() - before;
  EXPECT_LT(held, 16u * 1024) << held / 1024 << " MiB held for 64 heads of " << head.size() / 1024 << " KiB";
  coming[0]->send("Authorization: Bearer " + room.token_for("A") + "\r\nContent-Length: 2\r\n\r\n[]");
  EXPECT_EQ(coming[0]->read_reply(5s).status, 202) << "a head of 100 such lines is still read";
}

TEST_F(McpEndpointTest, AFirstStartFindsThePortTakenAndALaterOneBinds) {
  auto started_again = mcp::start_mcp_listener(app);
  ASSERT_TRUE(started_again);
  EXPECT_EQ(*started_again, url());  // the same endpoint, nothing bound anew

  mcp::McpEndpoint second;
  mcp::McpOptions options;
  options.port = port;  // held by the first
  second.configure(options);
  auto refused = second.start(app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind(std::to_string(port) + " 포트를 열 수 없어요 — 딴 프로그램이 쓰고 있는지 봐주세요. (", 0), 0u);
  EXPECT_TRUE(refused.error().ends_with(")"));
  options.port = 0;
  second.configure(options);
  EXPECT_TRUE(second.start(app));
}

}  // namespace
}  // namespace ov::test
