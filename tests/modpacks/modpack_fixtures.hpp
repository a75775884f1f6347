#pragma once
// Modpack tests: a Fabric server in its own data home, packs written on the
// spot, and a loopback stand-in for the CDN that the packs point at.
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "addons/addon_fixtures.hpp"
#include "power/local_servers.hpp"
#include "support/https_fake.hpp"
#include "support/modrinth_fake.hpp"
#include "support/tiny_zip.hpp"

namespace ov::test {

using Json = nlohmann::json;

// Every file below a folder with its bytes ("<link>" for a link).
inline std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink()) out[name] = "<link>";
    else if (it->is_regular_file()) out[name] = read_file(it->path());
  }
  return out;
}

class ModpackTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    cdn.route_client();
    server = addon_server(home() / "servers", "s1", "Fabric", "1.21.1");
  }

  // The address the CDN serves these bytes from.
  std::string serve(const std::string& name, const std::string& bytes) {
    std::string path = "/data/p/" + name;
    cdn.route(path, [bytes](Exchange& e) { e.respond(200, bytes); });
    return "https://cdn.modrinth.com" + path;
  }

  // One element of an index's "files".
  Json mod(const std::string& path, const std::string& bytes, Json env = nullptr) {
    Json file = {{"path", path},
                 {"downloads", Json::array({serve(fs::path(path).filename().string(), bytes)})},
                 {"hashes", {{"sha512", sha512_hex(bytes)}, {"sha1", "00"}}},
                 {"fileSize", bytes.size()}};
    if (!env.is_null()) file["env"] = env;
    return file;
  }

  fs::path pack(const Json& index, std::vector<ZipItem> items = {}, const std::string& name = "pack.mrpack") {
    items.insert(items.begin(), {ZipItem::File, "modrinth.index.json", index.dump()});
    fs::path file = home() / name;
    write_zip(file, items);
    return file;
  }

  static Json index_of(Json files) {
    return {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"}, {"files", std::move(files)},
            {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.9"}}}};
  }

  fs::path folder() const { return server.path; }
  fs::path staging() const { return app_dir() / "mrpack-staging"; }
  bool staging_empty() const {
    std::error_code ec;
    return !fs::exists(staging(), ec) || fs::is_empty(staging(), ec);
  }

  HttpsFake cdn;
  App app;
  EventLog events{app};
  ServerInstance server;
};

}  // namespace ov::test
