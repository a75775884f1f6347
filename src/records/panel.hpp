#pragma once
// What the game-server panel features exchange with the window and with a
// Fenwarobisk panel: servers seen on a panel, the results of probing and
// syncing, the choices and input for creating a server, and marketplace
// entries. The panel hosts themselves are in records/hosts.hpp.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

// One server as a panel lists it.
struct PanelServer {
  std::string identifier;  // the short id the panel's paths take
  std::string name;
  std::string node;
  std::string daemon;  // "wings" or "elytra", filled in on import
  uint32_t memoryLimitMib = 0;
  uint16_t port = 0;
  bool suspended = false;
  bool owner = false;

  bool operator==(const PanelServer&) const = default;
};

// The result of test_panel_host.
struct PanelProbe {
  std::vector<PanelServer> servers;
  std::string daemon;
  std::vector<std::string> permissions;
  std::string username;  // empty without an account key
  bool admin = false;
  bool accountKey = false;

  bool operator==(const PanelProbe&) const = default;
};

// The result of sync_panel_servers and panel_unhide.
struct PanelSync {
  uint32_t added = 0;
  uint32_t removed = 0;
  std::vector<std::string> failed;  // "<panel name>: <reason>"

  bool operator==(const PanelSync&) const = default;
};

// One free address and port of a node.
struct PanelAllocation {
  uint32_t id = 0;
  std::string ip;
  std::string alias;
  uint16_t port = 0;

  bool operator==(const PanelAllocation&) const = default;
};

struct PanelVariable {
  std::string name;
  std::string description;
  std::string env;
  std::string value;
  std::string defaultValue;
  bool editable = false;
  std::string rules;

  bool operator==(const PanelVariable&) const = default;
};

// The result of panel_startup.
struct PanelStartup {
  std::string command;
  std::string dockerImage;
  std::vector<PanelVariable> variables;

  bool operator==(const PanelStartup&) const = default;
};

struct PanelUser {
  uint32_t id = 0;
  std::string username;
  std::string email;

  bool operator==(const PanelUser&) const = default;
};

struct PanelNode {
  uint32_t id = 0;
  std::string name;

  bool operator==(const PanelNode&) const = default;
};

struct PanelImage {
  std::string label;
  std::string image;

  bool operator==(const PanelImage&) const = default;
};

struct PanelEggVariable {
  std::string name;
  std::string env;
  std::string defaultValue;
  std::string description;

  bool operator==(const PanelEggVariable&) const = default;
};

struct PanelEgg {
  uint32_t id = 0;
  std::string nest;
  std::string name;
  std::vector<PanelImage> images;
  std::string startup;
  std::vector<PanelEggVariable> variables;

  bool operator==(const PanelEgg&) const = default;
};

// The result of panel_create_options.
struct PanelCreateOptions {
  uint32_t me = 0;
  std::vector<PanelUser> users;
  std::vector<PanelNode> nodes;
  std::vector<PanelEgg> eggs;

  bool operator==(const PanelCreateOptions&) const = default;
};

// `server` of panel_create_server; every field required.
struct PanelNewServer {
  std::string name;
  uint32_t owner = 0;
  uint32_t egg = 0;
  std::string dockerImage;
  std::string startup;
  std::map<std::string, std::string> environment;
  uint32_t memoryMib = 0;
  uint32_t diskMib = 0;
  uint32_t cpu = 0;  // percent of one core; 0: no limit
  uint32_t allocation = 0;

  bool operator==(const PanelNewServer&) const = default;
};

// One marketplace add-on installed on a panel server, under the panel's own
// snake_case keys. Every key may be missing.
struct MarketInstall {
  std::string type;
  std::string source;
  std::string project_id;
  std::optional<std::string> project_title;
  std::optional<std::string> version_id;
  std::optional<std::string> version_name;
  std::optional<std::string> filename;

  bool operator==(const MarketInstall&) const = default;
};

// The entries of a panel's marketplace answer: `installs` missing or not a
// list gives none; an element that does not read is left out.
std::vector<MarketInstall> read_market_installs(const json::Value& answer);

}  // namespace ov

OV_RECORD(ov::PanelServer);
OV_RECORD(ov::PanelProbe);
OV_RECORD(ov::PanelSync);
OV_RECORD(ov::PanelAllocation);
OV_RECORD(ov::PanelVariable);
OV_RECORD(ov::PanelStartup);
OV_RECORD(ov::PanelUser);
OV_RECORD(ov::PanelNode);
OV_RECORD(ov::PanelImage);
OV_RECORD(ov::PanelEggVariable);
OV_RECORD(ov::PanelEgg);
OV_RECORD(ov::PanelCreateOptions);
OV_RECORD(ov::PanelNewServer);
OV_RECORD(ov::MarketInstall);
