#pragma once
// Drives build/ostrivelkane-call: one run of the program with the given
// lines on its standard input; its replies and events come back in order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "servers/server_fixtures.hpp"
#include "support/ports.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

using Json = nlohmann::json;

struct CallRun {
  std::vector<Json> lines;  // replies and events, in order
  std::string err;          // what it printed on standard error
  std::chrono::milliseconds took{};
  bool exited = false;

  std::vector<Json> replies() const {
    std::vector<Json> out;
    for (const Json& l : lines)
      if (!l.contains("event")) out.push_back(l);
    return out;
  }
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const Json& l : lines)
      if (l.contains("event") && l["event"] == name) out.push_back(l["payload"]);
    return out;
  }
  // The "status" of every "server-status" of one server, in order.
  std::vector<std::string> statuses(const std::string& id) const {
    std::vector<std::string> out;
    for (const Json& p : events("server-status"))
      if (p["serverId"] == id) out.push_back(p["status"]);
    return out;
  }
};

inline Json window(const std::string& cmd, Json args = Json::object()) {
  return {{"cmd", cmd}, {"args", std::move(args)}, {"road", "window"}};
}
inline Json executor(const std::string& cmd, Json args = Json::object()) {
  return {{"cmd", cmd}, {"args", std::move(args)}, {"road", "executor"}};
}
inline Json wait_for(const std::string& event, const std::string& contains, int ms) {
  return {{"wait", {{"event", event}, {"contains", contains}, {"ms", ms}}}};
}
inline Json sleep_ms(int ms) { return {{"sleep", ms}}; }

// `env` is set for the program on top of this process's environment.
inline CallRun call(const std::filesystem::path& scratch, const std::vector<Json>& lines,
                    std::chrono::seconds limit = std::chrono::seconds(100),
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::filesystem::create_directories(scratch);
  std::filesystem::path input = scratch / "input.jsonl";
  std::string text;
  for (const Json& line : lines) text += line.dump() + "\n";
  write_file(input, text);
  auto start = std::chrono::steady_clock::now();
  auto done = run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                          limit, env);
  CallRun run;
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  run.exited = done.status.success();
  run.err = done.err;
  EXPECT_TRUE(run.exited) << done.err;
  std::stringstream printed(done.out);
  for (std::string line; std::getline(printed, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << line;
    if (!parsed.is_discarded()) run.lines.push_back(std::move(parsed));
  }
  return run;
}

// A Vanilla 1.21.1 server made by create_instance_from_jar through the
// program, on a port of its own in its server.properties (a Minecraft
// server of this machine may hold 25565): the reply's "ok" (null when it
// failed).
inline Json create_fixture_server(const std::filesystem::path& home) {
  write_server_jar(home / "fixture-server.jar", "net.minecraft.bundler.Main", "1.21.1");
  auto created = call(home / "calls", {{{"cmd", "create_instance_from_jar"},
                                        {"args", {{"jarPath", (home / "fixture-server.jar").string()}}},
                                        {"road", "window"}}});
  Json reply = created.replies().empty() ? Json() : created.replies().front();
  EXPECT_TRUE(reply.contains("ok")) << reply << created.err;
  if (!reply.contains("ok")) return Json();
  write_file(std::filesystem::path(reply["ok"]["path"].get<std::string>()) / "server.properties",
             "server-port=" + std::to_string(closed_port()) + "\n");
  return reply["ok"];
}

}  // namespace ov::test
