#pragma once
// One server of this computer, one on a real sshd and one on the fake panel,
// holding the same files, so that a command can be run on all three and its
// replies and the files afterwards compared row by row.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "commands/registry.hpp"
#include "core/base64.hpp"
#include "files/instance_files.hpp"
#include "panel/fake_panel.hpp"
#include "ssh/server_fixture.hpp"
#include "support/working_folder.hpp"

namespace ov::test {

using files::Place;

inline constexpr std::array<Place, 3> kThreePlaces{Place::Local, Place::Ssh, Place::Panel};

inline const char* place_name(Place place) {
  switch (place) {
    case Place::Local: return "local";
    case Place::Ssh: return "ssh";
    case Place::Panel: return "panel";
  }
  return "?";
}

// A server folder's contents: relative path -> bytes; a folder is its path
// with a trailing "/" and no bytes.
using Tree = std::map<std::string, std::string>;

class ThreePlacesTest : public RemoteServerTest {
 protected:
  FakePanel panel;
  std::string local_id = "local-srv";
  std::string panel_id;
  std::optional<WorkingFolder> working;

  void SetUp() override {
    RemoteServerTest::SetUp();
    working.emplace(home() / "working");
    std::filesystem::remove(srv / "server.jar");  // every place starts empty
    ServerInstance local, ssh;
    local.id = local_id, local.name = "Here", local.path = folder.string();
    ssh.id = id, ssh.name = "There", ssh.path = srv.string(), ssh.remoteHost = "h1";
    ASSERT_TRUE(add_instances({local, ssh}));
    panel_id = panel.register_server();
  }

  // A panel server never takes this computer's road: its "panel:…" path
  // never becomes a folder here.
  void TearDown() override {
    EXPECT_EQ(entries_named(home() / "working", "panel:"), std::vector<std::string>{});
    EXPECT_EQ(entries_named(app_dir(), "panel:"), std::vector<std::string>{});
    working.reset();
    RemoteServerTest::TearDown();
  }

  const std::string& id_of(Place place) const {
    return place == Place::Local ? local_id : place == Place::Ssh ? id : panel_id;
  }

  // Writes the same files on every place.
  void seed(const Tree& files) {
    nlohmann::json panel_files = nlohmann::json::object(), panel_folders = nlohmann::json::array();
    for (const auto& [path, bytes] : files) {
      bool is_folder = path.ends_with('/');
      for (const auto& root : {folder, srv}) {
        if (is_folder) {
          std::filesystem::create_directories(root / path);
        } else {
          std::filesystem::create_directories((root / path).parent_path());
          write_file(root / path, bytes);
        }
      }
      if (is_folder)
        panel_folders.push_back("/" + path.substr(0, path.size() - 1));
      else
        panel_files["/" + path] = base64_encode(bytes);
    }
    panel.configure({{"files_b64", panel_files}, {"folders", panel_folders}});
  }

  // Everything a place holds now, trash and all.
  Tree tree(Place place) const {
    Tree out;
    if (place == Place::Panel) {
      nlohmann::json dump = panel.fetch("GET", "/__dump");
      for (const auto& [path, bytes] : dump["files"].items())
        out[path.substr(1)] = base64_decode(bytes.get<std::string>()).value_or("<bad base64>");
      for (const auto& f : dump["folders"])
        if (f != "/") out[f.get<std::string>().substr(1) + "/"] = "";
      return out;
    }
    const std::filesystem::path& root = place == Place::Local ? folder : srv;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      std::string rel = entry.path().lexically_relative(root).generic_string();
      if (entry.is_directory())
        out[rel + "/"] = "";
      else
        out[rel] = read_file(entry.path());
    }
    return out;
  }

  // A command through the window's road on one place's server: its compact
  // JSON reply, or "error: " and its sentence. `args` gets the server's id.
  std::string call(Place place, std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    args["id"] = id_of(place);
    auto reply = window_invoke(app, command, args);
    return reply ? *reply : "error: " + reply.error();
  }
};

}  // namespace ov::test
