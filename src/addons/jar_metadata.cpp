/*
 * Reads the descriptors inside add-on jars to tell what each one is, and scans a server folder
 * with that. One pass over the archive collects the descriptor texts by name, metadata_files_of
 * sorts them into Fabric, mods.toml and plugin slots, and read_jar_identity picks id, name and
 * version from the first usable one. The display path adds title, origin, client-only flag and an
 * icon, which takes a second pass because its name may come from the descriptor. The folder scan
 * hashes and identifies files in parallel, then sorts the joined list.
 */
#include "addons/jar_metadata.hpp"

// Has to stand before the include, since the header reads it; toml::parse then returns a result to
// test instead of throwing.
#define TOML_EXCEPTIONS 0  // a bad mods.toml is an answer, not an error
#include <toml++/toml.h>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/base64.hpp"
#include "core/checksums.hpp"
#include "core/list_orders.hpp"
#include "core/workers.hpp"
#include "core/zip_reader.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

// These texts go into JarMetadata::metadata where otherwise the name of the descriptor entry
// stands.
constexpr std::string_view kNoMetadata = "메타데이터 없음";
constexpr std::string_view kUnreadableJar = "메타데이터를 읽을 수 없음";
constexpr std::string_view kNotAJar = "jar 형식이 아님";

// The positions matter: metadata_files_of takes index 0 as Fabric, 1 and 2 as mods.toml, 3 and 4
// as plugin, the earlier of each pair winning. A change of order or length must be made there as
// well.
const std::vector<std::string_view> kMetadataEntries = {"fabric.mod.json", "META-INF/neoforge.mods.toml",
                                                        "META-INF/mods.toml", "paper-plugin.yml", "plugin.yml"};
// In order of preference, tried after an icon the descriptor declares.
const std::vector<std::string_view> kIconFallbacks = {"icon.png", "logo.png", "pack.png", "assets/icon.png"};

// Only the last extension goes: "a.jar" gives "a", while "a.jar.disabled" gives "a.jar". An empty
// name or one that is not valid UTF-8 gives "unknown", so the result can always be put into JSON.
std::string jar_fallback_name(const fs::path& path) {
  std::string stem = path.filename().empty() ? std::string() : path.stem().native();
  if (stem.empty() || !is_valid_utf8(stem)) return "unknown";
  return stem;
}

// Reads the current entry's data, at most `cap` bytes; none when it holds
// more (its stated size or what it actually unpacks to) or cannot be read.
std::optional<std::string> read_capped(archive* reader, archive_entry* entry, uint64_t cap) {
  // A stated size over the cap is refused before anything is unpacked. The size may be missing or
  // wrong, so the loop below counts the real bytes too.
  if (archive_entry_size_is_set(entry) && static_cast<uint64_t>(archive_entry_size(entry)) > cap) return std::nullopt;
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    // Checked before appending, so `out` never grows past the cap; an entry of exactly `cap` bytes
    // is still accepted.
    if (out.size() + static_cast<size_t>(n) > cap) return std::nullopt;
    out.append(buffer, static_cast<size_t>(n));
  }
}

enum class JarOpen { Ok, CannotOpen, NotZip };

// One pass over the archive's entries, reading the wanted regular files by
// exact name. Links and folders named like them are passed over.
JarOpen read_entries(const fs::path& path, const std::vector<std::string_view>& wanted, uint64_t cap,
                     std::vector<std::optional<std::string>>& found, bool stop_at_first = false) {
  // One slot for each wanted name, in the same order, so callers can go by index even when nothing
  // could be read.
  found.assign(wanted.size(), std::nullopt);
  // a FIFO or device named like a jar is never waited on
  if (!platform::open_file_at(AT_FDCWD, path.c_str(), true)) return JarOpen::CannotOpen;
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(path);
  if (!reader) return JarOpen::NotZip;
  archive_entry* entry = nullptr;
  bool any = false;
  for (;;) {
    int status = reader->next(&entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings let the pass go on. A worse status after at least one entry keeps what was found so
    // far, as with a truncated jar; before the first entry it means the file is no zip.
    if (status < ARCHIVE_WARN) return any ? JarOpen::Ok : JarOpen::NotZip;
    any = true;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string name = zip_entry_name(entry);
    for (size_t i = 0; i < wanted.size(); ++i) {
      // A filled slot is left alone, so the first readable entry of a name wins. One that was too
      // large leaves its slot empty, and a later entry of the same name may still fill it.
      if (found[i] || name != wanted[i]) continue;
      found[i] = read_capped(reader->get(), entry, cap);
      if (stop_at_first && found[i]) return JarOpen::Ok;
      // An entry's data can be read only once, so it serves a single slot even if the name is
      // wanted twice.
      break;
    }
  }
  return JarOpen::Ok;
}

std::optional<std::string> utf8_only(std::optional<std::string> text) {
  if (text && !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

MetadataFiles metadata_files_of(std::vector<std::optional<std::string>> found) {
  MetadataFiles files;
  // Done before the choice between alternatives: a neoforge.mods.toml that is not valid UTF-8
  // counts as absent, and META-INF/mods.toml takes its place.
  for (auto& text : found) text = utf8_only(std::move(text));
  files.fabric = std::move(found[0]);
  for (size_t i : {1, 2})
    if (!files.mods_toml && found[i]) files.mods_toml.emplace(std::string(kMetadataEntries[i]), std::move(*found[i]));
  for (size_t i : {3, 4})
    if (!files.plugin && found[i]) files.plugin.emplace(std::string(kMetadataEntries[i]), std::move(*found[i]));
  return files;
}

// Gives nothing both for a missing entry and for broken JSON. What it does give may be something
// other than an object, which string_member copes with.
std::optional<nlohmann::json> parsed_fabric(const MetadataFiles& files) {
  if (!files.fabric) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(*files.fabric, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// "logoFile=..." or "logoFile =..." of a mods.toml, quotes trimmed.
std::optional<std::string> logo_file_line(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    // "logoFile" has 8 characters, so a usable line needs at least one more.
    if (line.size() < 9 || !line.starts_with("logoFile")) continue;
    std::string_view rest = std::string_view(line).substr(8);
    if (rest.starts_with("=")) rest.remove_prefix(1);
    else if (rest.starts_with(" =")) rest.remove_prefix(2);
    else continue;
    std::string value = trim(rest);
    size_t first = value.find_first_not_of('"');
    // Nothing but quotes, or nothing at all, after the equals sign: the key is there with an empty
    // value, which differs from no such line.
    if (first == std::string::npos) return std::string();
    size_t last = value.find_last_not_of('"');
    return value.substr(first, last - first + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ModsToml> parse_mods_toml(std::string_view text) {
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return std::nullopt;
  // Only the first [[mods]] table is looked at, so a jar declaring several mods goes by its first.
  const toml::array* mods = parsed.table()["mods"].as_array();
  if (!mods || mods->empty() || !mods->front().is_table()) return std::nullopt;
  const toml::table& first = *mods->front().as_table();
  // A missing or non-string member becomes an empty string. The copy is needed because the views
  // point into `parsed`, which ends with this function.
  auto text_of = [&](const char* key) { return std::string(first[key].value_or(std::string_view())); };
  return ModsToml{text_of("modId"), text_of("displayName"), text_of("version")};
}

// Takes the first line where the key is followed directly by a colon, then trims blanks and
// surrounding quotes: for "name", the line name: "Foo" gives Foo, while names: x does not match.
// Indentation is ignored.
std::optional<std::string> read_yaml_value(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string trimmed = trim(line);
    // The length test comes first because it makes the index key.size() valid.
    if (trimmed.size() <= key.size() || !trimmed.starts_with(key) || trimmed[key.size()] != ':') continue;
    std::string value = trim(std::string_view(trimmed).substr(key.size() + 1));
    size_t first = value.find_first_not_of("\"'");
    if (first == std::string::npos) return std::string();
    size_t last = value.find_last_not_of("\"'");
    return value.substr(first, last - first + 1);
  }
  return std::nullopt;
}

// Falls through on failure: Fabric JSON that does not parse leads to mods.toml, and that in turn
// to the plugin descriptor, then to `fallback`. Within the chosen one, a missing name takes the
// id, so a Fabric file with only "id": "abc" gives abc, abc and an empty version.
JarIdentity read_jar_identity(const MetadataFiles& files, std::string_view fallback) {
  if (auto fabric = parsed_fabric(files)) {
    JarIdentity id;
    id.id = string_member(*fabric, "id").value_or(std::string(fallback));
    id.name = string_member(*fabric, "name").value_or(id.id);
    id.version = string_member(*fabric, "version").value_or("");
    return id;
  }
  if (files.mods_toml)
    if (auto toml = parse_mods_toml(files.mods_toml->second)) {
      JarIdentity id;
      id.id = toml->mod_id.empty() ? std::string(fallback) : toml->mod_id;
      id.name = toml->display_name.empty() ? id.id : toml->display_name;
      id.version = toml->version;
      return id;
    }
  if (files.plugin) {
    JarIdentity id;
    id.name = read_yaml_value(files.plugin->second, "name").value_or(std::string(fallback));
    id.version = read_yaml_value(files.plugin->second, "version").value_or("");
    // Plugin descriptors are read for name and version only, so the name doubles as id.
    id.id = id.name;
    return id;
  }
  return {std::string(fallback), std::string(fallback), ""};
}

JarIdentity identify_addon_jar(const fs::path& path) {
  std::string fallback = jar_fallback_name(path);
  std::vector<std::optional<std::string>> found;
  if (read_entries(path, kMetadataEntries, kJarTextLimit, found) != JarOpen::Ok) return {fallback, fallback, ""};
  return read_jar_identity(metadata_files_of(std::move(found)), fallback);
}

// `name` and `version` follow read_jar_identity whatever the kind, while `title` and `metadata`
// depend on `kind`. A jar with both fabric.mod.json and plugin.yml, asked for as "plugin", can
// thus have its name from the first and its title from the second.
JarMetadata read_jar_metadata(const fs::path& path, std::string_view kind) {
  JarMetadata meta;
  std::string fallback = jar_fallback_name(path);
  meta.name = meta.title = fallback;
  std::vector<std::optional<std::string>> found;
  JarOpen opened = read_entries(path, kMetadataEntries, kJarTextLimit, found);
  if (opened != JarOpen::Ok) {
    meta.metadata = opened == JarOpen::CannotOpen ? kUnreadableJar : kNotAJar;
    return meta;
  }
  MetadataFiles files = metadata_files_of(std::move(found));
  JarIdentity identity = read_jar_identity(files, fallback);
  meta.name = identity.name;
  meta.version = identity.version;
  std::optional<nlohmann::json> fabric = parsed_fabric(files);

  // Stays in place when the jar has no descriptor for this kind, even if it has one for the other.
  meta.metadata = kNoMetadata;
  if (kind == "plugin") {
    if (files.plugin) {
      meta.title = read_yaml_value(files.plugin->second, "name").value_or(fallback);
      meta.metadata = files.plugin->first;
    }
  } else if (files.fabric) {
    meta.metadata = "fabric.mod.json";
    // Tells a missing name from one of the wrong type: without "name" the title is the id, but a
    // "name" that is not a string gives the file stem.
    bool has_name = fabric && fabric->is_object() && fabric->contains("name");
    std::optional<std::string> title =
        has_name ? string_member(*fabric, "name") : (fabric ? string_member(*fabric, "id") : std::nullopt);
    meta.title = title.value_or(fallback);
  } else if (files.mods_toml) {
    meta.metadata = files.mods_toml->first;
    auto toml = parse_mods_toml(files.mods_toml->second);
    if (toml && !toml->display_name.empty()) meta.title = toml->display_name;
  }

  if (fabric)
    if (auto environment = string_member(*fabric, "environment"))
      meta.client_only = equal_ignoring_ascii_case(*environment, "client");

  std::optional<std::string> declared;
  // Once the Fabric JSON has parsed, the logoFile line is not consulted, even when no icon is
  // declared.
  if (fabric) declared = string_member(*fabric, "icon");
  else if (files.mods_toml) declared = logo_file_line(files.mods_toml->second);
  std::vector<std::string> candidates;
  if (declared) candidates.push_back(*declared);
  candidates.insert(candidates.end(), kIconFallbacks.begin(), kIconFallbacks.end());
  // The views point into `candidates`, so they are made only after its last insertion; growing the
  // vector later would leave them dangling.
  std::vector<std::string_view> wanted(candidates.begin(), candidates.end());
  std::vector<std::optional<std::string>> icons;
  // Slots follow the candidates, not the archive, so the declared icon wins wherever it lies in
  // the jar. One that is empty or over the cap gives way to the next, and without any the icon
  // stays unset.
  if (read_entries(path, wanted, kJarIconLimit, icons) == JarOpen::Ok)
    for (auto& icon : icons)
      if (icon && !icon->empty()) {
        meta.icon = "data:image/png;base64," + base64_encode(*icon);
        break;
      }
  return meta;
}

std::vector<InstalledAddon> scan_addon_jars(const fs::path& server_folder) {
  std::vector<InstalledAddon> all;
  for (const char* sub : {"mods", "plugins"}) {
    std::vector<std::pair<fs::path, bool>> kept;
    std::error_code ec;
    fs::directory_iterator it(server_folder / sub, ec), end;
    // A missing folder sets `ec` at once and adds nothing; an error midway ends the walk but keeps
    // the files seen until then.
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = to_utf8_lossy(it->path().filename().native());
      if (name.ends_with(".jar")) kept.emplace_back(it->path(), true);
      else if (name.size() > 12 && name.ends_with(".jar.disabled")) kept.emplace_back(it->path(), false);
    }
    auto rows = parallel_map(std::move(kept), [](std::pair<fs::path, bool> file) -> std::optional<InstalledAddon> {
      auto digest = file_digest(file.first, DigestKind::Sha512);
      // A file that cannot be hashed is left out, whereas one without readable metadata is still
      // listed under its file stem.
      if (!digest) return std::nullopt;
      JarIdentity identity = identify_addon_jar(file.first);
      InstalledAddon addon;
      addon.fileName = to_utf8_lossy(file.first.filename().native());
      addon.modId = std::move(identity.id);
      addon.displayName = std::move(identity.name);
      addon.version = std::move(identity.version);
      addon.enabled = file.second;
      addon.sha512 = std::move(*digest);
      return addon;
    });
    // Two layers to test: the outer optional comes from parallel_map, the inner one from the
    // lambda.
    for (auto& row : rows)
      if (row && *row) all.push_back(std::move(**row));
  }
  // Sorts both folders as one list, so mods and plugins end up mixed by name.
  sort_installed_addons_by_name(all);
  return all;
}

}  // namespace ov::addons
