// playit: the key file, the API envelope and its error texts, the account
// link, and the commands that open and close a server, against a loopback
// playit API and a stand-in agent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "core/list_orders.hpp"
#include "core/settings_store.hpp"
#include "servers/server_fixtures.hpp"
#include "state/app.hpp"
#include "support/https_fake.hpp"
#include "support/pid_namespace.hpp"
#include "tunnels/playit_agent.hpp"
#include "tunnels/playit_api.hpp"
#include "tunnels/tunnel_fakes.hpp"

namespace ov {
namespace {
namespace fs = std::filesystem;

class PlayitTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    fake.route_client();
  }
  fs::path folder() const { return app_dir() / "playit"; }
  void store_key(std::string_view text) { test::write_file(folder() / "playit.toml", text); }
  void place_agent(bool error = false) { test::place_program(folder() / "playitd-1.0.10", test::fake_playit_agent(error)); }
  // A failure comes back as a JSON string starting with "error ", so one comparison covers both
  // outcomes, and is_object() tells that a command returning a status went well.
  nlohmann::json window(std::string_view name, std::string_view args) {
    auto r = window_invoke(app, name, nlohmann::json::parse(args));
    return r ? nlohmann::json::parse(*r) : nlohmann::json("error " + r.error());
  }
  // Answers the path with the envelope around `data`, or with the raw text.
  void answer(std::string path, std::string body, int status = 200) {
    // Body and status are captured by value, since the handler runs long after this call has
    // returned.
    fake.route(std::move(path), [body, status](test::Exchange& e) { e.respond(status, body); });
  }
  // Sets what the list request answers. The handler reads rundata_data at the time of each
  // request, so another handler can change the list between two calls, as the create route does
  // below.
  void rundata(nlohmann::json data) {
    {
      // The lock is held for the assignment only and is free again before the route is set.
      std::lock_guard guard(rundata_lock);
      rundata_data = std::move(data);
    }
    fake.route("/agents/rundata", [this](test::Exchange& e) {
      std::lock_guard guard(rundata_lock);
      e.respond(200, nlohmann::json{{"status", "success"}, {"data", rundata_data}}.dump());
    });
  }
  // Copies the recorded requests with exactly this path, in the order the fake lists them, so
  // at(0) is the earliest in that list.
  std::vector<test::FakeRequest> requests_to(std::string_view path) {
    std::vector<test::FakeRequest> out;
    for (auto& r : fake.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  void add_server(std::string id, uint16_t port, std::string remote_host = "") {
    ServerInstance s;
    s.id = std::move(id);
    s.name = "Survival Island";
    // Built from s.id, because id was moved from two lines up.
    s.path = (data_home() / s.id).string();
    s.core = "Paper";
    s.version = "1.21.4";
    s.port = port;
    s.remoteHost = std::move(remote_host);
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(test::add_instances({s}));
  }

  test::HttpsFake fake;
  // Guards rundata_data, which a test may replace while a handler is answering from it.
  std::mutex rundata_lock;
  nlohmann::json rundata_data;
  // Declared last and so destroyed first, while the fake it talks to still exists.
  App app;
};

TEST_F(PlayitTest, TheKeyFileReadsInItsTwoForms) {
  // The file holds either the bare key or a secret_key line, with or without quotes and spaces
  // around the value. A key with a space inside counts as none, and so does a file whose first
  // secret_key line has no value, even when a later line has one.
  struct Case {
    std::string text;
    std::optional<std::string> key;
  } cases[] = {
      {"0123abcDEF\n\n", "0123abcDEF"},
      {"# agent\n  secret_key  =  \"k3y_ABC\"  \n", "k3y_ABC"},
      {"secret_key=k3y_ABC\n", "k3y_ABC"},
      {"secret_key\r\nsecret_key = \"later\"\n", std::nullopt},
      {"secret_key = \"\"\n", std::nullopt},
      {"", std::nullopt},
      {" \n\t\n", std::nullopt},
      {"secret_key = \"a b\"\n", std::nullopt},
  };
  for (const auto& c : cases) {
    store_key(c.text);
    // value() must succeed for every text: having no key is an empty optional, not an error. The
    // missing file below is held to the same rule.
    EXPECT_EQ(playit::read_playit_secret().value(), c.key) << c.text;
  }
  fs::remove(folder() / "playit.toml");
  EXPECT_EQ(playit::read_playit_secret().value(), std::nullopt);
}

TEST_F(PlayitTest, RepliesBecomeDataOrTheirSentences) {
  // Longer than the cut, so the unreadable reply is quoted as its first 160 characters: the 6 of
  // "<html>" and 154 of the 300 x's.
  const std::string page(300, 'x');
  // The envelope decides, not the HTTP status: a 400 still yields the text inside it. The
  // exception is 429, which wins even over a body that says success. A success without data
  // becomes null.
  struct Case {
    std::string reply;
    int status;
    std::string result;
  } cases[] = {
      {R"({"status":"success"})", 200, "null"},
      {R"({"status":"success","data":{"a":1}})", 200, R"({"a":1})"},
      {R"({"status":"error","data":{"type":"InvalidTunnelName","message":"bad"}})", 400, "error playit 오류: bad (InvalidTunnelName)"},
      {R"({"status":"fail","data":{"NotAllowedWithReadOnly":null}})", 400, "error playit이 거절했어요: NotAllowedWithReadOnly · null"},
      {R"({"status":"fail","data":"CodeExpired"})", 400, "error playit이 거절했어요: CodeExpired"},
      {"<html>" + page, 500, "error playit 응답을 읽을 수 없어요: " + ("<html>" + page).substr(0, 160)},
      {R"({"status":"success","data":1})", 429, "error playit이 잠시 요청을 막았어요. 조금 뒤에 다시 시도해주세요."},
      {R"({"status":"ok","data":[1,2]})", 200, R"(error playit 응답을 알 수 없어요: {"data":[1,2],"status":"ok"})"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case has a path of its own, so no reply replaces another and the fake keeps one request
    // for each.
    std::string path = "/case" + std::to_string(i);
    answer(path, cases[i].reply, cases[i].status);
    auto got = playit::playit_api_call(std::nullopt, path, json::Value::object());
    EXPECT_EQ(got ? got->dump() : "error " + got.error(), cases[i].result) << cases[i].reply;
  }
  for (const auto& r : fake.requests()) {
    EXPECT_EQ(r.headers.count("authorization"), 0u) << "no key, no header";
    EXPECT_EQ(r.headers.at("user-agent"), "Ostrivelkane 0.8.3");
  }
}

TEST_F(PlayitTest, RunDataRowsBecomeTunnels) {
  // The rows cover missing fields and wrong types as well as good ones. An empty custom_domain
  // gives way to the assigned one, and disabled counts as set when it holds an object but not when
  // it is null.
  auto running = playit::running_playit_tunnels(nlohmann::json::parse(R"([
    {"id":"t1","name":"a","local_port":25565,"port":{"from":25565},"custom_domain":"","assigned_domain":"x.joinmc.link","disabled":null},
    {"id":"t2","name":"b","local_port":25566,"port":{"from":30123},"assigned_domain":"y.joinmc.link","disabled":{"reason":"x"}},
    {"id":7,"local_port":-1,"port":{"from":30123},"custom_domain":"play.example"},
    {"id":"t4","local_port":70000}
  ])"));
  // Port 25565 is left off the address, while 30123 is appended. An id that is not a string reads
  // as empty, and a local port of -1 as 0. 70000 wraps to 16 bits: 70000 - 65536 = 4464.
  std::vector<playit::Tunnel> want = {
      {"t1", "a", 25565, "x.joinmc.link", false},
      {"t2", "b", 25566, "y.joinmc.link:30123", true},
      {"", "", 0, "play.example:30123", false},
      {"t4", "", 4464, "", false},
  };
  EXPECT_EQ(running, want);
  // Pending rows carry is_disabled instead, and only a real true counts: the string "yes" reads as
  // false. They have no port or address, so those stay 0 and empty.
  auto pending = to_playit_tunnels(nlohmann::json::parse(R"([{"id":"p1","name":"n","is_disabled":true},{"id":"p2","is_disabled":"yes"}])"));
  EXPECT_EQ(pending, (std::vector<playit::Tunnel>{{"p1", "n", 0, "", true}, {"p2", "", 0, "", false}}));
}

TEST_F(PlayitTest, AClaimWaitsThenStoresTheKeyAndStartsTheAgent) {
  place_agent();
  // The first answer of each route says "not yet", so the claim succeeds only if it asks both
  // setup and exchange at least twice.
  std::atomic<int> setups = 0, exchanges = 0;
  fake.route("/claim/setup", [&](test::Exchange& e) {
    e.respond(200, ++setups == 1 ? R"({"status":"success","data":"WaitingForUserVisit"})"
                                 : R"({"status":"success","data":"UserAccepted"})");
  });
  fake.route("/claim/exchange", [&](test::Exchange& e) {
    e.respond(200, ++exchanges == 1 ? R"({"status":"fail","data":"NotAccepted"})"
                                    : R"({"status":"success","data":{"secret_key":"k3y_ABC"}})");
  });
  rundata({{"agent_id", "ag1"}, {"tunnels", nlohmann::json::array()}, {"pending", nlohmann::json::array()}});

  nlohmann::json url = window("playit_claim", "{}");
  ASSERT_TRUE(url.is_string());
  // What follows the fixed prefix is the claim code, compared at the end with the one sent to the
  // setup route.
  std::string code = url.get<std::string>().substr(std::string("https://playit.gg/claim/").size());
  EXPECT_TRUE(url.get<std::string>().starts_with("https://playit.gg/claim/"));
  EXPECT_EQ(code.size(), 10u);
  nlohmann::json state = window("playit_state", "{}");
  EXPECT_EQ(state["claim"], (nlohmann::json{{"url", url}, {"state", "waiting"}, {"error", ""}}));
  EXPECT_EQ(state["hasSecret"], false);
  // a browser or an agent sees the wait, never the address that would link its own account
  for (const Caller& caller : {Caller::account("guest"), Caller::agent("s1")}) {
    auto seen = web_invoke(app, "playit_state", json::Value::object(), caller);
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(nlohmann::json::parse(seen->dump())["claim"], (nlohmann::json{{"url", ""}, {"state", "waiting"}, {"error", ""}})) << caller.owner;
  }

  // Up to 300 looks 50 ms apart, so 15 seconds at most. The loop ends on any state other than
  // waiting, and the check after it tells success from failure.
  for (int i = 0; i < 300 && state["claim"]["state"] == "waiting"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = window("playit_state", "{}");
  }
  EXPECT_EQ(state["claim"]["state"], "accepted") << state;
  test::fake_pid(folder());  // the agent has begun
  // Asked again now that the agent has written its id, because the state that ended the loop may
  // be older than that.
  state = window("playit_state", "{}");
  EXPECT_EQ(state["claim"]["error"], "");
  EXPECT_EQ(state["hasSecret"], true);
  EXPECT_EQ(state["running"], true);
  EXPECT_EQ(state.dump().find("k3y_ABC"), std::string::npos) << "the key never reaches a reply";
  EXPECT_EQ(test::read_file(folder() / "playit.toml"), "secret_key = \"k3y_ABC\"\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder() / "playit.toml").c_str(), &st), 0);
  // The mask keeps the permission bits alone: the owner may read and write the key, and nobody
  // else may do either.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The agent is handed the path of the key file, so the key itself does not appear among its
  // arguments.
  EXPECT_EQ(test::read_file(folder() / "argv"), "--secret-path\n" + (folder() / "playit.toml").string() +
                                                    "\n--socket-path\n" + (folder() / "playitd.sock").string() + "\n");
  auto setup = nlohmann::json::parse(requests_to("/claim/setup").at(0).body);
  EXPECT_EQ(setup, (nlohmann::json{{"agent_type", "self-managed"}, {"code", code}, {"version", "Ostrivelkane 0.8.3"}}));
}

TEST_F(PlayitTest, AKeyThatIsNotPlainIsRefused) {
  fake.route("/claim/setup", [](test::Exchange& e) { e.respond(200, R"({"status":"success","data":"UserAccepted"})"); });
  fake.route("/claim/exchange", [](test::Exchange& e) {
    // Once the JSON is decoded, this key holds a quote and a line break. Written between the
    // quotes of playit.toml, it would end the value early and start a line of its own.
    e.respond(200, R"({"status":"success","data":{"secret_key":"k3y\"\nrm -rf"}})");
  });
  // The reply is not looked at, since the refusal comes later and shows only in the claim's state.
  window("playit_claim", "{}");
  nlohmann::json state;
  for (int i = 0; i < 200; ++i) {
    state = window("playit_state", "{}");
    if (state["claim"]["state"] != "waiting") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(state["claim"]["state"], "error");
  EXPECT_EQ(state["claim"]["error"], "playit이 비밀 키를 주지 않았어요.");
  EXPECT_FALSE(fs::exists(folder() / "playit.toml"));
}

TEST_F(PlayitTest, ExposeSendsTheCreateBodyWithTheKeyAndRetriesABadName) {
  store_key("secret_key = \"k3y_ABC\"\n");
  place_agent();
  add_server("s1", 25565);
  rundata({{"agent_id", "ag1"}, {"tunnels", nlohmann::json::array()}, {"pending", nlohmann::json::array()}});
  std::atomic<int> creates = 0;
  fake.route("/tunnels/create", [&](test::Exchange& e) {
    // The first create is turned down for its name, which must lead to a second try and not to an
    // error in the window.
    if (++creates == 1) {
      e.respond(400, R"({"status":"error","data":{"type":"InvalidTunnelName","message":"bad"}})");
      return;
    }
    {
      // The new tunnel joins the pending list before the create is answered, so a list fetched
      // after that answer already holds p1.
      std::lock_guard guard(rundata_lock);
      rundata_data["pending"] = {{{"id", "p1"}, {"name", nullptr}, {"is_disabled", false}}};
    }
    e.respond(200, R"({"status":"success","data":{"id":"p1"}})");
  });

  nlohmann::json status = window("playit_expose", R"({"id":"s1"})");
  ASSERT_TRUE(status.is_object()) << status;
  EXPECT_EQ(status["running"], true);
  // The null name from the list comes out as an empty string, and a pending tunnel has no port or
  // address yet.
  EXPECT_EQ(status["tunnels"], nlohmann::json::parse(R"([{"id":"p1","name":"","localPort":0,"address":"","disabled":false}])"));
  auto sent = requests_to("/tunnels/create");
  ASSERT_EQ(sent.size(), 2u);
  // The first try carries the server's name and its port as local_port. The keys stand in
  // alphabetical order because the body is compared as text.
  EXPECT_EQ(sent[0].body,
            R"({"alloc":null,"enabled":true,"firewall_id":null,"name":"Survival Island","origin":{"data":{"agent_id":"ag1","local_ip":"127.0.0.1","local_port":25565},"type":"agent"},"port_count":1,"port_type":"tcp","proxy_protocol":null,"tunnel_type":"minecraft-java"})");
  EXPECT_EQ(sent[0].headers.at("authorization"), "Agent-Key k3y_ABC");
  // The second try sends no name at all, so whatever was wrong with the first cannot come back.
  EXPECT_NE(sent[1].body.find(R"("name":null)"), std::string::npos);

  // Open already: the running tunnel on the port is found, nothing is created.
  rundata({{"agent_id", "ag1"}, {"tunnels", {{{"id", "t1"}, {"name", "x"}, {"local_port", 25565}}}}, {"pending", nlohmann::json::array()}});
  // The match is made on local port 25565 alone: neither the name "x" nor the id t1 has anything
  // to do with this server.
  ASSERT_TRUE(window("playit_expose", R"({"id":"s1"})").is_object());
  EXPECT_EQ(requests_to("/tunnels/create").size(), 2u);
}

TEST_F(PlayitTest, AReadOnlyLinkIsToldToLinkAgain) {
  store_key("secret_key = \"k3y_ABC\"\n");
  place_agent();
  add_server("s1", 25565);
  rundata({{"agent_id", "ag1"}, {"tunnels", nlohmann::json::array()}, {"pending", nlohmann::json::array()}});
  // The same reply gave the general refusal text when the API was called directly. Expose turns it
  // into advice the user can act on.
  answer("/tunnels/create", R"({"status":"fail","data":{"NotAllowedWithReadOnly":null}})", 400);
  EXPECT_EQ(window("playit_expose", R"({"id":"s1"})"),
            "error 이 playit 연결은 읽기 전용이에요. 'playit 연결 끊기'를 누른 뒤 다시 연결해주세요.");
}

TEST_F(PlayitTest, ExposeRefusesBeforeAnyProcessOrNetworkWork) {
  add_server("zero", 0);
  add_server("web", 8123);
  add_server("mcp", 25570);
  // Its port is an ordinary one, so only the remote host can be the reason for the refusal.
  add_server("far", 25565, "host-1");
  ASSERT_TRUE(update_app_settings([](AppSettings& s) -> Result<> {
    s.webPanelPort = 8123;
    return {};
  }));
  // Placed so that a start would work and leave a pid file. Without it, the last check could pass
  // merely because there was nothing to run.
  place_agent();
  // This server also has no port, so the answer shows that the missing key is told first. With the
  // key stored, the same id gets the port message.
  EXPECT_EQ(window("playit_expose", R"({"id":"zero"})"), "error playit 계정을 먼저 연결해주세요.");
  store_key("secret_key = \"k3y_ABC\"\n");
  struct Case {
    std::string id, error;
  } cases[] = {
      {"nobody", "서버를 찾을 수 없어요."},
      {"zero", "서버 포트가 정해져 있지 않아요."},
      {"web", "웹 패널 포트는 playit으로 열 수 없어요. 마인크래프트 포트만 열 수 있어요."},
      {"mcp", "AI 에이전트 포트는 playit으로 열 수 없어요. 마인크래프트 포트만 열 수 있어요."},
      {"far", "playit은 이 컴퓨터의 서버만 열 수 있어요."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window("playit_expose", nlohmann::json{{"id", c.id}}.dump()), "error " + c.error) << c.id;
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_FALSE(fs::exists(folder() / "pid")) << "no agent was started";
}

TEST_F(PlayitTest, UnexposeDeletesEveryTunnelOfThePortInOrder) {
  store_key("secret_key = \"k3y_ABC\"\n");
  add_server("s1", 25565);
  add_server("zero", 0);
  // t1 and t3 share the port of s1, and t2 has another. p1 carries no port and therefore reads as
  // 0, the same number as the server "zero" has.
  rundata({{"agent_id", "ag1"},
           {"tunnels", {{{"id", "t1"}, {"local_port", 25565}}, {{"id", "t2"}, {"local_port", 25566}}, {{"id", "t3"}, {"local_port", 25565}}}},
           {"pending", {{{"id", "p1"}}}}});
  answer("/tunnels/delete", R"({"status":"success","data":null})");
  // Comparing port numbers alone would match 0 with 0 here and delete p1, a tunnel that may belong
  // to any server.
  ASSERT_TRUE(window("playit_unexpose", R"({"id":"zero"})").is_object());
  EXPECT_TRUE(requests_to("/tunnels/delete").empty()) << "a server without a port owns no pending tunnel";
  ASSERT_TRUE(window("playit_unexpose", R"({"id":"s1"})").is_object());
  auto deleted = requests_to("/tunnels/delete");
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[0].body, R"({"tunnel_id":"t1"})");
  EXPECT_EQ(deleted[1].body, R"({"tunnel_id":"t3"})");
}

TEST_F(PlayitTest, TheTunnelListIsFetchedAtMostOnceIn15SecondsUnlessForced) {
  rundata({{"agent_id", "ag1"}, {"tunnels", {{{"id", "t1"}, {"local_port", 25565}}}}, {"pending", nlohmann::json::array()}});
  // Even a forced refresh succeeds without a key; it just has nothing to ask for.
  ASSERT_TRUE(playit::refresh_playit_tunnels(app, true));
  EXPECT_TRUE(requests_to("/agents/rundata").empty()) << "no key, no call";
  EXPECT_EQ(window("playit_state", "{}")["tunnels"], nlohmann::json::array());

  store_key("secret_key = \"k3y_ABC\"\n");
  // The first state fetches the list and the second is served from what is held, hence one request
  // for the two calls.
  EXPECT_EQ(window("playit_state", "{}")["tunnels"].size(), 1u);
  EXPECT_EQ(window("playit_state", "{}")["tunnels"].size(), 1u);
  EXPECT_EQ(requests_to("/agents/rundata").size(), 1u);
  ASSERT_TRUE(playit::refresh_playit_tunnels(app, true));
  EXPECT_EQ(requests_to("/agents/rundata").size(), 2u);
  EXPECT_EQ(requests_to("/agents/rundata")[0].headers.at("authorization"), "Agent-Key k3y_ABC");

  answer("/agents/rundata", R"({"status":"error","data":"down"})", 500);
  // The forced refresh reports its failure to the caller, but the list fetched earlier stays in
  // place for the next state.
  ASSERT_FALSE(playit::refresh_playit_tunnels(app, true));
  EXPECT_EQ(window("playit_state", "{}")["tunnels"].size(), 1u) << "a failed refresh keeps the list";

  fs::remove(folder() / "playit.toml");
  // Not forced, and the list was fetched moments ago. With the key gone it is emptied all the
  // same, so the 15 seconds do not protect the list of an unlinked account.
  ASSERT_TRUE(playit::refresh_playit_tunnels(app, false));
  EXPECT_EQ(window("playit_state", "{}")["tunnels"], nlohmann::json::array());
}

TEST_F(PlayitTest, AnAgentThatEndsByItselfIsNoLongerRunning) {
  store_key("secret_key = \"k3y_ABC\"\n");
  place_agent();
  ASSERT_TRUE(playit::start_playit_agent(app));
  EXPECT_TRUE(playit::playit_agent_running(app));
  // The whole group is killed, so nothing of the agent is left and only noticing its end remains
  // to be tested.
  platform::kill_process_group(test::fake_pid(folder()), SIGKILL);
  bool running = true;
  // Asking is also what notices the end: once the answer is false, the app no longer holds an
  // agent.
  for (int i = 0; i < 250 && (running = playit::playit_agent_running(app)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running);
  EXPECT_FALSE(app.playit().agent.has_value());
}

// The group's number of an agent that ended by itself is its own only until
// the agent is collected: what it left there goes first.
TEST_F(PlayitTest, WhatAnAgentThatEndedByItselfLeftEndsBeforeItIsCollected) {
  store_key("secret_key = \"k3y_ABC\"\n");
  place_agent();
  ASSERT_TRUE(playit::start_playit_agent(app));
  // The agent leads its own group, so its process id serves as the group's number too.
  pid_t agent = test::fake_pid(folder());
  ASSERT_TRUE(platform::process_group_alive(agent));
  ::kill(agent, SIGKILL);
  // Only the agent itself was killed, so its child still keeps the group alive until the app
  // clears it away.
  bool running = true;
  for (int i = 0; i < 250 && (running = playit::playit_agent_running(app)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running);
  EXPECT_FALSE(platform::process_group_alive(agent)) << "the sleep it left is gone too";
}

// An agent that ended by itself, whose number another program takes (once
// it is collected), or would take (before): stopping, forgetting and the
// app's exit leave that program alone.
TEST_F(PlayitTest, WhatTakesTheNumberOfAnAgentThatEndedLives) {
  // Taking over a given process number needs a namespace where few others are handed out. The run
  // that passed the test on has nothing left to check and returns.
  if (test::rerun_in_own_pid_namespace()) return;
  store_key("secret_key = \"k3y_ABC\"\n");
  for (bool noticed : {true, false}) {
    SCOPED_TRACE(noticed ? "its end noticed before" : "its end not noticed yet");
    place_agent();
    ASSERT_TRUE(playit::start_playit_agent(app));
    pid_t agent = test::fake_pid(folder());
    std::vector<pid_t> left;
    // Finds the agent's child, the other member of the group. It must be known by number before
    // the kill, as it has to be collected separately.
    for (const platform::ProcessEntry& p : platform::list_processes())
      if (p.group == agent && p.pid != agent) left.push_back(p.pid);
    ASSERT_EQ(left.size(), 1u);
    platform::kill_process_group(agent, SIGKILL);
    // A dead process that nobody has collected still keeps its group's number in use, so the
    // stranger could not get it in the round where it should.
    test::reap_orphan(left[0]);
    if (noticed) {
      bool running = true;
      for (int i = 0; i < 250 && (running = playit::playit_agent_running(app)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_FALSE(running);
      ASSERT_TRUE(test::number_free(agent));
    }
    // Tries to start an unrelated program under the agent's old number; took tells whether it got
    // it. In the round where the end went unnoticed, the dead agent still holds the number and the
    // program runs under another.
    auto [program, took] = test::start_stranger(agent);
    ASSERT_TRUE(program);
    EXPECT_EQ(took, noticed) << "an agent not collected keeps its number";
    playit::stop_playit_agent(app);
    window("playit_forget", "{}");
    // Forgetting removed the key file, and the next round cannot start an agent without it.
    store_key("secret_key = \"k3y_ABC\"\n");
    // Gives a signal sent by mistake time to take effect before the stranger is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(test::runs(program->pid()));
    EXPECT_TRUE(platform::process_group_alive(program->pid()));
    program->kill_tree();
    program->wait();
    // Otherwise the next round could read the old agent's number from this file before the new
    // agent has written its own.
    fs::remove(folder() / "pid");
  }
}

TEST_F(PlayitTest, StartingFetchesThePinnedAgentAndRefusesAPage) {
  EXPECT_EQ(playit::start_playit_agent(app).error(), "playit 계정을 먼저 연결해주세요.");
  EXPECT_TRUE(fake.requests().empty()) << "no key: nothing is fetched";
  store_key("secret_key = \"k3y_ABC\"\n");
  const std::string page = "<html>Not Found</html>";
  test::write_file(data_home() / "page", page);
  // The release names the digest of the page itself, so the digest check passes and the refusal
  // has to come from what the file contains.
  std::string release = nlohmann::json{{"assets", {{{"name", "playit-linux-amd64"},
      {"digest", "sha256:" + *file_digest(data_home() / "page", DigestKind::Sha256)}}}}}.dump();
  answer("/repos/playit-cloud/playit-agent/releases/tags/v1.0.10", release);
  answer("/playit-cloud/playit-agent/releases/download/v1.0.10/playit-linux-amd64", page);
  EXPECT_EQ(playit::start_playit_agent(app).error(), "받은 playit 파일이 올바르지 않아요. 잠시 뒤에 다시 시도해주세요.");
  // A file left under this name would be taken for the agent at the next start.
  EXPECT_FALSE(fs::exists(folder() / "playitd-1.0.10"));
  EXPECT_FALSE(playit::playit_agent_running(app));
}

TEST_F(PlayitTest, ForgetEndsTheAgentAndDropsTheKey) {
  store_key("secret_key = \"k3y_ABC\"\n");
  place_agent(true);
  rundata({{"agent_id", "ag1"}, {"tunnels", nlohmann::json::array()}, {"pending", nlohmann::json::array()}});
  ASSERT_TRUE(playit::start_playit_agent(app));
  // Kept from before the forget, to check afterwards that this very group has ended.
  pid_t group = test::fake_pid(folder());
  nlohmann::json state;
  for (int i = 0; i < 100; ++i) {
    state = window("playit_state", "{}");
    if (state["error"] != "") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(state["error"], "ERROR invalid secret");
  EXPECT_EQ(state["running"], true);

  nlohmann::json forgot = window("playit_forget", "{}");
  // Forgetting answers with the whole state, in which the agent's earlier error is cleared along
  // with the key, the claim and the list.
  EXPECT_EQ(forgot, (nlohmann::json{{"hasSecret", false}, {"running", false}, {"claim", nullptr},
                                   {"tunnels", nlohmann::json::array()}, {"error", ""}}));
  EXPECT_FALSE(platform::process_group_alive(group)) << "the agent and its child are gone";
  EXPECT_FALSE(fs::exists(folder() / "playit.toml"));
  EXPECT_EQ(window("playit_forget", "{}")["hasSecret"], false) << "forgetting twice is fine";
}

}  // namespace
}  // namespace ov
