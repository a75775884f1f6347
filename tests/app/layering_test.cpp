// The layers of src/ from the top: the wiring and the window road (app), the
// other roads (web, mcp), the command table, the topics, the places (ssh,
// panel), the state, the core, records and json, the base helpers they
// stand on, and the platform. What each layer may include, read from the
// include lines themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace ov {
namespace {

const std::set<std::string> kRoads = {"app", "web", "mcp"};
const std::set<std::string> kTable = {"commands", "bindings"};
const std::set<std::string> kTopics = {"addons", "agents",  "backups", "catalog", "console", "cores",
                                       "files",  "java",    "live",    "logs",    "map",     "modpacks",
                                       "power",  "servers", "tasks",   "transfer", "tunnels", "worlds"};
const std::set<std::string> kPlaces = {"ssh", "panel"};
const std::set<std::string> kGround = {"state", "core", "records", "json", "base", "platform"};

struct Include {
  std::string where;   // "ssh/files.cpp:23"
  std::string header;  // "files/instance_files.hpp"
  std::string folder;  // "files"
};

// Every include line of a folder's .cpp and .hpp files that names a header
// of src/.
std::vector<Include> includes_of(const std::string& folder) {
  static const std::regex include(R"re(^\s*#\s*include\s*"(([a-z_]+)/[a-z_0-9]+\.hpp)")re");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(OV_SOURCE_DIR) / "src" / folder)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.find("include") == std::string::npos) continue;
      std::smatch m;
      if (std::regex_search(line, m, include))
        found.push_back({folder + "/" + entry.path().filename().string() + ":" + std::to_string(number), m[1], m[2]});
    }
  }
  return found;
}

struct Rule {
  std::string what;
  std::set<std::string> folders;
  std::set<std::string> refused;  // folders none of them includes
  std::set<std::string> only;     // when not empty: the only folders they include from, but for `named`
  std::map<std::string, std::string> named;  // single headers allowed beyond `only`, with why
};

std::set<std::string> joined(std::initializer_list<std::set<std::string>> sets) {
  std::set<std::string> all;
  for (const auto& s : sets) all.insert(s.begin(), s.end());
  return all;
}

const std::map<std::string, std::string> kPlacesShare = {
    {"console/line_handler.hpp", "a streamed console's lines go through the one console handler"},
    {"files/instance_files.hpp", "the file interface the place provides, with the refusals every place words alike"},
    {"files/relative_path.hpp", "the one rule of a path inside a server folder"},
    {"servers/core_detect.hpp", "the core and version detection every found server goes through"},
    {"servers/instance_store.hpp", "the server list"},
    {"servers/instance_view.hpp", "the server list's rows and their removal"},
};

std::map<std::string, std::string> with(std::map<std::string, std::string> more) {
  more.insert(kPlacesShare.begin(), kPlacesShare.end());
  return more;
}

std::vector<Rule> rules() {
  const std::set<std::string> below_places = joined({kGround, kTable});
  return {
      {"no topic, place or layer below includes a road", joined({kTable, kTopics, kPlaces, kGround}), kRoads, {}, {}},
      {"the web road includes no other road", {"web"}, {"app", "mcp"}, {}, {}},
      {"the MCP road includes no other road", {"mcp"}, {"app", "web"}, {}, {}},
      {"the SSH place takes from the topics only what it provides and what every start there checks",
       {"ssh"},
       {},
       joined({below_places, {"ssh"}}),
       with({
           {"java/java_runtimes.hpp", "the Java runtime record and the major a server needs, for a start on the host"},
           {"servers/arg_file_gate.hpp", "the argument-file check before every start"},
           {"servers/create.hpp", "the id a found folder is registered under"},
           {"servers/launch_settings.hpp", "a server's launch settings, for its start on the host"},
           {"servers/start_file_hash.hpp", "the start file's fingerprint check before every start"},
           {"servers/version_text.hpp", "what counts as a version, as the watcher reads it"},
       })},
      {"the panel place takes from the topics only what it provides",
       {"panel"},
       {},
       joined({below_places, {"panel"}}),
       with({
           {"cores/pumpkin_plugins.hpp", "Pumpkin's version as its log names it"},
           {"live/resource_snapshot.hpp", "the figures the place provides"},
           {"ssh/host_store.hpp", "the sync drops servers whose SSH host went, as those whose panel went"},
       })},
      {"the state uses only the ground", {"state"}, {}, kGround, {}},
      {"the core uses the records, json, the base and the platform",
       {"core"},
       {},
       {"core", "records", "json", "base", "platform"},
       {}},
      {"records and json take nothing from the core but Result",
       {"records", "json"},
       {},
       {"records", "json", "base"},
       {{"core/result.hpp", "Result, as for the platform"}}},
      {"the base takes from no other folder", {"base"}, {}, {"base"}, {}},
      {"the platform uses only Result", {"platform"}, {}, {"platform"}, {{"core/result.hpp", "Result"}}},
  };
}

TEST(Layering, EveryFolderOfTheSourcesHasItsLayer) {
  const std::set<std::string> known = joined({kRoads, kTable, kTopics, kPlaces, kGround});
  size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "src")) {
    if (!entry.is_directory()) continue;
    ++folders;
    EXPECT_TRUE(known.contains(entry.path().filename().string())) << entry.path().filename();
  }
  EXPECT_EQ(folders, known.size()) << "a folder of the map is gone";
}

TEST(Layering, EachLayerIncludesOnlyWhatItsRuleAllows) {
  for (const Rule& rule : rules()) {
    std::set<std::string> used;
    size_t files_seen = 0;
    for (const std::string& folder : rule.folders) {
      auto found = includes_of(folder);
      files_seen += !found.empty();
      for (const Include& inc : found) {
        if (inc.folder == folder) continue;
        EXPECT_FALSE(rule.refused.contains(inc.folder)) << rule.what << ": " << inc.where << " includes " << inc.header;
        if (rule.only.empty() || rule.only.contains(inc.folder)) continue;
        if (rule.named.contains(inc.header)) {
          used.insert(inc.header);
          continue;
        }
        ADD_FAILURE() << rule.what << ": " << inc.where << " includes " << inc.header;
      }
    }
    EXPECT_EQ(files_seen, rule.folders.size()) << rule.what << ": a folder without includes, or moved";
    // A header the table names and nobody includes any more leaves the table.
    for (const auto& [header, why] : rule.named)
      EXPECT_TRUE(used.contains(header)) << rule.what << ": nobody includes " << header << " (" << why << ")";
  }
}

TEST(Layering, FileNamesSayWhichPlace) {
  // "remote" said SSH in some names and "elsewhere" in others: a file for SSH
  // starts with "ssh_" outside src/ssh, one for the panel with "panel_".
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(OV_SOURCE_DIR) / "src"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("remote_")) << entry.path();
}

}  // namespace
}  // namespace ov
