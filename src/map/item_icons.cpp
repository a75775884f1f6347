// Item pictures for the inventory view, from the client jar of the
// server's version: fetched once into client-jars (checked against the
// digest Mojang states), drawn once per item and kept per version.
#include <map>
#include <mutex>
#include <unordered_map>

#include "commands/define.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "cores/publishers.hpp"
#include "map/block_icons.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Used for two cases: a version text that cannot be part of a file name, and one that the manifest
// does not list.
constexpr std::string_view kUnknownVersion = "모장 목록에 없는 버전이에요.";

// The parser runs with exceptions off, so bad JSON comes back as a discarded value and leaves here
// as a failure, like a failed request or an unreadable body.
Result<json::Value> fetch_document(const http::Client& client, const std::string& url) {
  auto response = client.get(url);
  if (!response) return fail(response.error().why());
  auto body = response->text();
  if (!body) return fail(body.error().why());
  json::Value value = json::Value::parse(*body, nullptr, false);
  if (value.is_discarded()) return fail("invalid JSON in the reply");
  return value;
}

// The result points into the object, so the document it came from must outlive it. Null covers
// both a missing key and a value that is not an object.
const json::Value* member(const json::Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The version's client jar in client-jars, downloaded first when missing.
Result<fs::path> client_jar_path(const std::string& version) {
  // The version becomes part of a file name below. A slash or ".." could lead out of client-jars,
  // and a NUL would cut the path short. "1.21.4" passes because its dots do not touch.
  if (version.find('/') != std::string::npos || version.find('\\') != std::string::npos ||
      version.find("..") != std::string::npos || version.find('\0') != std::string::npos)
    return fail(std::string(kUnknownVersion));
  auto data = make_app_data_dir();
  if (!data) return fail("앱 폴더를 찾을 수 없어요.");
  fs::path dir = *data / "client-jars";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("앱 폴더를 찾을 수 없어요.");
  fs::path jar = dir / ("client-" + version + ".jar");
  // A jar already in place ends the call before any request. It got this name only through the
  // rename at the end.
  if (fs::is_regular_file(jar, ec)) return jar;

  auto client = http::http_client();
  if (!client) return fail(client.error());
  auto manifest = fetch_document(*client, std::string(cores::kMojangMeta) + "/mc/game/version_manifest_v2.json");
  if (!manifest) return fail(manifest.error());
  const json::Value* versions = member(*manifest, "versions");
  if (!versions || !versions->is_array()) return fail("버전 목록을 읽을 수 없어요.");
  const json::Value* entry = nullptr;
  for (const json::Value& v : *versions)
    if (const json::Value* id = member(v, "id"); id && id->is_string() && id->get_ref<const std::string&>() == version) {
      entry = &v;
      break;
    }
  if (!entry) return fail(std::string(kUnknownVersion));
  const json::Value* url = member(*entry, "url");
  if (!url || !url->is_string()) return fail("버전 주소가 없어요.");
  auto document = fetch_document(*client, url->get<std::string>());
  if (!document) return fail(document.error());
  json::Value::json_pointer pointer("/downloads/client");
  // This test must come before the at() below, which throws when the path is missing.
  if (!document->contains(pointer)) return fail("이 버전에는 클라이언트 파일이 없어요.");
  const json::Value& download = document->at(pointer);
  const json::Value* jar_url = member(download, "url");
  if (!jar_url || !jar_url->is_string()) return fail("클라이언트 주소가 없어요.");
  const json::Value* sha1 = member(download, "sha1");

  // The part file lies in the same folder as the jar, so the rename stays within one file system.
  // Its name is fixed per version, so two downloads of one version must not overlap;
  // client_jar_once keeps them apart.
  fs::path part = dir / ("." + std::string("client-") + version + ".part");
  if (auto done = download_file(*client, jar_url->get<std::string>(), part, {}); !done) return fail(done.error());
  if (sha1 && sha1->is_string()) {
    if (auto checked = verify_sha1(part, sha1->get<std::string>()); !checked) {
      // A file with the wrong digest is deleted and never reaches the jar's name, so the next call
      // downloads it again.
      fs::remove(part, ec);
      return fail(checked.error());
    }
  }
  // The rename comes last, so an interrupted download leaves only a part file, which the check for
  // an existing jar does not match.
  fs::rename(part, jar, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return jar;
}

// One version's icons at a time; the empty text marks an item that cannot
// be drawn.
struct ItemIconCache {
  // Guards both fields below. item_icons lets go of it while it downloads and draws, so the
  // version can change in between.
  std::mutex lock;
  std::optional<std::string> version;
  std::unordered_map<std::string, std::string> icons;
};

ItemIconCache& item_icon_cache() {
  static ItemIconCache cache;
  return cache;
}

// Each version's jar is fetched by one caller; the others wait for it.
std::mutex g_jar_flights_lock;
std::map<std::string, std::shared_ptr<std::mutex>> g_jar_flights;

// The outer lock is held just long enough to find or create the version's own mutex, so different
// versions do not wait for each other. A caller that waited then runs client_jar_path itself: it
// finds the finished jar, or tries again if the first caller failed.
Result<fs::path> client_jar_once(const std::string& version) {
  std::shared_ptr<std::mutex> flight;
  {
    std::lock_guard lock(g_jar_flights_lock);
    auto& slot = g_jar_flights[version];
    if (!slot) slot = std::make_shared<std::mutex>();
    flight = slot;
  }
  std::lock_guard one(*flight);
  return client_jar_path(version);
}

// Both "minecraft:stone" and "stone" become "stone", so they share one cache entry. Other
// namespaces keep their prefix.
std::string item_name(std::string id) {
  while (id.starts_with("minecraft:")) id.erase(0, 10);
  return id;
}

}  // namespace

Result<std::map<std::string, std::string>> item_icons(std::string version, std::vector<std::string> ids) {
  return run_on_network_worker([&]() -> Result<std::map<std::string, std::string>> {
    ItemIconCache& cache = item_icon_cache();
    std::vector<std::string> missing;
    {
      std::lock_guard lock(cache.lock);
      // An unset version differs from every text, so the first call also comes through here.
      if (cache.version != version) {
        cache.icons.clear();
        cache.version = version;
      }
      for (const auto& id : ids)
        if (std::string name = item_name(id); !cache.icons.contains(name)) missing.push_back(std::move(name));
    }
    std::unordered_map<std::string, std::string> drawn;
    if (!missing.empty()) {
      auto jar_path = client_jar_once(version);
      if (!jar_path) return fail(jar_path.error());
      auto jar = map::ClientJar::open(*jar_path);
      if (!jar) return fail(jar.error());
      for (const auto& name : missing) {
        // Two ids can shorten to the same name, which then stands twice in the missing list but is
        // drawn once.
        if (drawn.contains(name)) continue;
        std::string url;
        if (auto icon = map::render_item_icon(*jar, name))
          if (auto png = map::encode_png(*icon)) url = map::png_data_url(*png);
        // A failed drawing is stored as an empty text too, so later calls for this version do not
        // try it again.
        drawn[name] = std::move(url);
      }
    }
    std::map<std::string, std::string> out;
    std::lock_guard lock(cache.lock);
    // Another call may have switched the cache to a different version while the lock was free.
    // Then nothing is stored in it or read from it, and the icons drawn here are still returned.
    bool same_version = cache.version == version;
    for (const auto& [name, url] : drawn)
      if (same_version) cache.icons[name] = url;
    for (const auto& id : ids) {
      std::string name = item_name(id);
      const std::string* url = nullptr;
      if (auto it = drawn.find(name); it != drawn.end()) url = &it->second;
      else if (auto hit = cache.icons.find(name); same_version && hit != cache.icons.end()) url = &hit->second;
      // The answer is keyed by the id as the caller wrote it, not by the shortened name.
      if (url && !url->empty()) out[id] = *url;
    }
    return out;
  });
}

void register_item_icon_commands(Registry& r) {
  define<&item_icons>(
      r, {42, "item_icons", CommandKind::Sync, {"version", "ids"},
          "Item pictures for the inventory view, as `data:` addresses. Items that cannot be drawn are left out (the "
          "screen shows a question mark; items added by mods are not in the Minecraft jar). The first call downloads "
          "the 28 MB client jar, so the screen does not wait for this call and fills the pictures in when they "
          "arrive.",
          true, WebList::Read});
}

}  // namespace ov
