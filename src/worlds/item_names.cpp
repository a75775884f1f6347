// Item ids as the Korean names the game itself shows, from the language
// file of the server's version (Mojang's manifest, version document, asset
// index and resource store), kept per version in lang/ of the app data
// folder. Only the item and block entries are kept: they are the only keys
// looked up.
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "commands/define.hpp"
#include "core/atomic_file.hpp"
#include "core/http_client.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "cores/publishers.hpp"
#include "map/item_name_entries.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

using NameTable = std::unordered_map<std::string, std::string>;

constexpr std::string_view kResourceStore = "https://resources.download.minecraft.net";

std::optional<json::Value> fetch_json(const http::Client& client, const std::string& url) {
  if (!url.starts_with("https://")) return std::nullopt;
  auto response = client.get(url);
  if (!response) return std::nullopt;
  auto body = response->text();
  if (!body) return std::nullopt;
  json::Value value = json::Value::parse(*body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> text_member(const json::Value& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

NameTable fetch_korean_names(std::string_view version) {
  auto client = http::http_client();
  if (!client) return {};
  auto manifest = fetch_json(*client, std::string(cores::kMojangMeta) + "/mc/game/version_manifest_v2.json");
  if (!manifest || !manifest->is_object() || !manifest->contains("versions") || !(*manifest)["versions"].is_array())
    return {};
  std::optional<std::string> document_url;
  for (const json::Value& entry : (*manifest)["versions"]) {
    if (text_member(entry, "id") == std::string(version)) {
      document_url = text_member(entry, "url");
      break;
    }
  }
  if (!document_url) return {};
  auto document = fetch_json(*client, *document_url);
  if (!document || !document->is_object() || !document->contains("assetIndex")) return {};
  auto index_url = text_member((*document)["assetIndex"], "url");
  if (!index_url) return {};
  auto index = fetch_json(*client, *index_url);
  json::Value::json_pointer pointer("/objects/minecraft~1lang~1ko_kr.json/hash");
  if (!index || !index->contains(pointer) || !index->at(pointer).is_string()) return {};
  std::string hash = index->at(pointer).get<std::string>();
  // the hash becomes a path: hex digits only
  if (hash.size() < 2 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
  auto language = fetch_json(*client, std::string(kResourceStore) + "/" + hash.substr(0, 2) + "/" + hash);
  if (!language || !language->is_object()) return {};
  return map::item_name_entries(*language);
}

// The table of a version: the cache file when it reads, else fetched (and
// cached when not empty). A version that is not a plain name has no cache.
NameTable load_korean_item_names(const std::string& version) {
  std::optional<fs::path> cache;
  if (!version.empty() && version.find_first_of("/\\:", 0) == std::string::npos &&
      version.find('\0') == std::string::npos) {
    if (auto data = make_app_data_dir()) {
      std::error_code ec;
      fs::create_directories(*data / "lang", ec);
      if (!ec) cache = *data / "lang" / ("lang-ko-v2-" + version + ".json");
    }
  }
  if (cache) {
    std::error_code ec;
    fs::remove(cache->parent_path() / ("advancements-ko-" + version + ".json"), ec);
    fs::remove(cache->parent_path() / ("lang-ko-" + version + ".json"), ec);
    if (auto text = read_utf8_file(*cache)) {
      json::Value stored = json::Value::parse(*text, nullptr, false);
      bool texts = stored.is_object();
      for (auto it = stored.begin(); texts && it != stored.end(); ++it) texts = it->is_string();
      // an older cache held the whole language file: the filter still applies
      if (texts) return map::item_name_entries(stored);
    }
  }
  NameTable table = fetch_korean_names(version);
  if (cache && !table.empty()) {
    json::Value stored(std::map<std::string, std::string>(table.begin(), table.end()));
    (void)write_file_atomically(*cache, stored.dump());
  }
  return table;
}

}  // namespace

Result<std::map<std::string, std::string>> item_names(std::string version, std::vector<std::string> ids) {
  return run_on_network_worker([&]() -> Result<std::map<std::string, std::string>> {
    std::map<std::string, std::string> names;
    NameTable table = load_korean_item_names(version);
    if (table.empty()) return names;
    for (const std::string& id : ids) {
      std::string path = id.size() >= 10 && id.starts_with("minecraft:") ? id.substr(10) : id;
      for (std::string key : {"item.minecraft." + path, "block.minecraft." + path}) {
        if (auto it = table.find(key); it != table.end()) {
          names[id] = it->second;
          break;
        }
      }
    }
    return names;
  });
}

void register_item_name_commands(Registry& r) {
  define<&item_names>(r, {31, "item_names", CommandKind::Sync, {"version", "ids"},
      "Maps item ids such as `minecraft:netherite_sword` to their display names. Ids that are not found are left "
      "out of the map (items added by mods are not covered); the caller shows those ids as they are.",
      true, WebList::Read});
}

}  // namespace ov
