/*
 * Runs a Python child that plays both the panel and its daemon over loopback HTTP, and gives tests
 * an address, an Api handle and a registered server to use against it. The constructor learns the
 * port from the child's first output line, and the other methods build their addresses on it. The
 * recorded requests and canned answers live in the child, so a test calls configure() first, runs
 * the code under test, then reads log() or requests_to(). Const methods can therefore still change
 * what the panel answers.
 */
#pragma once
// The loopback panel of fake_panel.py, with a registered panel host and a
// panel server in the server list that point at it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/http_client.hpp"
#include "panel/panel_api.hpp"
#include "panel/panel_store.hpp"
#include "platform/process.hpp"
#include "support/program.hpp"
#include "servers/server_fixtures.hpp"

namespace ov::test {

class FakePanel {
 public:
  FakePanel() {
    auto peer = start_peer({"/usr/bin/python3", "-W", "ignore", std::string(OV_SOURCE_DIR) + "/tests/panel/fake_panel.py"});
    if (!peer.child) return;
    child_ = std::move(peer.child);
    // atoi yields 0 for a line that is not a number, which the check below turns into a test
    // failure.
    port_ = static_cast<uint16_t>(std::atoi(peer.first_line.c_str()));
    EXPECT_NE(port_, 0) << "the fake panel did not start";
  }
  ~FakePanel() {
    if (!child_) return;
    // Killing comes first so that the wait has an ending process to collect.
    child_->kill_tree();
    child_->wait();
  }
  FakePanel(const FakePanel&) = delete;
  FakePanel& operator=(const FakePanel&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint16_t port() const { return port_; }

  nlohmann::json fetch(const std::string& method, const std::string& path, const std::string& body = "") const {
    auto client = http::http_client_with_timeout(10);
    http::Request request;
    request.method = method;
    request.url = url() + path;
    request.body = body;
    auto response = client->send(std::move(request));
    EXPECT_TRUE(response) << (response ? "" : response.error().message);
    if (!response) return {};
    auto text = response->text();
    // With exceptions off, malformed text gives a discarded value instead of a throw.
    return nlohmann::json::parse(text ? *text : "null", nullptr, false);
  }
  void configure(const nlohmann::json& config) const { fetch("POST", "/__config", config.dump()); }
  // Every request the panel and its daemon received, oldest first.
  nlohmann::json log() const { return fetch("GET", "/__log"); }
  nlohmann::json requests_to(const std::string& path) const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& entry : log())
      if (entry["path"] == path) out.push_back(entry);
    return out;
  }

  panel::Api api(std::optional<std::string> key = "acct-KEY-5521", std::optional<std::string> app_key = std::nullopt,
                 bool admin = false) const {
    return panel::Api{url(), std::move(key), std::move(app_key), admin};
  }

  // Registers this panel as "p1" and a server "srv" of it; returns the server's id.
  std::string register_server(const std::string& key = "acct-KEY-5521") const {
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    PanelHost host{"p1", "Test panel", url(), PanelRole::User, {}};
    auto saved = panel::save_panel_host(host, key, std::nullopt);
    EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    ServerInstance server;
    server.id = "panel-srv";
    server.name = "Panel server";
    server.path = "panel:abc123";
    server.panelHost = "p1";
    server.panelServer = "abc123";
    server.panelDaemon = "wings";
    auto added = add_instances({server});
    EXPECT_TRUE(added) << (added ? "" : added.error());
    return server.id;
  }

 private:
  std::optional<platform::Child> child_;
  uint16_t port_ = 0;
};

}  // namespace ov::test
