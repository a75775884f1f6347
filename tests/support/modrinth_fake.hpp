/*
 * Setters store JSON in maps guarded by one lock, and the handlers registered on the HTTPS fake
 * read those maps when a request arrives, so data changed later shows in the next answer. The
 * fixed endpoints are registered once in the constructor, while the endpoints of a project and of
 * its file hashes are registered whenever that project is touched. A file's SHA-512 ties the parts
 * together: a version states it, the hash lookups are keyed by it, and the bytes are served at the
 * URL beside it. API and CDN share one route table, told apart by path alone.
 */
#pragma once
// A loopback stand-in for Modrinth's API and its file CDN, answering from
// what a test puts in: projects with their versions and members, versions
// by the SHA-512 of their files, update answers, search replies and file
// bytes. Every request is kept with its body (HttpsFake::requests).
#include <openssl/evp.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "support/https_fake.hpp"

namespace ov::test {

inline std::string sha512_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha512(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, so byte 0xA7 becomes "a7"; the 64 bytes give 128 lower-case digits. Lookups
    // compare these strings exactly, so the case matters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// A version with several files marks each of them primary unless the test clears the flag.
struct FakeFile {
  std::string filename;
  std::string bytes;
  bool primary = true;
};

class ModrinthFake {
 public:
  ModrinthFake() {
    // The handlers keep `this`; the object can be neither copied nor moved, since HttpsFake
    // cannot, so the pointer stays good.
    https.route("/v2/version_files", [this](Exchange& e) { answer_by_hash(e, by_hash_); });
    https.route("/v2/version_files/update", [this](Exchange& e) { answer_by_hash(e, updates_); });
    https.route("/v2/projects", [this](Exchange& e) {
      json::Value ids = json::Value::parse(query_value(e.request().query, "ids"), nullptr, false);
      json::Value out = json::Value::array();
      std::lock_guard guard(lock_);
      // Ids without a project are left out, and the answer follows the order asked. A missing or
      // malformed `ids` parses to a discarded value, not an exception, and gives an empty array.
      if (ids.is_array())
        for (const json::Value& id : ids)
          if (auto p = projects_.find(id.get<std::string>()); p != projects_.end()) out.push_back(p->second);
      e.respond(200, out.dump());
    });
    https.route("/v2/search", [this](Exchange& e) {
      std::lock_guard guard(lock_);
      e.respond(200, search_.dump());
    });
    https.route_client();
  }

  HttpsFake https;

  // The address the CDN serves `filename` of a project's version from.
  static std::string cdn_url(std::string_view project, std::string_view version, std::string_view filename) {
    return "https://cdn.modrinth.com/data/" + std::string(project) + "/versions/" + std::string(version) + "/" +
           std::string(filename);
  }

  // A version object as the service writes it; the files are served by the
  // CDN. `sha512` overrides the stated digest of the first file.
  json::Value add_version(const std::string& project, const std::string& version_id,
                          const std::string& version_number, std::vector<std::string> game_versions,
                          std::vector<std::string> loaders, std::vector<FakeFile> files,
                          json::Value dependencies = json::Value::array(), std::string stated_sha512 = "") {
    json::Value v = {{"id", version_id},
                     {"project_id", project},
                     {"name", project + " " + version_number},
                     {"version_number", version_number},
                     {"game_versions", game_versions},
                     {"loaders", loaders},
                     {"dependencies", dependencies},
                     {"files", json::Value::array()}};
    for (const FakeFile& f : files) {
      std::string url = cdn_url(project, version_id, f.filename);
      std::string digest = stated_sha512.empty() ? sha512_hex(f.bytes) : stated_sha512;
      // Cleared after the first file, so the later ones state their real digest.
      stated_sha512.clear();
      // Only `sha512` and `size` describe the bytes; `sha1` is a constant.
      v["files"].push_back({{"filename", f.filename}, {"url", url}, {"primary", f.primary},
                            {"hashes", {{"sha512", digest}, {"sha1", "0"}}}, {"size", f.bytes.size()}});
      // Routes match on the path, so the scheme and host are cut off, leaving
      // "/data/<project>/versions/<version>/<filename>".
      serve(url.substr(std::string_view("https://cdn.modrinth.com").size()), f.bytes);
    }
    std::lock_guard guard(lock_);
    // Keyed by the stated digest: with an override, the first file is found under that and not
    // under the hash of its bytes. A digest already present now points to this version.
    for (const json::Value& f : v["files"]) by_hash_[f["hashes"]["sha512"].get<std::string>()] = v;
    versions_[project].push_back(v);
    // Has to follow the push above, because route_project walks the stored versions to register
    // their hashes.
    route_project(project);
    return v;
  }

  void add_project(const std::string& id, const std::string& title, json::Value extra = json::Value::object()) {
    json::Value p = {{"id", id}, {"slug", id}, {"title", title}};
    // Keys in `extra` replace the defaults, `slug` included, but the routes stay under `id`.
    p.update(extra);
    std::lock_guard guard(lock_);
    projects_[id] = p;
    // Keeps the versions stored by an earlier add_version.
    versions_.try_emplace(id, json::Value::array());
    route_project(id);
  }

  void set_members(const std::string& project, json::Value members) {
    std::lock_guard guard(lock_);
    members_[project] = std::move(members);
    route_project(project);
  }

  // What /v2/version_files/update answers for an installed file's hash.
  void set_update(const std::string& installed_sha512, json::Value version) {
    // Fills the update table only; a version returned by add_version already has its files served.
    std::lock_guard guard(lock_);
    updates_[installed_sha512] = std::move(version);
  }

  void set_search(json::Value reply) {
    std::lock_guard guard(lock_);
    search_ = std::move(reply);
  }

  // Bytes at a path of the CDN (or any host routed here).
  void serve(const std::string& path, std::string bytes) {
    https.route(path, [bytes = std::move(bytes)](Exchange& e) {
      e.respond(200, bytes, {{"Content-Type", "application/java-archive"}});
    });
  }

  std::vector<FakeRequest> requests(std::string_view path_prefix = "") const {
    std::vector<FakeRequest> out;
    // requests() returns a copy, so moving out of it leaves the log whole. The prefix is plain
    // text: "/v2/version_file" also matches "/v2/version_files/update".
    for (FakeRequest& r : https.requests())
      if (r.path.starts_with(path_prefix)) out.push_back(std::move(r));
    return out;
  }

  static std::string query_value(std::string_view query, std::string_view key) {
    size_t at = 0;
    while (at <= query.size()) {
      size_t end = query.find('&', at);
      std::string_view pair = query.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      // The first match wins. For key "ids", "a=1&ids=%5B%5D" skips "a=1" and returns "[]".
      if (pair.starts_with(std::string(key) + "=")) return percent_decoded(pair.substr(key.size() + 1));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    return "";
  }

  static std::string percent_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      // A '%' without two characters after it is copied as it stands.
      if (text[i] == '%' && i + 2 < text.size()) {
        out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(text[i] == '+' ? ' ' : text[i]);
      }
    }
    return out;
  }

 private:
  void answer_by_hash(Exchange& e, const std::map<std::string, json::Value>& table) {
    json::Value body = json::Value::parse(e.request().body, nullptr, false);
    json::Value out = json::Value::object();
    std::lock_guard guard(lock_);
    // Unknown hashes are left out: asked for "aa" and "bb" with only "aa" in the table, the reply
    // has the one key "aa". A body that is not a JSON object gets an empty object, still with
    // status 200.
    if (body.is_object() && body.contains("hashes"))
      for (const json::Value& h : body["hashes"])
        if (auto it = table.find(h.get<std::string>()); it != table.end()) out[h.get<std::string>()] = it->second;
    e.respond(200, out.dump());
  }

  // Called with the lock held.
  void route_project(const std::string& id) {
    https.route("/v2/project/" + id, [this, id](Exchange& e) {
      std::lock_guard guard(lock_);
      auto p = projects_.find(id);
      // Reached when a project has versions or members but add_project was not called for it.
      if (p == projects_.end()) return e.respond(404, R"({"error":"not_found"})");
      e.respond(200, p->second.dump());
    });
    https.route("/v2/project/" + id + "/version", [this, id](Exchange& e) {
      std::lock_guard guard(lock_);
      e.respond(200, versions_[id].dump());
    });
    https.route("/v2/project/" + id + "/members", [this, id](Exchange& e) {
      std::lock_guard guard(lock_);
      auto m = members_.find(id);
      e.respond(200, m == members_.end() ? "[]" : m->second.dump());
    });
    for (const json::Value& v : versions_[id])
      for (const json::Value& f : v["files"]) {
        std::string hash = f["hashes"]["sha512"].get<std::string>();
        https.route("/v2/version_file/" + hash, [this, hash](Exchange& e) {
          std::lock_guard guard(lock_);
          // Looked up anew for each request, so when versions share a digest the one added last
          // answers.
          auto it = by_hash_.find(hash);
          if (it == by_hash_.end()) return e.respond(404, "");
          e.respond(200, it->second.dump());
        });
      }
  }

  // Not recursive: route_project relies on its caller's hold and must not lock again.
  mutable std::mutex lock_;
  std::map<std::string, json::Value> projects_, versions_, members_, by_hash_, updates_;
  json::Value search_ = {{"hits", json::Value::array()}};
};

}  // namespace ov::test
