#pragma once
// Registered servers: the stored record, the row the lists show, a removed
// server kept for restore, and the inputs of the commands that change one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace ov {

// What a missing `launchMode` or `javaPath` reads as.
inline std::string default_launch_mode() { return "jar"; }
inline std::string default_java_path() { return "java"; }

// One registered server, an element of instances.json.
struct ServerInstance {
  std::string id;
  std::string name;
  std::string path;  // local folder, a path on `remoteHost`, or "panel:<short id>"
  std::string core;
  std::string version;
  std::string launchMode = default_launch_mode();
  std::optional<std::string> serverJar;
  std::string javaPath;
  uint32_t maxMemoryMib = 0;
  uint32_t minMemoryMib = 0;  // 0: the same as maxMemoryMib
  std::string jvmArgs;
  uint16_t port = 0;
  uint32_t sortOrder = 0;
  bool startWithApp = false;
  bool crashRestart = false;
  std::string coreBuild;
  uint64_t createdAt = 0;
  uint64_t lastRunAt = 0;
  std::string customCommand;
  std::string startScript;
  std::string startScriptHash;
  std::string remoteHost;
  bool linked = false;  // settled anew on every load
  std::string panelHost;
  std::string panelServer;
  std::string panelDaemon;

  bool operator==(const ServerInstance&) const = default;
};

// The words of InstanceView::status.
inline constexpr std::string_view kStatusRunning = "running";
inline constexpr std::string_view kStatusStopping = "stopping";
inline constexpr std::string_view kStatusStopped = "stopped";
inline constexpr std::string_view kStatusCrashed = "crashed";

// A server with its live state; written only, the server's keys inline.
struct InstanceView {
  ServerInstance instance;
  std::string status{kStatusStopped};
  std::optional<uint64_t> uptimeSeconds;
  std::optional<std::string> crashReason;
  bool ready = false;
  bool checking = false;
  bool unreachable = false;
  // A running server's file names another port than the one it listens on.
  std::optional<uint16_t> nextPort;

  bool operator==(const InstanceView&) const = default;
};

// A removed server, an element of instance-trash.json.
struct TrashEntry {
  std::string id;
  std::string name;
  std::string originalPath;
  std::string trashPath;
  uint64_t deletedAt = 0;
  std::optional<ServerInstance> instance;  // absent in entries of older versions

  bool operator==(const TrashEntry&) const = default;
};

// `input` of create_instance.
struct CreateInstanceInput {
  std::string name;
  std::string core;
  std::string version;
  std::string coreBuild;
  uint32_t maxMemoryMib = 4096;
  uint32_t minMemoryMib = 0;
  bool eulaAccepted = false;
  std::string operationId;

  bool operator==(const CreateInstanceInput&) const = default;
};

// `input` of update_launch_settings.
struct LaunchSettingsInput {
  std::string id;
  uint32_t maxMemoryMib = 0;
  uint32_t minMemoryMib = 0;
  std::string jvmArgs;
  std::string javaPath = default_java_path();  // only a missing key gives "java"

  bool operator==(const LaunchSettingsInput&) const = default;
};

// `input` of upgrade_instance.
struct UpgradeInput {
  std::string id;
  std::string targetVersion;
  std::optional<std::string> targetBuild;
  bool skipBackup = false;

  bool operator==(const UpgradeInput&) const = default;
};

// `input` of rename_instance.
struct RenameInstanceInput {
  std::string id;
  std::string name;

  bool operator==(const RenameInstanceInput&) const = default;
};

}  // namespace ov

OV_RECORD(ov::ServerInstance);
OV_RECORD(ov::InstanceView);
OV_RECORD(ov::TrashEntry);
OV_RECORD(ov::CreateInstanceInput);
OV_RECORD(ov::LaunchSettingsInput);
OV_RECORD(ov::UpgradeInput);
OV_RECORD(ov::RenameInstanceInput);
