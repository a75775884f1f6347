#include "modpacks/modrinth_packs.hpp"

#include <nlohmann/json.hpp>

#include "addons/modrinth_client.hpp"
#include "base/text.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/helpers.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/workers.hpp"
#include "files/uploads.hpp"
#include "records/reply_fields.hpp"
#include "state/app.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPageSize = 20;

struct PackFile {
  std::string url;
  std::string filename;
  std::string sha512;  // or empty when only sha1 is stated
  std::string sha1;
  uint64_t size = 0;  // as Modrinth states it; 0 when it does not
};

// The primary file of a version, else its first; it must name its address,
// its file name and a digest to check it by.
std::optional<PackFile> pack_file_of(const json::Value& version) {
  const json::Value* files = reply::find(version, "files");
  if (!files || !files->is_array() || files->empty()) return std::nullopt;
  const json::Value* chosen = &(*files)[0];
  for (const json::Value& file : *files)
    if (reply::flag(file, "primary") == true) {
      chosen = &file;
      break;
    }
  auto url = reply::text(*chosen, "url");
  auto filename = reply::text(*chosen, "filename");
  if (!url || !filename) return std::nullopt;
  const json::Value* hashes = reply::find(*chosen, "hashes");
  PackFile file{*url, *filename, {}, {}, reply::count(*chosen, "size").value_or(0)};
  if (hashes) {
    file.sha512 = reply::text(*hashes, "sha512").value_or("");
    file.sha1 = reply::text(*hashes, "sha1").value_or("");
  }
  if (file.sha512.empty() && file.sha1.empty()) return std::nullopt;
  return file;
}

// The last component of the published name, less the nine characters no
// Windows file name may hold.
std::string stored_pack_name(std::string_view filename) {
  size_t slash = filename.find_last_of("/\\");
  std::string last(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
  if (last.empty() || last == "." || last == "..") last = "modpack.mrpack";
  last = to_utf8_lossy(last);
  std::erase_if(last, [](char c) { return std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos; });
  return last.empty() ? "modpack.mrpack" : last;
}

}  // namespace

Result<CatalogPage> search_modpacks(std::string query, std::optional<uint32_t> page) {
  return run_on_network_worker([&]() -> Result<CatalogPage> {
    auto client = http::http_client_with_timeout(20);
    if (!client) return fail(client.error());
    uint32_t number = page.value_or(0);
    std::string path = "/v2/search?query=" + addons::url_segment(trim(query)) +
                       "&limit=20&offset=" + std::to_string(uint64_t{number} * kPageSize) +
                       "&facets=" + addons::url_segment(R"([["project_type:modpack"]])") + "&index=downloads";
    auto answer = addons::modrinth_get(*client, path, "모드팩 검색에 실패했어요: ");
    if (!answer) return fail(answer.error());
    CatalogPage result;
    result.page = number;
    const json::Value* hits = reply::find(*answer, "hits");
    if (!hits || !hits->is_array()) return result;
    for (const json::Value& hit : *hits)
      if (auto row = modrinth_modpack_hit(hit)) result.hits.push_back(std::move(*row));
    // a full page of raw hits means another page, whatever was dropped
    result.hasMore = hits->size() >= kPageSize;
    return result;
  });
}

Result<std::string> fetch_newest_modpack(files::UploadStore& uploads, const Caller& caller,
                                         const std::string& project_id) {
  auto client = http::http_client_with_timeout(600);
  if (!client) return fail(client.error());
  auto versions = addons::modrinth_get(*client, "/v2/project/" + addons::url_segment(trim(project_id)) + "/version",
                                       "모드팩 버전을 가져올 수 없어요: ");
  if (!versions) return fail(versions.error());
  std::optional<PackFile> file;
  if (versions->is_array())
    for (const json::Value& version : *versions)
      if ((file = pack_file_of(version))) break;
  if (!file) return fail("이 모드팩에서 받을 파일을 찾지 못했어요.");
  // the stated size is held from the start, so a pack past the caller's
  // share is refused before it is fetched; the share is asked again once
  // the real size is known
  auto upload = uploads.begin(caller, stored_pack_name(file->filename), file->size);
  if (!upload) return fail(upload.error().text);
  fs::path target = upload->path();
  if (auto fetched = download_file(*client, file->url, target, {}); !fetched) return fail(fetched.error());
  // the overrides of a pack carry jars the server runs: checked like any jar
  auto checked = file->sha512.empty() ? verify_sha1(target, file->sha1) : verify_sha512(target, file->sha512);
  if (!checked) return fail(checked.error());
  std::error_code ec;
  uint64_t size = fs::file_size(target, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  if (auto kept = upload->keep(size); !kept) return fail(kept.error());
  return path_text(target);
}

Result<std::string> download_modpack(App& app, const Caller& caller, std::string project_id) {
  return run_on_network_worker([&] { return fetch_newest_modpack(app.uploads(), caller, project_id); });
}

std::map<std::string, std::string> modrinth_urls_by_hash(const std::vector<std::string>& sha512s) {
  std::map<std::string, std::string> urls;
  auto client = http::http_client_with_timeout(30);
  if (!client) return urls;
  http::Request request;
  request.method = "POST";
  request.url = addons::modrinth_api_base() + "/v2/version_files";
  request.headers.push_back({"Content-Type", "application/json"});
  json::Value body = json::Value::object();
  body["algorithm"] = "sha512";
  body["hashes"] = sha512s;
  request.body = body.dump();
  auto answer = addons::modrinth_request(*client, std::move(request), "");
  if (!answer || !answer->is_object()) return urls;
  for (const auto& [hash, version] : answer->items()) {
    const json::Value* files = reply::find(version, "files");
    if (!files || !files->is_array()) continue;
    // the file holding that digest, not merely the version's primary one
    for (const json::Value& file : *files) {
      const json::Value* hashes = reply::find(file, "hashes");
      auto url = reply::text(file, "url");
      if (hashes && url && ascii_lower(reply::text(*hashes, "sha512").value_or("")) == ascii_lower(hash)) {
        urls[ascii_lower(hash)] = *url;
        break;
      }
    }
  }
  return urls;
}

}  // namespace ov::modpacks
