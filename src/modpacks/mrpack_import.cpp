/*
 * Installs a Modrinth pack by building its complete file set in an empty folder first, so a pack
 * that fails a check is refused before any server file is replaced. import_mrpack resolves the
 * pack path, then picks the local or the SSH route; both take the server's operation lock and
 * leave the assembly to import_mrpack_into. That call validates the index, downloads and verifies
 * the listed files, then unpacks the overrides on top. The routes differ in the last step: the
 * local one moves the files in from a working folder, the SSH one uploads them from a temporary
 * folder.
 */
#include "modpacks/mrpack_import.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/helpers.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "core/working_folders.hpp"
#include "files/relative_path.hpp"
#include "files/unpack_folders.hpp"
#include "json/json.hpp"
#include "modpacks/pack_archive.hpp"
#include "platform/local_tree.hpp"
#include "records/download.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"
#include "ssh/files.hpp"
#include "ssh/path.hpp"
#include "ssh/sessions.hpp"
#include "ssh/upload_list.hpp"
#include "state/app.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;
using platform::UniqueFd;

namespace {

constexpr std::string_view kNoPanelModpack =
    "모드팩 가져오기는 패널 서버에서 할 수 없어요. 패널에서 모드팩을 설치해주세요.";
constexpr std::string_view kBadFilePath = "모드팩 파일 경로가 형식이 맞지 않아요.";
constexpr std::string_view kCannotInstall = "모드팩 파일을 설치할 수 없어요: ";

// A fresh private folder of one run below the data folder's `area`.
Result<fs::path> make_run_folder(const ServerInstance& server, std::string_view area) {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  std::error_code ec;
  fs::path parent = *data / area;
  fs::create_directories(parent, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  // mkdtemp replaces the six X characters in place, so after the call the string holds the real
  // folder name. The random part keeps two runs for one server within the same second apart.
  std::string pattern = (parent / (instance_folder_name(server.id) + "-" + std::to_string(unix_time_secs()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return fail(msg::failure_reason(errno));
  return fs::path(pattern);
}

// The result is dropped on purpose: a failed cleanup must not change the outcome of an import that
// is already decided.
void remove_quietly(const fs::path& folder) { (void)platform::remove_tree(folder); }

// The walk of "files": every check before anything is fetched.
Result<std::vector<MrpackDownload>> select_files(const json::Value& files, bool include_client_only) {
  // One bad element fails the whole pack, so the caller gets either a complete list or an error.
  // An empty list is a valid result here; the caller decides what it means.
  std::vector<MrpackDownload> chosen;
  std::set<std::string> seen;
  for (const json::Value& element : files) {
    auto path = reply::text(element, "path");
    if (!path) return fail(std::string(kBadFilePath));
    auto parts = files::check_relative_path(*path);
    // The format knows relative paths only: a leading slash or backslash
    // names the root of a disk (or a share), never the server folder's top.
    std::string written = trim(*path);
    // This overrides whatever check_relative_path returned, so "/mods/a.jar" is refused as
    // pointing outside instead of being read as "mods/a.jar". The test runs on the trimmed text,
    // so leading blanks do not hide the slash.
    if (!written.empty() && (written.front() == '/' || written.front() == '\\'))
      parts = std::unexpected(files::PathError::Outside);
    if (!parts) {
      if (parts.error() == files::PathError::Outside)
        return fail("모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: " + *path);
      return fail("모드팩 파일 경로가 형식이 맞지 않아요: " + *path);
    }
    // The skip comes after the path checks and before the others: a client-only file with a bad
    // path still fails the pack, but one without an address or digest does not. A skipped file
    // also never enters `seen`, so it cannot count as a duplicate.
    if (env_compatibility_text(element) == "클라이언트 전용" && !include_client_only) continue;
    const json::Value* downloads = reply::find(element, "downloads");
    // The first address is the one used; further entries of the array are not tried when it fails.
    if (!downloads || !downloads->is_array() || downloads->empty() || !(*downloads)[0].is_string())
      return fail("모드팩 파일 다운로드 주소가 없어요.");
    // The contains test must come first, because indexing a const JSON object with an absent key
    // is undefined behaviour.
    auto sha512 = element.is_object() && element.contains("hashes") ? reply::text(element["hashes"], "sha512")
                                                                     : std::nullopt;
    if (!sha512) return fail("모드팩 파일 SHA-512 정보가 없어요.");
    std::string cleaned = files::join_parts(*parts);
    // Duplicates are compared by the cleaned path, since that decides the file on disk. Without
    // this a second element would be fetched over the first and both would be counted as
    // installed.
    if (!seen.insert(cleaned).second) return fail("모드팩에 같은 파일 경로가 중복되어 있어요.");
    chosen.push_back({std::move(cleaned), (*downloads)[0].get<std::string>(), std::move(*sha512)});
  }
  return chosen;
}

}  // namespace

Result<> download_pack_files(App& app, const ServerInstance& server, const fs::path& staging,
                             const http::Client& client, const std::vector<MrpackDownload>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const MrpackDownload& file = files[i];
    // Sent before the fetch with the zero-based index, so three files report 0, 1 and 2 of 3; no
    // event here says 3 of 3.
    app.events().emit("server-download",
                      json::to_compact(ServerDownloadProgress{"mods", server.core, server.version, i, files.size()}));
    // The path must be relative: the / operator of std::filesystem drops the left side when the
    // right side is absolute. select_files refuses a leading slash before a path gets here.
    fs::path destination = staging / file.path;
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail(kCannotInstall, msg::failure_reason(ec.value()));
    if (auto fetched = download_file(client, file.url, destination, {}); !fetched) return fetched;
    // The digest is checked after the file is on disk, and a mismatch leaves it there. The caller
    // must therefore not install from the staging folder after a failure.
    if (auto checked = verify_sha512(destination, file.sha512); !checked) return checked;
  }
  return {};
}

Result<ImportCounts> import_mrpack_into(App& app, const ServerInstance& server, const MrpackImportInput& input,
                                        const fs::path& target) {
  std::error_code ec;
  // canonical fails for a path that does not exist, which is why its error is reported as a
  // missing pack.
  fs::path pack = fs::canonical(fs::path(trim(input.path)), ec);
  if (ec) return fail(".mrpack 파일을 찾을 수 없어요.");
  pack = strip_verbatim_prefix(pack);
  auto index = read_mrpack_index(pack);
  if (!index) return fail(index.error());
  const json::Value* files = index->is_object() ? reply::find(*index, "files") : nullptr;
  if (!files || !files->is_array()) return fail("모드팩 파일 목록이 없어요.");
  auto client = http::http_client_with_timeout(90);
  if (!client) return fail(client.error());
  auto chosen = select_files(*files, input.includeClientOnly);
  if (!chosen) return fail(chosen.error());
  auto has_overrides = mrpack_has_overrides(pack);
  if (!has_overrides) return fail(has_overrides.error());
  // For example, a pack of two client-only mods without override entries gives 0 chosen files when
  // includeClientOnly is false, and stops here instead of reporting an install of nothing.
  if (chosen->empty() && !*has_overrides)
    return fail("설치할 서버용 모드가 없어요. 클라이언트 전용 모드 포함 여부를 확인해주세요.");

  // The downloads go first so that an override with the same path ends up as the file that is
  // installed.
  if (auto fetched = download_pack_files(app, server, target, *client, *chosen); !fetched) return fail(fetched.error());
  auto overrides = extract_mrpack_overrides(pack, target);
  if (!overrides) return fail(overrides.error());
  return ImportCounts{chosen->size(), *overrides};
}

Result<size_t> import_mrpack_local(App& app, const MrpackImportInput& input) {
  if (auto stopped = ensure_instance_stopped(app, input.id); !stopped) return fail(stopped.error());
  // no backup archives the folder, and no start reads it, while the pack goes in
  auto operation = OperationLock::take(input.id);
  if (!operation) return fail(operation.error());
  // a start that slipped in before the lock was taken
  if (auto stopped = ensure_instance_stopped(app, input.id); !stopped) return fail(stopped.error());
  auto server = find_instance(input.id);
  if (!server) return fail(server.error());
  std::error_code ec;
  fs::path folder = fs::canonical(fs::path(server->path), ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  folder = strip_verbatim_prefix(folder);
  // The pack is put together in a working folder of the server folder, then
  // its files go in all together: a failure or a kill at any point leaves
  // the server as it was, every file it replaced put back.
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(msg::failure_reason(errno));
  auto working = WorkingFolder::make("mrpack", folder, "", root.get());
  if (!working) return fail(kCannotInstall, working.error());
  // The pack gets its own subfolder, created relative to the open working folder, so replace_into
  // can be given a tree that holds pack files and nothing else.
  if (::mkdirat(working->fd(), "new", 0755) != 0) return fail(kCannotInstall, msg::failure_reason(errno));
  // The same folder as a path, because import_mrpack_into takes a path and not a descriptor.
  fs::path assembly = folder / working->name() / "new";
  auto counts = run_on_network_worker([&]() -> Result<ImportCounts> {
    auto made = import_mrpack_into(app, *server, input, assembly);
    if (!made) return made;
    // Reached only when every download, digest and override has succeeded; until here no file of
    // the server has been replaced.
    if (auto put = working->replace_into("new", ""); !put) return fail(kCannotInstall, put.error());
    return made;
  });
  if (!counts) return fail(counts.error());
  append_audit_entry(app, input.id, "모드팩", "모드팩 가져오기",
                     "모드 " + std::to_string(counts->first) + "개, 설정 파일 " + std::to_string(counts->second) +
                         "개를 설치했어요.");
  return counts->first;
}

// The pack is put together here, where the internet is fast and the
// digests are checked, then its files go up to the host in one upload.
Result<size_t> import_mrpack_ssh(App& app, const ServerInstance& server, const MrpackImportInput& input) {
  if (auto stopped = ensure_ssh_server_stopped(app, server); !stopped) return fail(stopped.error());
  auto operation = OperationLock::take(server.id);
  if (!operation) return fail(operation.error());
  auto assembly = make_run_folder(server, "mrpack-remote");
  if (!assembly) return fail(assembly.error());
  // The steps run in a lambda called on the spot, so each early return inside it still passes
  // through the removal of the assembly folder below.
  auto uploaded = [&]() -> Result<ImportCounts> {
    auto counts = run_on_network_worker([&] { return import_mrpack_into(app, server, input, *assembly); });
    if (!counts) return fail(counts.error());
    std::vector<UploadEntry> files;
    if (auto listed = collect_local_files(*assembly, files); !listed) return fail(listed.error());
    std::vector<RemoteUpload> list;
    for (const UploadEntry& file : files) {
      // The whole list is built before anything is sent, so one path that cannot be joined stops
      // the import with the host untouched.
      auto remote = join_remote_path(server.path, file.relative);
      if (!remote) return fail(remote.error());
      list.push_back({std::move(*remote), file.local});
    }
    auto sent = run_on_network_worker(
        [&] { return ssh_upload_dir(list, server.remoteHost, server.path, [](uint64_t, uint64_t, std::string_view) {}); });
    if (!sent) return fail(sent.error());
    // The counts come from the assembly, not from the list of uploaded files, so a mod that an
    // override replaced is still counted as a mod.
    return counts;
  }();
  remove_quietly(*assembly);
  if (!uploaded) return fail(uploaded.error());
  append_audit_entry(app, server.id, "모드팩", audit_action("모드팩 가져오기", AuditPlace::Ssh),
                     "모드 " + std::to_string(uploaded->first) + "개, 설정 파일 " + std::to_string(uploaded->second) +
                         "개를 설치했어요.");
  return uploaded->first;
}

Result<usize> import_mrpack(App& app, const Caller& caller, MrpackImportInput input) {
  auto pack = pack_path_for(app, caller, input.path);
  if (!pack) return fail(pack.error());
  // From here on the input holds the resolved path, so both routes open the file that
  // pack_path_for accepted for this caller.
  input.path = std::move(*pack);
  auto server = find_instance(input.id);
  // A failed lookup is not reported here. It falls through to the local import, which looks the id
  // up again and returns the error itself.
  if (server && is_panel_server(*server)) return fail(std::string(kNoPanelModpack));
  if (server && is_ssh_server(*server)) {
    auto installed = import_mrpack_ssh(app, *server, input);
    if (!installed) return fail(installed.error());
    return usize{*installed};
  }
  auto installed = import_mrpack_local(app, input);
  if (!installed) return fail(installed.error());
  return usize{*installed};
}

}  // namespace ov::modpacks
