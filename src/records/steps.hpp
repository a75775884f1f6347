#pragma once
// Small per-element steps of command bodies: tests that decide whether an
// element stays, and builders that turn an element into the row a command
// returns. Each is applied once per element; callers keep their list order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "records/addon.hpp"
#include "records/console.hpp"
#include "records/instance.hpp"
#include "records/text_case.hpp"

namespace ov {

// True when the server leaves the server list: its SSH or panel host is no
// longer registered, or it names a panel place without naming a panel.
bool is_unlinked_instance(const ServerInstance& server, const std::vector<std::string>& ssh_host_ids,
                          const std::vector<std::string>& panel_host_ids);

// One project of Modrinth's projects reply, as enrich_addons keeps it.
struct ProjectRow {
  std::string title;
  std::string serverSide = "unknown";  // Modrinth's own word for servers
  std::optional<std::string> iconUrl;
};
using ProjectTable = std::unordered_map<std::string, ProjectRow>;

// The compatibility verdict of a card and whether it warns; the caller binds
// the server the cards are for.
using CardVerdict = std::function<std::pair<std::string, bool>(const InstalledAddon&, const ProjectRow&)>;

// No card for an add-on Modrinth did not find, or whose project has no row.
std::optional<AddonCard> addon_card_for_entry(const InstalledAddon& addon, const ProjectTable& projects,
                                              const CardVerdict& verdict);

// Whether a source of add_server_files names an existing folder (trimmed,
// links followed); every failure to look it up is false.
bool is_folder_source(std::string_view source);

// `level` comes trimmed and `query` trimmed and lower-cased from the caller.
bool log_entry_matches(const ParsedLogEntry& entry, std::string_view level, std::string_view query);

// The words of a JVM arguments text, split at white space.
std::unordered_set<std::string> jvm_arg_words(std::string_view args);

// Whether a line of user_jvm_args.txt is kept when the file is rewritten:
// memory lines are written anew, and lines that were earlier arguments go.
bool keep_jvm_args_line(std::string_view line, const std::unordered_set<std::string>& previous);

// One jar of an add-on folder as scan_addons lists it.
struct JarItem {
  std::string path;
  std::string fileName;
  bool enabled = false;
};

// What the jar metadata reader gives for one jar.
struct JarMetadata {
  std::string stem;      // file name without its last extension
  std::string version;
  std::string metadata;  // the file read, or why none could be
  std::string name;
  std::optional<std::string> icon;  // a data URL
  bool clientOnly = false;
};

// The row of scan_addons for a jar whose metadata has been read.
AddonEntry addon_entry_from_jar(const JarItem& jar, std::string_view kind, const JarMetadata& meta);

}  // namespace ov
