/*
 * Turns player names and UUIDs into profiles and face icons by asking Mojang's web services, with
 * a folder of JSON files in front of them. A single lookup checks its input, tries the folder and
 * only then goes online; a name costs one more request than a UUID, because it must first be
 * exchanged for the UUID the session service wants. The batch commands run the same lookups on
 * detached threads that share one locked state block, and wait for them up to a deadline. The
 * input checks come first because the text ends up in request URLs and cache file names.
 */
#include "worlds/mojang.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/base64.hpp"
#include "core/fault.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "json/json.hpp"

namespace ov::mojang {

namespace fs = std::filesystem;

namespace {

// heads_for cuts longer lists to these lengths and reports no error for the texts it drops.
constexpr size_t kHeadUuidLimit = 60;
constexpr size_t kHeadNameLimit = 40;
constexpr size_t kHeadLookupsAtOnce = 8;
constexpr auto kHeadsDeadline = std::chrono::seconds(30);
// Bounds the JSON replies read through bounded_body as well as the skin images: 2 * 1024 * 1024 =
// 2,097,152 bytes.
constexpr size_t kSkinLimit = 2 * 1024 * 1024;
// Mojang's own services; tests reach their stand-ins through the HTTP
// client's routing, never through a setting.
constexpr std::string_view kProfileHost = "api.mojang.com";
constexpr std::string_view kSessionHost = "sessionserver.mojang.com";
constexpr std::string_view kSkinHost = "textures.minecraft.net";

std::string undashed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '-') out.push_back(c);
  return out;
}

// Expects the dashes to be gone: a dashed UUID has 36 characters and fails, so callers pass the
// text through undashed first. The cast matters because std::isxdigit is undefined for a negative
// char.
bool is_hex32(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Characters other than ASCII letters, digits and the dash become underscores, so a key cannot
// bring a path separator or a dot into the name: "name-a.b/c" gives "name-a_b_c.json".
std::string cache_file_name(std::string_view key) {
  std::string name;
  for (char c : key)
    name.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ? c : '_');
  return name + ".json";
}

// The skin's address, https, when its host is Mojang's texture host. Mojang's
// replies name it over plain http; the same address is fetched over https.
std::optional<std::string> allowed_skin_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return std::nullopt;
  size_t slash = rest.find('/');
  // Everything before the first slash counts as the host, so a port or a user part stays in it and
  // fails the exact comparison below. Without a slash, substr takes the whole rest.
  std::string host = ascii_lower(rest.substr(0, slash));
  if (host != kSkinHost) return std::nullopt;
  return "https://" + host + std::string(slash == std::string_view::npos ? "/" : rest.substr(slash));
}

// Reads to the end of the reply in pieces of up to 16 KiB. A read error and a body over the limit
// both give nothing, never a partial body; a body of exactly `limit` bytes is accepted. The size
// is checked after each piece, so memory use passes the limit by one piece at most.
std::optional<std::string> bounded_body(http::Response& response, size_t limit) {
  std::string body;
  char buffer[16384];
  for (;;) {
    auto n = response.read(buffer);
    if (!n) return std::nullopt;
    if (*n == 0) return body;
    body.append(buffer, *n);
    if (body.size() > limit) return std::nullopt;
  }
}

struct SessionLook {
  std::string name;
  std::string head;
};

// The session service's reply for a UUID: the name it gives and the head of
// its skin (empty when any step fails). Nothing when no reply came at all.
std::optional<SessionLook> session_look(const http::Client& client, std::string_view uuid) {
  auto response = client.get("https://" + std::string(kSessionHost) + "/session/minecraft/profile/" + undashed(uuid));
  if (!response) return std::nullopt;
  // From here on a failure returns `look` as filled so far, so a name already read survives a bad
  // skin. Callers can tell this from the empty optional above, which means that the request itself
  // failed.
  SessionLook look;
  auto body = bounded_body(*response, kSkinLimit);
  if (!body) return look;
  // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
  // before use.
  json::Value reply = json::Value::parse(*body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return look;
  if (auto name = reply.find("name"); name != reply.end() && name->is_string()) look.name = name->get<std::string>();
  auto properties = reply.find("properties");
  if (properties == reply.end() || !properties->is_array()) return look;
  for (const json::Value& property : *properties) {
    auto name = property.find("name");
    if (!property.is_object() || name == property.end() || *name != "textures") continue;
    auto value = property.find("value");
    if (value == property.end() || !value->is_string()) return look;
    // The property's value is base64 text holding a second JSON document, and the skin's address
    // is inside that one.
    auto decoded = base64_decode(value->get<std::string>());
    if (!decoded) return look;
    json::Value textures = json::Value::parse(*decoded, nullptr, false);
    if (textures.is_discarded()) return look;
    // contains() is asked before at(), since at() throws when a step of the pointer is missing.
    json::Value::json_pointer pointer("/textures/SKIN/url");
    if (!textures.contains(pointer) || !textures.at(pointer).is_string()) return look;
    auto url = allowed_skin_url(textures.at(pointer).get<std::string>());
    if (!url) return look;
    auto skin = client.get(*url);
    if (!skin || skin->status() >= 400) return look;
    auto image = bounded_body(*skin, kSkinLimit);
    if (!image) return look;
    if (auto head = skin_to_head_icon(*image)) look.head = std::move(*head);
    return look;
  }
  return look;
}

// Looks up every text on up to 8 threads; what is not done after 30 seconds
// is left out (the threads still running finish on their own).
std::map<std::string, std::string> heads_of(std::vector<std::string> texts,
                                            std::function<std::optional<std::string>(const std::string&)> lookup) {
  // Shared between the waiting caller and the worker threads. The mutex guards heads, next, done
  // and over; texts is filled before the first thread starts and not changed afterwards, so
  // workers read it without the lock.
  struct Run {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> texts;
    std::map<std::string, std::string> heads;
    size_t next = 0;
    size_t done = 0;
    bool over = false;
  };
  // Held by shared_ptr because a worker may still be busy after the caller has given up and
  // returned; the last owner frees it.
  auto run = std::make_shared<Run>();
  run->texts = std::move(texts);
  size_t count = run->texts.size();
  for (size_t i = 0; i < std::min(count, kHeadLookupsAtOnce); ++i) {
    start_detached([run, lookup] {
      for (;;) {
        size_t at;
        {
          std::lock_guard held(run->m);
          // Taking an index under the lock gives each text to one worker only. Once `over` is set
          // no new text is started, though a lookup already under way runs to its end.
          if (run->over || run->next >= run->texts.size()) return;
          at = run->next++;
        }
        std::optional<std::string> head;
        // A lookup that throws counts as one without a head. It must still reach ++done, or the
        // caller would wait out the full deadline.
        try {
          head = lookup(run->texts[at]);
        } catch (...) {
        }
        {
          std::lock_guard held(run->m);
          if (head && !head->empty()) run->heads[run->texts[at]] = std::move(*head);
          ++run->done;
        }
        run->cv.notify_all();
      }
    });
  }
  std::unique_lock held(run->m);
  // Waits for lookups finished, not for heads found, so failures do not hold it up. An empty list
  // has count 0 and passes at once.
  run->cv.wait_for(held, kHeadsDeadline, [&] { return run->done == count; });
  run->over = true;
  // Copied while the lock is still held, because a late worker may yet write to the map.
  return run->heads;
}

}  // namespace

// The ranges are spelled out because std::isalnum depends on the locale.
bool is_player_name(std::string_view name) {
  return !name.empty() && name.size() <= 16 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Result<fs::path> mojang_cache_dir() {
  auto data = make_app_data_dir();
  if (!data) return fail(data.error());
  fs::path cache = *data / "mojang-cache";
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return cache;
}

// Checks the length alone; the callers here test the digits with is_hex32 first.
// "0123456789abcdef0123456789abcdef" becomes "01234567-89ab-cdef-0123-456789abcdef".
std::string dashed_uuid(std::string_view text) {
  std::string bare = undashed(text);
  if (bare.size() != 32) return std::string(text);
  return bare.substr(0, 8) + "-" + bare.substr(8, 4) + "-" + bare.substr(12, 4) + "-" + bare.substr(16, 4) + "-" +
         bare.substr(20);
}

std::optional<MojangProfile> read_cached_profile(const fs::path& cache, std::string_view key) {
  auto text = read_utf8_file(cache / cache_file_name(key));
  if (!text) return std::nullopt;
  auto profile = json::parse_json<MojangProfile>(*text);
  if (!profile) return std::nullopt;
  uint64_t now = unix_time_secs();
  // A timestamp ahead of the clock counts as age 0. With now = 100 and fetchedAt = 130, the plain
  // unsigned subtraction would wrap to a huge age and discard the entry.
  uint64_t age = now > profile->fetchedAt ? now - profile->fetchedAt : 0;
  if (age >= kProfileMaxAgeSecs) return std::nullopt;
  return std::move(*profile);
}

void write_cached_profile(const fs::path& cache, std::string_view key, const MojangProfile& profile) {
  std::error_code ec;
  fs::create_directories(cache, ec);
  (void)write_file_atomically(cache / cache_file_name(key), json::to_compact(profile));
}

Result<http::Client> mojang_client() { return http::http_client_with_timeout(15); }

Result<MojangProfile> profile_by_name(const fs::path& cache, std::string_view asked) {
  std::string name = trim(asked);
  if (!is_player_name(name)) return fail(std::string(kBadPlayerName));
  // an entry an older version kept unchecked is asked again
  if (auto cached = read_cached_profile(cache, "name-" + name); cached && is_hex32(undashed(cached->uuid)))
    return std::move(*cached);
  auto client = mojang_client();
  if (!client) return fail(client.error());
  std::string url = "https://" + std::string(kProfileHost) + "/users/profiles/minecraft/" + name;
  auto response = client->get(url);
  if (!response) return fail("Mojang에 연결할 수 없어요: ", response.error().why());
  uint16_t status = response->status();
  if (status == 404) return fail(name + "이라는 Minecraft 계정을 찾지 못했어요.");
  if (status >= 400 && status <= 599) return fail("Mojang 응답을 확인해주세요: ", http::status_text(status, url));
  auto body = bounded_body(*response, kSkinLimit);
  if (!body) return fail("the reply could not be read");
  json::Value reply = json::Value::parse(*body, nullptr, false);
  if (reply.is_discarded()) return fail("the reply is not JSON");
  auto id = reply.is_object() ? reply.find("id") : reply.end();
  // a uuid is 32 hex digits: anything else would become a cache file name and a page's id
  if (!reply.is_object() || id == reply.end() || !id->is_string() || !is_hex32(undashed(id->get<std::string>())))
    return fail("Mojang 응답에 UUID가 없어요.");
  MojangProfile profile;
  profile.uuid = dashed_uuid(id->get<std::string>());
  auto given = reply.find("name");
  // The service's own spelling wins; the name as asked is used only when the reply holds no text
  // for it.
  profile.name = given != reply.end() && given->is_string() ? given->get<std::string>() : name;
  if (auto look = session_look(*client, profile.uuid)) profile.head = look->head;
  profile.fetchedAt = unix_time_secs();
  // Stored under both keys, so a later lookup by UUID finds this profile without a request. The
  // name key uses the spelling that was asked for, since that is what the next call will look up.
  write_cached_profile(cache, "name-" + name, profile);
  write_cached_profile(cache, "uuid-" + profile.uuid, profile);
  return profile;
}

std::optional<MojangProfile> profile_by_uuid(const fs::path& cache, std::string_view uuid) {
  std::string trimmed = trim(uuid);
  if (!is_hex32(undashed(trimmed))) return std::nullopt;
  // Dashed and undashed spellings of a UUID are brought to one form, so they share one cache
  // entry.
  std::string dashed = dashed_uuid(trimmed);
  if (auto cached = read_cached_profile(cache, "uuid-" + dashed)) return cached;
  auto client = mojang_client();
  if (!client) return std::nullopt;
  // no reply at all is a passing fault: nothing is cached for it
  auto look = session_look(*client, dashed);
  if (!look) return std::nullopt;
  MojangProfile profile{dashed, look->name, look->head, unix_time_secs()};
  write_cached_profile(cache, "uuid-" + dashed, profile);
  return profile;
}

Result<MojangProfile> lookup_mojang_profile(std::string name) {
  // The lambda holds `name` by reference, so this relies on the worker call returning only after
  // the lambda has finished.
  return run_on_network_worker([&]() -> Result<MojangProfile> {
    auto cache = mojang_cache_dir();
    if (!cache) return fail(cache.error());
    return profile_by_name(*cache, name);
  });
}

namespace {

// The heads of the first `limit` texts, each looked up through `profile`.
template <class Lookup>
Result<std::map<std::string, std::string>> heads_for(std::vector<std::string> texts, size_t limit, Lookup profile) {
  auto cache = mojang_cache_dir();
  if (!cache) return fail(cache.error());
  if (texts.size() > limit) texts.resize(limit);
  // Captured by value below, because the workers can outlive this call. Only a missing cache
  // folder fails the whole batch; a text whose lookup fails is just absent from the map.
  fs::path folder = *cache;
  return heads_of(std::move(texts), [folder, profile](const std::string& text) -> std::optional<std::string> {
    auto found = profile(folder, text);
    if (!found) return std::nullopt;
    return found->head;
  });
}

}  // namespace

Result<std::map<std::string, std::string>> get_player_heads(std::vector<std::string> uuids) {
  // The resulting map is keyed by the texts exactly as passed in, not by their dashed form.
  return heads_for(std::move(uuids), kHeadUuidLimit,
                   [](const fs::path& cache, const std::string& uuid) { return profile_by_uuid(cache, uuid); });
}

Result<std::map<std::string, std::string>> get_heads_by_name(std::vector<std::string> names) {
  return heads_for(std::move(names), kHeadNameLimit, [](const fs::path& cache, const std::string& name) {
    auto found = profile_by_name(cache, name);
    return found ? std::optional<MojangProfile>(std::move(*found)) : std::nullopt;
  });
}

}  // namespace ov::mojang
