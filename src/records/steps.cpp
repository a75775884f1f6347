/*
 * Decides whether single servers, log entries and argument lines stay in a result, and builds the
 * add-on rows that commands return. The functions share no state; each works from its arguments,
 * apart from is_folder_source, which asks the file system. For a rewrite of the JVM arguments
 * file, jvm_arg_words yields the word set that keep_jvm_args_line takes as `previous`.
 */
#include "records/steps.hpp"

#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "records/text_case.hpp"

namespace ov {

bool is_unlinked_instance(const ServerInstance& server, const std::vector<std::string>& ssh_host_ids,
                          const std::vector<std::string>& panel_host_ids) {
  auto known = [](const std::vector<std::string>& ids, const std::string& id) {
    for (const auto& each : ids)
      if (each == id) return true;
    return false;
  };
  // Either host being unknown is enough, so a server naming both needs both registered.
  if (!server.remoteHost.empty() && !known(ssh_host_ids, server.remoteHost)) return true;
  if (!server.panelHost.empty() && !known(panel_host_ids, server.panelHost)) return true;
  // With no host named, the path decides: "panel:abc" is unlinked, while an ordinary folder path
  // stays.
  if (server.remoteHost.empty() && server.panelHost.empty()) return server.path.starts_with("panel:");
  return false;
}

std::optional<AddonCard> addon_card_for_entry(const InstalledAddon& addon, const ProjectTable& projects,
                                              const CardVerdict& verdict) {
  if (!addon.projectId) return std::nullopt;
  auto row = projects.find(*addon.projectId);
  if (row == projects.end()) return std::nullopt;
  // `verdict` is called only once a row is found; it must hold a function by then, since calling
  // an empty std::function throws.
  auto [compatibility, warn] = verdict(addon, row->second);
  return AddonCard{addon.fileName, *addon.projectId, row->second.title, row->second.iconUrl,
                   std::move(compatibility), warn};
}

bool is_folder_source(std::string_view source) {
  std::string trimmed = trim(source);
  if (trimmed.empty()) return false;
  std::error_code ec;
  // The error_code overload makes a failed lookup return false instead of throwing.
  return std::filesystem::is_directory(std::filesystem::path(trimmed), ec);
}

bool log_entry_matches(const ParsedLogEntry& entry, std::string_view level, std::string_view query) {
  // An empty level and "전체" both let every level through.
  if (!level.empty() && level != "전체" && entry.level != level) return false;
  if (query.empty()) return true;
  return lowercase(entry.line).find(query) != std::string::npos ||
         entry.event.find(query) != std::string::npos;
}

// Quotes have no meaning here: -Dx="a b" becomes two words. Repeated words collapse into one.
std::unordered_set<std::string> jvm_arg_words(std::string_view args) {
  std::unordered_set<std::string> words;
  std::string word;
  for (size_t i = 0; i < args.size();) {
    size_t length;
    char32_t c = utf8_decode(args, i, length);
    if (is_unicode_space(c)) {
      if (!word.empty()) words.insert(std::move(word));
      // A moved-from string has unspecified content, so it is cleared before the next word.
      word.clear();
    } else {
      word.append(args.substr(i, length));
    }
    i += length;
  }
  // The last word has no white space after it to trigger the insert above.
  if (!word.empty()) words.insert(std::move(word));
  return words;
}

bool keep_jvm_args_line(std::string_view line, const std::unordered_set<std::string>& previous) {
  std::string trimmed = trim(line);
  if (trimmed.starts_with("-Xms") || trimmed.starts_with("-Xmx")) return false;
  // The whole trimmed line must equal one earlier word to go. Blank lines stay, as jvm_arg_words
  // never stores an empty word.
  return !previous.contains(trimmed);
}

AddonEntry addon_entry_from_jar(const JarItem& jar, std::string_view kind, const JarMetadata& meta) {
  AddonEntry entry;
  entry.fileName = jar.fileName;
  // A name of white space alone falls back to the stem; any other name is kept untrimmed.
  entry.name = trim(meta.name).empty() ? meta.stem : meta.name;
  entry.kind = std::string(kind);
  entry.enabled = jar.enabled;
  entry.metadata = meta.metadata;
  entry.compatibility = addon_compatibility_text(jar.fileName, kind, meta.clientOnly);
  entry.version = meta.version;
  entry.icon = meta.icon;
  return entry;
}

}  // namespace ov
