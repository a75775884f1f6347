#pragma once
// Installed add-ons (mods and plugins): rows read from the jars, what Modrinth
// adds to them, updates, rollback copies and the companion add-on's state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace ov {

// One add-on file of a server as read from the file itself.
struct AddonEntry {
  std::string fileName;
  std::string name;
  std::string kind;  // "mod" or "plugin"
  bool enabled = false;
  std::string metadata;
  std::string compatibility;
  std::string version;
  std::optional<std::string> icon;

  bool operator==(const AddonEntry&) const = default;
};

// What a Modrinth look-up adds to an installed file.
struct AddonCard {
  std::string fileName;
  std::string projectId;
  std::string title;
  std::optional<std::string> iconUrl;
  std::string compatibility;
  bool warn = false;

  bool operator==(const AddonCard&) const = default;
};

struct InstalledAddon {
  std::string fileName;
  std::string modId;
  std::string displayName;
  std::string version;
  bool enabled = false;
  std::string sha512;
  std::optional<std::string> projectId;
  std::optional<std::string> projectTitle;
  std::vector<std::string> loaders;
  std::vector<std::string> gameVersions;

  bool operator==(const InstalledAddon&) const = default;
};

struct AddonConflict {
  std::string kind;  // "중복"
  std::string message;
  std::vector<std::string> files;

  bool operator==(const AddonConflict&) const = default;
};

struct AddonReport {
  std::vector<InstalledAddon> addons;
  std::vector<AddonConflict> conflicts;
  std::size_t unknown = 0;
  bool offline = false;

  bool operator==(const AddonReport&) const = default;
};

struct AddonUpdate {
  std::string fileName;
  std::string displayName;
  std::string currentVersion;
  std::string newVersion;
  std::string newFileName;
  std::string downloadUrl;
  std::string sha512;

  bool operator==(const AddonUpdate&) const = default;
};

struct DependencyInfo {
  std::string projectId;
  std::string title;
  std::optional<std::string> iconUrl;
  std::string versionName;
  bool required = false;
  bool alreadyInstalled = false;
  std::string fileName;
  std::string downloadUrl;
  std::string sha512;

  bool operator==(const DependencyInfo&) const = default;
};

struct InstallPlan {
  std::string title;
  std::string fileName;
  std::string downloadUrl;
  std::string sha512;
  std::vector<DependencyInfo> dependencies;

  bool operator==(const InstallPlan&) const = default;
};

// The companion add-on on one server.
struct AddonStatus {
  bool supported = false;
  std::string reason;
  std::string kind;  // "플러그인" or "모드"
  bool installed = false;
  std::optional<uint32_t> installedVersion;
  uint32_t latestVersion = 0;
  bool needsUpdate = false;
  bool running = false;
  std::string folder;

  bool operator==(const AddonStatus&) const = default;
};

struct AddonAddResult {
  std::vector<std::string> added;
  std::vector<std::string> replaced;
  std::vector<std::string> queued;

  bool operator==(const AddonAddResult&) const = default;
};

// An earlier add-on file kept for a rollback, named "<seconds>-<file name>".
struct AddonRollbackEntry {
  std::string fileName;
  std::string storedName;
  uint64_t createdAt = 0;

  bool operator==(const AddonRollbackEntry&) const = default;
};

struct AddonUpdateResult {
  std::size_t applied = 0;
  std::size_t queued = 0;

  bool operator==(const AddonUpdateResult&) const = default;
};

// Nothing for a name without "-"; an unreadable time gives 0.
std::optional<AddonRollbackEntry> rollback_entry_from_file_name(std::string_view name);

// The compatibility text of an AddonEntry: empty for plugins; a warning when
// the file name points to a known client-side mod or the metadata says so.
std::string addon_compatibility_text(std::string_view file_name, std::string_view kind, bool client_only);

// One line of the add-on listing script on an SSH host:
// "<sha512>\t<size>\t<file name>".
struct JarHashLine {
  std::string sha512;
  uint64_t sizeBytes = 0;
  std::string fileName;

  bool operator==(const JarHashLine&) const = default;
};
std::optional<JarHashLine> parse_jar_hash_line(std::string_view line);

}  // namespace ov

OV_RECORD(ov::AddonEntry);
OV_RECORD(ov::AddonCard);
OV_RECORD(ov::InstalledAddon);
OV_RECORD(ov::AddonConflict);
OV_RECORD(ov::AddonReport);
OV_RECORD(ov::AddonUpdate);
OV_RECORD(ov::DependencyInfo);
OV_RECORD(ov::InstallPlan);
OV_RECORD(ov::AddonStatus);
OV_RECORD(ov::AddonAddResult);
OV_RECORD(ov::AddonRollbackEntry);
OV_RECORD(ov::AddonUpdateResult);
