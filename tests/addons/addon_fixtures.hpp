#pragma once
// Add-on jars built on the spot from their metadata files, and local
// servers with plugins and mods folders to put them in.
#include <filesystem>
#include <string>
#include <vector>

#include "servers/server_fixtures.hpp"

namespace ov::test {

// The smallest PNG signature and header: enough bytes to be an icon.
inline const std::string kTinyPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-fixture";

inline void write_jar(const fs::path& file, const std::vector<ZipItem>& items) {
  fs::create_directories(file.parent_path());
  write_zip(file, items);
}

inline std::string fabric_mod_json(const std::string& id, const std::string& name, const std::string& version,
                                   const std::string& extra = "") {
  return R"({"schemaVersion":1,"id":")" + id + R"(","name":")" + name + R"(","version":")" + version + "\"" +
         extra + "}";
}

inline void write_fabric_jar(const fs::path& file, const std::string& id, const std::string& name,
                             const std::string& version) {
  write_jar(file, {{ZipItem::File, "fabric.mod.json", fabric_mod_json(id, name, version)}});
}

inline ServerInstance addon_server(const fs::path& root, const std::string& id, const std::string& core,
                                   const std::string& version) {
  ServerInstance s;
  s.id = id;
  s.name = id;
  s.path = (root / id).string();
  s.core = core;
  s.version = version;
  fs::create_directories(s.path);
  EXPECT_TRUE(add_instances({s}));
  return s;
}

}  // namespace ov::test
