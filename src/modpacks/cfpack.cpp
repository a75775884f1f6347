/*
 * Reads CurseForge modpack zips and puts their overrides into a server. Both commands settle the
 * caller's path first and build a Pack from manifest.json plus one pass over the zip's entries;
 * the preview ends there. The import goes on under the server's operation lock: a backup, the
 * overrides, a text list of mod addresses in the server folder, then an audit entry. A failed
 * read, unpacking or list write returns at once, so the audit entry stands only for an import that
 * got through them.
 */
#include "modpacks/cfpack.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "backups/backup_store.hpp"
#include "backups/local_backup.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/zip_reader.hpp"
#include "modpacks/pack_archive.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"
#include "servers/operation_lock.hpp"
#include "servers/stopped_guard.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoCfPack = "모드팩 파일을 찾을 수 없어요.";


// The manifest, or the reader's Korean text.
Result<json::Value> read_manifest(const fs::path& pack) {
  // Nothing is read through this descriptor. Opening it first turns an absent or forbidden file
  // into the system's own reason, before the zip reader opens the path again by name.
  int fd = ::open(pack.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  ::close(fd);
  RootEntry entry = read_root_entry(pack, "manifest.json");
  switch (entry.kind) {
    case RootEntry::NotZip: return fail("zip 파일이 아니에요.");
    case RootEntry::Missing: return fail("CurseForge 모드팩이 아니에요. manifest.json이 없어요.");
    case RootEntry::Unreadable: return fail(entry.text);
    case RootEntry::TooLarge: return fail("manifest.json을 읽을 수 없어요.");
    case RootEntry::Read: break;
  }
  // With exceptions switched off, broken JSON comes back as a discarded value. Valid JSON of any
  // shape passes, an array too, so a returned manifest need not be an object.
  json::Value manifest = json::Value::parse(entry.text, nullptr, false);
  if (manifest.is_discarded()) return fail("manifest.json을 읽을 수 없어요.");
  return manifest;
}

// The overrides folder as components: "overrides" unless the manifest
// names another.
std::vector<std::string> overrides_prefix(const json::Value& manifest) {
  // A name that entry_components refuses, or that yields no components, falls back to the default
  // folder instead of failing the pack.
  auto name = reply::non_empty_text(manifest, "overrides");
  if (name)
    if (auto parts = entry_components(*name); parts && !parts->empty()) return *parts;
  return {"overrides"};
}

// (override files, jars among them in its `mods` folder).
std::pair<size_t, size_t> count_cfpack_overrides(const fs::path& pack, const std::vector<std::string>& prefix) {
  size_t files = 0, jars = 0;
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(pack);
  // The counts are only for display, so a zip that cannot be opened here gives zeros rather than
  // an error.
  if (!reader) return {0, 0};
  archive_entry* entry = nullptr;
  while (reader->next(&entry) >= ARCHIVE_WARN) {
    std::string name = zip_entry_name(entry);
    // Folders are recognised by a trailing slash as well as by their type, so neither form is
    // counted as a file.
    if (archive_entry_filetype(entry) == AE_IFDIR || name.ends_with('/')) continue;
    auto parts = entry_components(name);
    if (!parts) continue;
    bool climbs = false;
    auto rest = below_prefix(*parts, prefix, climbs);
    if (!rest || rest->empty()) continue;
    ++files;
    // For the prefix "overrides", entries overrides/config/a.toml and overrides/mods/B.JAR give
    // (2, 1). A jar in a folder under mods counts too, while a file directly in the overrides
    // folder is never a bundled mod.
    if (rest->size() > 1 && rest->front() == "mods" && ascii_lower(fs::path(rest->back()).extension().string()) == ".jar")
      ++jars;
  }
  return {files, jars};
}

std::string text_or_empty(const json::Value& object, std::string_view key) {
  return reply::text(object, key).value_or("");
}

}  // namespace

Result<Pack> read_cfpack(const fs::path& path) {
  auto manifest = read_manifest(path);
  if (!manifest) return fail(manifest.error());
  // Only a stated type that differs is refused; a manifest without one is read as a modpack.
  if (auto type = reply::non_empty_text(*manifest, "manifestType"); type && *type != "minecraftModpack")
    return fail("모드팩이 아니라 다른 CurseForge 묶음이에요.");
  Pack pack;
  if (const json::Value* minecraft = reply::find(*manifest, "minecraft"); minecraft && minecraft->is_object()) {
    pack.gameVersion = text_or_empty(*minecraft, "version");
    const json::Value* loaders = reply::find(*minecraft, "modLoaders");
    if (loaders && loaders->is_array() && !loaders->empty()) {
      // The first loader stands unless one is marked primary, and the first so marked wins.
      const json::Value* chosen = &(*loaders)[0];
      for (const json::Value& loader : *loaders)
        if (reply::flag(loader, "primary") == true) {
          chosen = &loader;
          break;
        }
      if (auto id = reply::text(*chosen, "id")) {
        // Split at the first hyphen only: "forge-47.2.0-beta" gives "forge" and "47.2.0-beta".
        // Without a hyphen the whole id is the loader and the version stays empty.
        size_t hyphen = id->find('-');
        pack.loader = id->substr(0, hyphen);
        if (hyphen != std::string::npos) pack.loaderVersion = id->substr(hyphen + 1);
      }
    }
  }
  // Entries that manifest_mod_ref cannot read are dropped, so pack.mods may be shorter than the
  // manifest's list.
  if (const json::Value* files = reply::find(*manifest, "files"); files && files->is_array())
    for (const json::Value& file : *files)
      if (auto mod = manifest_mod_ref(file)) pack.mods.push_back(std::move(*mod));
  std::tie(pack.overrideCount, pack.bundledMods) = count_cfpack_overrides(path, overrides_prefix(*manifest));
  pack.name = text_or_empty(*manifest, "name");
  pack.version = text_or_empty(*manifest, "version");
  pack.author = text_or_empty(*manifest, "author");
  return pack;
}

Result<size_t> extract_cfpack_overrides(const fs::path& pack, const fs::path& folder) {
  auto manifest = read_manifest(pack);
  // The prefix must be the one read_cfpack counted with, so it is derived from the manifest again.
  // An unreadable manifest means the default folder here, not a failure.
  std::vector<std::string> prefix = manifest ? overrides_prefix(*manifest) : std::vector<std::string>{"overrides"};
  return extract_pack_folder(pack, {prefix}, folder, "모드팩 경로가 서버 폴더 밖을 가리켜요.");
}

Result<fs::path> write_cfpack_mod_list(const Pack& pack, const fs::path& folder) {
  std::string text = pack.name + " " + pack.version + "\n";
  text += "마인크래프트 " + pack.gameVersion + " · " + pack.loader + " " + pack.loaderVersion + "\n\n";
  text += "아래 주소를 눌러 파일을 받아 mods 폴더에 넣어주세요.\n";
  text += "CurseForge는 모드를 만든 사람이 제3자 내려받기를 막아 둘 수 있어서\n";
  text += "앱이 대신 받지 않습니다.\n\n";
  // An optional mod keeps its address and gets a mark after it on the same line.
  for (const ModRef& mod : pack.mods) text += mod.url + (mod.required ? "\n" : "  (선택)\n");
  fs::path list = folder / std::string(kModListName);
  if (auto written = write_file_atomically(list, text); !written) return fail("목록을 적을 수 없어요: ", written.error());
  return list;
}

Result<Pack> preview_cfpack(App& app, const Caller& caller, std::string path) {
  auto pack = pack_path_for(app, caller, path);
  if (!pack) return fail(pack.error());
  auto file = existing_file(fs::path(*pack));
  if (!file) return fail(std::string(kNoCfPack));
  return read_cfpack(*file);
}

Result<CfImportResult> import_cfpack(App& app, const Caller& caller, std::string id, std::string path) {
  auto given = pack_path_for(app, caller, path);
  if (!given) return fail(given.error());
  constexpr std::string_view kFeature = "CurseForge 모드팩 가져오기";
  if (auto local = require_server_here(id, kFeature); !local) return fail(local.error());
  // Checked before the lock for a quick answer, and again once it is held, since the server may
  // have been started in between.
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  // its safety backup and its files go in while nothing else holds the server
  auto operation = OperationLock::take(id);
  if (!operation) return fail(operation.error());
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  // Looked up under the lock, so the folder and the backup place come from the current record.
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::error_code ec;
  fs::path pack_path = fs::canonical(fs::path(*given), ec);
  if (ec) return fail(std::string(kNoCfPack));
  pack_path = strip_verbatim_prefix(pack_path);
  auto pack = read_cfpack(pack_path);
  if (!pack) return fail(pack.error());
  fs::path folder = server->path;
  // The backup has to come before the overrides, which may replace files in the folder. The import
  // goes on when there is no backups folder or no zip was made.
  if (auto backups = backups_dir(*server)) {
    std::vector<std::string> left_out;
    if (create_backup_zip(folder, kNoteBeforeModpack, *backups, false, &left_out))
      announce_left_out_links(app, *server, left_out);
  }
  auto written = extract_cfpack_overrides(pack_path, folder);
  if (!written) return fail(written.error());
  auto list = write_cfpack_mod_list(*pack, folder);
  if (!list) return fail(list.error());
  append_audit_entry(app, id, "모드", kFeature,
                     pack->name + " " + pack->version + " · 설정 " + std::to_string(*written) + "개 · 직접 받을 모드 " +
                         std::to_string(pack->mods.size()) + "개");
  return CfImportResult{*written, pack->mods.size(), path_text(*list)};
}

}  // namespace ov::modpacks
