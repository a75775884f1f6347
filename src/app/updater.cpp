/*
 * Finds a newer release in a manifest, downloads its package into memory, checks the signature
 * against the built-in key and only then swaps the program file. The window reaches this through
 * shell_invoke, which runs check for both a look and an install, so an install works from an entry
 * it has just read and never from data the page sends back. A relaunch takes two steps:
 * shell_invoke records the target in the App, and relaunch_if_requested picks it up after
 * shutdown. That target is the one thing kept between calls.
 */
#include "app/updater.hpp"

#include <sodium.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/base64.hpp"
#include "core/http_client.hpp"
#include "core/whole_file.hpp"
#include "platform/build_kind.hpp"
#include "platform/relaunch.hpp"
#include "state/app.hpp"

#ifndef OV_UPDATE_ENDPOINT
#define OV_UPDATE_ENDPOINT ""
#endif
#ifndef OV_UPDATE_PUBKEY
#define OV_UPDATE_PUBKEY ""
#endif
// a release never trusts an authority of a test
#if !defined(OV_TEST_BUILD) || !defined(OV_UPDATE_EXTRA_CA)
#undef OV_UPDATE_EXTRA_CA
#define OV_UPDATE_EXTRA_CA ""
#endif

namespace ov::updater {
namespace {

constexpr std::string_view kBadKey = "업데이트 서명 키가 올바르지 않아요.";
constexpr std::string_view kBadSignature = "업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.";
// The messages that end in a colon get their detail from the second argument of fail; the others
// stand alone.
constexpr std::string_view kBadManifest = "업데이트 정보를 읽을 수 없어요: ";
constexpr std::string_view kNoPackage = "이 컴퓨터에 맞는 업데이트가 없어요.";
constexpr std::string_view kNotFetched = "업데이트를 받지 못했어요: ";
constexpr std::string_view kNotInstalled = "새 버전을 설치하지 못했어요: ";
constexpr std::string_view kNoUpdater = "이 빌드에는 업데이트 주소가 없어요.";
// a package larger than this is no release of this program
constexpr uint64_t kLargestPackage = 512ull << 20;

// Splits at '\n' and drops a '\r' before it. Empty lines at the end are removed, so the last entry
// has content, but empty lines in between stay and count for callers that index by position. Empty
// text gives an empty vector.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    at = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// sodium_init returns 1 when the library is already set up, so calling this before each
// verification is fine; only a negative value is a failure.
bool ready_sodium() { return sodium_init() >= 0; }

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// An extra authority that is configured but cannot be read is an error; the request does not go on
// with the system's authorities alone.
Result<http::Client> client_for(const Config& config) {
  auto client = http::http_client();
  if (!client) return fail(kNotFetched, client.error());
  if (!config.extra_ca.empty()) {
    auto pem = read_whole_file(config.extra_ca);
    if (!pem) return fail(kNotFetched, config.extra_ca + ": " + pem.error());
    client->extra_authority(*pem);
  }
  return client;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view text) {
  std::string file = trim(text);
  // the configured form is the key file in base64
  if (!file.starts_with("untrusted comment:") && file.size() > 60) {
    // A bare key line is 56 characters, the base64 of 42 bytes, so anything above 60 without the
    // comment header is taken for an encoded key file.
    auto decoded = base64_decode(file);
    if (!decoded) return fail(std::string(kBadKey));
    file = *decoded;
  }
  auto lines = lines_of(file);
  // The key is the last line in a full key file and the sole one in the bare form, so both are
  // read the same way.
  std::string key_line = lines.empty() ? "" : trim(lines.back());
  auto raw = base64_decode(key_line);
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key. This size check is what keeps the
  // two copies below inside their arrays.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return fail(std::string(kBadKey));
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

// The cheap format checks come first, then the key id, then the signature over the package, then
// the one over the trusted comment. Every failure gives the same message.
Result<> verify_package(const PublicKey& key, std::string_view package, std::string_view signature) {
  if (!ready_sodium()) return fail(std::string(kBadSignature));
  std::string file = trim(signature);
  if (!file.starts_with("untrusted comment:")) {
    auto decoded = base64_decode(file);
    if (!decoded) return fail(std::string(kBadSignature));
    file = *decoded;
  }
  // The positions are fixed: untrusted comment, signature, trusted comment, global signature.
  auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[2].starts_with("trusted comment: ")) return fail(std::string(kBadSignature));
  auto sig = base64_decode(trim(lines[1]));
  auto global = base64_decode(trim(lines[3]));
  // only the prehashed form: the legacy one would hash nothing
  if (!sig || sig->size() != 74 || sig->substr(0, 2) != "ED" || !global || global->size() != crypto_sign_BYTES)
    return fail(std::string(kBadSignature));
  // The id only tells which key is meant; the proof is in the two signature checks that follow.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes(*sig) + 2)) return fail(std::string(kBadSignature));
  // The signature covers this 64-byte digest, not the package itself. The length matters, because
  // BLAKE2b with a shorter output is a different hash.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, bytes(package), package.size(), nullptr, 0);
  const unsigned char* signature_bytes = bytes(*sig) + 10;
  if (crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, key.key.data()) != 0)
    return fail(std::string(kBadSignature));
  // the trusted comment is signed together with the signature
  std::string signed_comment = sig->substr(10) + lines[2].substr(std::string_view("trusted comment: ").size());
  // The signed bytes are the 64 of the signature, then the comment text after its prefix. That
  // text is used untrimmed, since a single changed byte makes the check fail.
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), key.key.data()) != 0)
    return fail(std::string(kBadSignature));
  return {};
}

// Compares part by part: "v1.10.0" becomes {1, 10, 0} and is above "1.9.3", because 10 > 9.
// Whatever follows a '-' or '+' is cut off and does not count.
bool is_newer(std::string_view candidate, std::string_view current) {
  auto numbers = [](std::string_view v) {
    if (v.starts_with('v')) v.remove_prefix(1);
    v = v.substr(0, v.find_first_of("-+"));
    std::vector<uint64_t> out;
    size_t at = 0;
    while (at <= v.size()) {
      size_t end = v.find('.', at);
      if (end == std::string_view::npos) end = v.size();
      uint64_t n = 0;
      for (char c : v.substr(at, end - at)) n = c >= '0' && c <= '9' ? n * 10 + static_cast<uint64_t>(c - '0') : n;
      out.push_back(n);
      at = end + 1;
    }
    return out;
  };
  auto a = numbers(candidate), b = numbers(current);
  // Missing parts become 0, so "1.2" equals "1.2.0"; without this the longer vector would compare
  // as greater.
  a.resize(std::max(a.size(), b.size()));
  b.resize(a.size());
  return a > b;
}

Result<std::optional<Update>> read_manifest(std::string_view json_text, std::string_view current,
                                            std::string_view platform) {
  // With exceptions off, broken JSON yields a discarded value, which the is_object test below
  // rejects.
  auto manifest = nlohmann::json::parse(json_text, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string())
    return fail(kBadManifest, "version");
  Update update;
  update.version = manifest["version"].get<std::string>();
  // Decided before the platforms are read: a manifest without an entry for this platform is an
  // error only when its version is newer.
  if (!is_newer(update.version, current)) return std::optional<Update>{};
  update.currentVersion = std::string(current);
  if (manifest.contains("notes") && manifest["notes"].is_string()) update.body = manifest["notes"].get<std::string>();
  if (manifest.contains("pub_date") && manifest["pub_date"].is_string()) update.date = manifest["pub_date"].get<std::string>();
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform))
    return fail(std::string(kNoPackage));
  const auto& entry = (*platforms)[std::string(platform)];
  if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
      !entry["signature"].is_string())
    return fail(kBadManifest, platform);
  update.url = entry["url"].get<std::string>();
  update.signature = entry["signature"].get<std::string>();
  if (!update.url.starts_with("https://")) return fail(kBadManifest, update.url);
  return std::optional<Update>{std::move(update)};
}

// Filled by position, so the order must follow the fields of Config.
Config built_in_config() { return {OV_UPDATE_ENDPOINT, OV_UPDATE_PUBKEY, OV_UPDATE_EXTRA_CA}; }

Result<std::optional<Update>> check(const Config& config, std::string_view current) {
  // A missing key also stops here, before any request, since a package could not be verified
  // without it.
  if (config.endpoint.empty() || config.public_key.empty()) return fail(std::string(kNoUpdater));
  auto client = client_for(config);
  if (!client) return fail(client.error());
  auto response = client->get(config.endpoint);
  if (!response) return fail(kNotFetched, response.error().why());
  if (auto bad = response->error_for_status(); !bad) return fail(kNotFetched, bad.error().why());
  auto body = response->text();
  if (!body) return fail(kNotFetched, body.error().why());
  return read_manifest(*body, current);
}

Result<> install(const Config& config, const Update& update, const std::filesystem::path& target,
                 const Progress& progress, const std::function<void()>& downloaded) {
  // Read first, so a bad key fails before anything is downloaded.
  auto key = read_public_key(config.public_key);
  if (!key) return fail(key.error());
  auto client = client_for(config);
  if (!client) return fail(client.error());
  auto response = client->get(update.url);
  if (!response) return fail(kNotFetched, response.error().why());
  if (auto bad = response->error_for_status(); !bad) return fail(kNotFetched, bad.error().why());
  // A missing length counts as 0 and passes the limit below, so the loop also measures what really
  // arrives.
  const uint64_t total = response->content_length().value_or(0);
  if (total > kLargestPackage) return fail(kNotFetched, "too large");
  std::string package;
  std::vector<char> piece(1 << 16);
  for (;;) {
    auto got = response->read(piece);
    if (!got) return fail(kNotFetched, got.error().why());
    if (*got == 0) break;
    package.append(piece.data(), *got);
    // Tested after each append, so the buffer passes the limit by one piece of 64 KiB at most.
    if (package.size() > kLargestPackage) return fail(kNotFetched, "too large");
    if (progress) progress(package.size(), total);
  }
  // Runs before verification: the package has arrived, but the install can still fail.
  if (downloaded) downloaded();
  // not a byte is written before the signature holds
  if (auto verified = verify_package(*key, package, update.signature); !verified) return verified;
  // on disk beside the target, then renamed over it and the rename on disk: a
  // crash at any point leaves the old program or the whole new one
  if (auto placed = write_file_atomically(target, package, 0755); !placed) return fail(kNotInstalled, placed.error());
  return {};
}

std::optional<Result<std::string>> shell_invoke(App& app, std::string_view name, const std::filesystem::path& target,
                                                const Config& config) {
  // Past this line the name is one of three, and after the relaunch branch only a check or an
  // install is left.
  if (name != "updater_check" && name != "updater_install" && name != "updater_relaunch") return std::nullopt;
  if (name == "updater_relaunch") {
    // refused while everything still runs, rather than after the shutdown
    if (auto why = platform::cannot_run(target)) return Result<std::string>(fail(*why));
    app.request_relaunch(target);
    return Result<std::string>("null");
  }
  auto found = check(config, OV_VERSION);
  if (!found) return Result<std::string>(fail(found.error()));
  if (name == "updater_check") {
    if (!*found) return Result<std::string>("null");
    const Update& u = **found;
    return Result<std::string>(nlohmann::json{{"version", u.version}, {"body", u.body}, {"currentVersion", u.currentVersion},
                                              {"date", u.date}}.dump());
  }
  if (!*found) return Result<std::string>("false");
  uint64_t told = 0, last = 0, length = 0;
  auto progress = [&](uint64_t received, uint64_t total) {
    last = received;
    length = total;
    // about a hundred events for a download, not one a read
    const uint64_t step = std::max<uint64_t>(total / 100, 256 << 10);
    // For 100 MiB the step is 1 MiB, about 100 events; for 10 MiB the 256 KiB floor applies, at
    // most 40. The read that reaches the total is always told.
    if (received != total && received - told < step) return;
    told = received;
    app.events().emit("update-progress", nlohmann::json{{"received", received}, {"total", total}}.dump());
  };
  // Repeats the last counts, which progress stores even for the reads it does not report.
  auto finished = [&] {
    app.events().emit("update-progress",
                      nlohmann::json{{"received", last}, {"total", length}, {"finished", true}}.dump());
  };
  auto installed = install(config, **found, target, progress, finished);
  if (!installed) return Result<std::string>(fail(installed.error()));
  return Result<std::string>("true");
}

bool relaunch_if_requested(App& app) {
  auto next = app.relaunch_target();
  if (!next) return true;
  // Buffered output would be lost when the process is replaced, so it is flushed first.
  std::fflush(nullptr);
  // Comes back only when the new program could not start, with the reason; run_app turns the false
  // below into exit code 1.
  std::string why = platform::relaunch_self(*next);
  std::fprintf(stderr, "[updater] %s: %s\n", next->c_str(), why.c_str());
  return false;
}

}  // namespace ov::updater
