#pragma once
// What an add-on jar says about itself, read without any network access:
// its identity (for matching one add-on against another), what the add-on
// list shows, and the scan of a server folder's add-ons. Entries are looked
// up by name and each is read only up to a cap, so a crafted jar cannot
// fill memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/addon.hpp"

namespace ov::addons {

inline constexpr uint64_t kJarIconLimit = 512 * 1024;
inline constexpr uint64_t kJarTextLimit = 1024 * 1024;

struct JarIdentity {
  std::string id;
  std::string name;
  std::string version;

  bool operator==(const JarIdentity&) const = default;
};

struct MetadataFiles {
  std::optional<std::string> fabric;
  std::optional<std::pair<std::string, std::string>> mods_toml;  // entry name, text
  std::optional<std::pair<std::string, std::string>> plugin;     // entry name, text
};

struct JarMetadata {
  std::string name;
  std::string version;
  std::string metadata;
  std::string title;
  std::optional<std::string> icon;
  bool client_only = false;
};

struct ModsToml {
  std::string mod_id;
  std::string display_name;
  std::string version;
};
std::optional<ModsToml> parse_mods_toml(std::string_view text);
// The line rule of plugin descriptors; no YAML parser.
std::optional<std::string> read_yaml_value(std::string_view text, std::string_view key);
JarIdentity read_jar_identity(const MetadataFiles& files, std::string_view fallback);

// Never fail: an unreadable jar answers with its file stem.
JarIdentity identify_addon_jar(const std::filesystem::path& path);
JarMetadata read_jar_metadata(const std::filesystem::path& path, std::string_view kind);

// `mods` then `plugins`, hashed, sorted by lower-cased display name.
std::vector<InstalledAddon> scan_addon_jars(const std::filesystem::path& server_folder);

}  // namespace ov::addons
