/*
 * Works out which server software a folder holds and, where it can, the game version. detect_core
 * goes through its clues in a fixed order: words in the jar's file name, the main class in its
 * manifest, then marker files and folders; the first match wins. Versions come from the jar's own
 * metadata, the Pumpkin log or the names of library folders. A missing version does not undo a
 * match: the core is then returned without one.
 */
#include "servers/core_detect.hpp"

#include <fcntl.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/line_cutter.hpp"
#include "platform/open_beneath.hpp"
#include "records/text_case.hpp"
#include "servers/zip_entries.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using Entries = std::map<std::string, std::string>;

// Only these entries are requested from the jar, so a lookup of another name in the code below
// would find it absent until it is added here.
const std::set<std::string> kJarEntries = {"META-INF/MANIFEST.MF", "META-INF/versions.list",
                                           "install.properties", "version.json", "version.properties"};

// An entry that is missing or not UTF-8 counts as absent.
std::optional<std::string> entry_text(const Entries& entries, const std::string& name) {
  auto it = entries.find(name);
  if (it == entries.end() || !is_valid_utf8(it->second)) return std::nullopt;
  return it->second;
}

std::optional<std::string> version_from_entries(const Entries& entries) {
  if (auto json_text = entry_text(entries, "version.json")) {
    // The last argument turns parse exceptions off; broken JSON comes back as a discarded value,
    // and version.properties is tried next.
    auto doc = nlohmann::json::parse(*json_text, nullptr, false);
    if (!doc.is_discarded() && doc.is_object()) {
      // An "id" key shuts out "name" even when it holds no string: {"id": 5, "name": "1.20"}
      // yields nothing here and goes on to version.properties.
      if (doc.contains("id")) {
        if (doc["id"].is_string()) return doc["id"].get<std::string>();
      } else if (doc.contains("name") && doc["name"].is_string()) {
        return doc["name"].get<std::string>();
      }
    }
  }
  if (auto props = entry_text(entries, "version.properties")) {
    for (const std::string& raw : split_lines(*props)) {
      std::string line = trim(raw);
      for (std::string_view key : {"minecraftVersion=", "minecraft.version="})
        if (line.starts_with(key)) return line.substr(key.size());
    }
  }
  return std::nullopt;
}

std::optional<Entries> jar_entries(const fs::path& jar) {
  auto entries = read_zip_entries(jar, kJarEntries);
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

std::optional<std::string> newest_subfolder_name(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // Separate from `ec`, so an entry whose type cannot be read is passed over without ending the
    // listing.
    std::error_code kind;
    if (it->is_directory(kind)) names.push_back(path_text(it->path().filename()));
  }
  if (names.empty()) return std::nullopt;
  // the newest installed version, by version order: "1.20" is newer than "1.9"
  return *std::max_element(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto order = compare_versions(a, b);
    // Names that compare as equal versions are ordered by plain text, so the choice does not
    // depend on the order in which the directory lists them.
    return order < 0 || (order == 0 && a < b);
  });
}

// Here and in `present`, the error code overload makes a failed check read as false instead of
// throwing.
bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// Expects lower-case input, and the first word in the table that occurs wins. "neoforge" must stay
// ahead of "forge", which it contains, or neoforge-21.1.jar would be named Forge.
std::optional<std::string> core_display_name(std::string_view lowered) {
  static const std::pair<std::string_view, std::string_view> kWords[] = {
      {"pumpkin", "Pumpkin"}, {"purpur", "Purpur"},     {"folia", "Folia"},
      {"paper", "Paper"},     {"fabric", "Fabric"},     {"neoforge", "NeoForge"},
      {"forge", "Forge"},     {"velocity", "Velocity"}, {"bungee", "BungeeCord"}};
  for (auto [word, core] : kWords)
    if (lowered.find(word) != std::string_view::npos) return std::string(core);
  return std::nullopt;
}

std::optional<std::string> minecraft_version_in_jar(const fs::path& jar) {
  auto entries = jar_entries(jar);
  if (!entries) return std::nullopt;
  return version_from_entries(*entries);
}

std::optional<std::string> pumpkin_version_from_latest_log(const fs::path& folder) {
  // a FIFO in the log's place is never waited on; a line without end is cut
  auto fd = platform::open_file_at(AT_FDCWD, (folder / "logs" / "latest.log").c_str(), true);
  if (!fd) return std::nullopt;
  constexpr std::string_view kMarker = "Starting Pumpkin ";
  std::optional<std::string> found;
  // The callback asks for more lines until a version is found, so the first marker followed by a
  // word decides. The read's own result is dropped: after a failure, `found` simply keeps what it
  // has.
  static_cast<void>(read_cut_lines(fd->get(), [&](std::string_view line) {
    size_t at = line.find(kMarker);
    if (at == std::string_view::npos) return true;
    std::string_view rest = line.substr(at + kMarker.size());
    // Cuts at a second marker on the same line, so that words after it are not taken for the
    // version.
    rest = rest.substr(0, rest.find(kMarker));
    std::stringstream words(to_utf8_lossy(rest));
    std::string version;
    if (words >> version) found = std::move(version);
    return !found;
  }));
  return found;
}

std::optional<std::string> mc_version_in_parens(std::string_view line) {
  constexpr std::string_view kOpen = "(MC:";
  size_t open = line.find(kOpen);
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = line.find(')', open + kOpen.size());
  if (close == std::string_view::npos) return std::nullopt;
  // "(MC: 1.21.4)" gives "1.21.4" after trimming. The text must begin with a digit, so "(MC: dev)"
  // gives nothing.
  std::string inside = trim(line.substr(open + kOpen.size(), close - open - kOpen.size()));
  if (inside.empty() || inside.front() < '0' || inside.front() > '9') return std::nullopt;
  return inside;
}

// Tries three forms in turn: the parenthesised one, the word after "version ", then the word after
// "starting pumpkin ". The last is searched for only when "version " does not occur.
std::optional<std::string> pumpkin_version_from_log(std::string_view line) {
  if (auto version = mc_version_in_parens(line)) return version;
  std::string lowered = lowercase(line);
  size_t at = lowered.find("version ");
  // 8 is the length of "version " and 17 below that of "starting pumpkin ", spaces included. For
  // "Version 1.2", `at` is 0, `after` is 8 and the result is "1.2".
  size_t after = at == std::string::npos ? at : at + 8;
  if (at == std::string::npos) {
    at = lowered.find("starting pumpkin ");
    if (at == std::string::npos) return std::nullopt;
    after = at + 17;
  }
  // lower-casing may change a character's length: the position must still
  // fall on a character boundary of the line as received
  if (after > line.size()) return std::nullopt;
  // A byte of the form 10xxxxxx is the inside of a UTF-8 character.
  if (after < line.size() && (static_cast<unsigned char>(line[after]) & 0xC0) == 0x80) return std::nullopt;
  std::stringstream words(trim(line.substr(after)));
  std::string version;
  if (words >> version) return version;
  return std::nullopt;
}

std::optional<std::string> neoforge_game_version(std::string_view build) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = build.find('.', start);
    parts.push_back(build.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  auto s = [](std::string_view v) { return std::string(v); };
  // The last part is the build number and is left out: 21.1.77 becomes 1.21.1, and 21.0.10 becomes
  // 1.21 because a zero in the middle is dropped.
  if (parts.size() == 3) {
    if (parts[1] == "0") return "1." + s(parts[0]);
    return "1." + s(parts[0]) + "." + s(parts[1]);
  }
  if (parts.size() == 4) {
    if (parts[2] == "0") return s(parts[0]) + "." + s(parts[1]);
    return s(parts[0]) + "." + s(parts[1]) + "." + s(parts[2]);
  }
  return std::nullopt;
}

DetectedCore detect_core(const fs::path& folder, const std::optional<fs::path>& jar) {
  if (jar) {
    // A core word in the file name settles the core, and the manifest is not consulted. Pumpkin's
    // version is then taken from its log, the others' from the jar.
    if (auto core = core_display_name(ascii_lower(path_text(jar->filename())))) {
      if (*core == "Pumpkin") return {*core, pumpkin_version_from_latest_log(folder)};
      return {*core, minecraft_version_in_jar(*jar)};
    }
    if (auto entries = jar_entries(*jar)) {
      std::string main_class;
      if (auto manifest = entry_text(*entries, "META-INF/MANIFEST.MF")) {
        for (const std::string& line : split_lines(*manifest))
          if (line.starts_with("Main-Class:")) {
            main_class = trim(line.substr(11));
            break;
          }
      }
      if (!main_class.empty()) {
        if (main_class.starts_with("io.papermc.paperclip")) {
          std::string list = ascii_lower(entry_text(*entries, "META-INF/versions.list").value_or(""));
          // Paper, Folia and Purpur share this main class, so the versions list tells them apart.
          // Without either word, or without the list, the answer is Paper.
          std::string core = list.find("purpur") != std::string::npos  ? "Purpur"
                             : list.find("folia") != std::string::npos ? "Folia"
                                                                       : "Paper";
          return {core, version_from_entries(*entries)};
        }
        if (main_class.starts_with("net.fabricmc.installer")) {
          std::optional<std::string> version;
          if (auto props = entry_text(*entries, "install.properties"))
            for (const std::string& raw : split_lines(*props)) {
              std::string line = trim(raw);
              if (line.starts_with("game-version=")) {
                version = trim(line.substr(13));
                break;
              }
            }
          return {"Fabric", version};
        }
        if (main_class.starts_with("com.velocitypowered")) return {"Velocity", std::nullopt};
        if (main_class.starts_with("net.md_5.bungee")) return {"BungeeCord", std::nullopt};
        if (main_class.starts_with("net.minecraft.bundler") || main_class.starts_with("net.minecraft.server"))
          return {"Vanilla", version_from_entries(*entries)};
      }
    }
  }
  // Reached without a jar, with one that cannot be read, or with a main class not matched above.
  // From here the folder's contents decide.
  if (present(folder / "pumpkin.toml")) return {"Pumpkin", pumpkin_version_from_latest_log(folder)};
  // NeoForge's folder is named after its own build, which has to be converted; Forge's below
  // starts with the game version, so "1.20.1-47.2.0" is cut at the hyphen to "1.20.1".
  if (auto name = newest_subfolder_name(folder / "libraries/net/neoforged/neoforge"))
    return {"NeoForge", neoforge_game_version(*name)};
  if (auto name = newest_subfolder_name(folder / "libraries/net/minecraftforge/forge"))
    return {"Forge", name->substr(0, name->find('-'))};
  if (is_dir(folder / ".fabric")) return {"Fabric", std::nullopt};
  if (present(folder / "fabric-server-launch.properties")) return {"Fabric", std::nullopt};
  // Plugins alone suggest Paper; a folder that also has mods is left unknown.
  if (is_dir(folder / "plugins") && !is_dir(folder / "mods")) return {"Paper", std::nullopt};
  // An unknown core can still carry a version when the jar's metadata names one.
  return {std::string(kUnknownCore), jar ? minecraft_version_in_jar(*jar) : std::nullopt};
}

}  // namespace ov
