/*
 * Exports a server's enabled add-ons as a .mrpack. Each scanned jar is matched to its real file
 * name, and the digests go out in one lookup: a jar with a known address becomes an index entry,
 * the others are packed whole under overrides/. A lookup that finds nothing therefore gives a
 * larger pack, not a failure. One way in writes to a path the user names; the other builds a
 * temporary file, hands over its bytes and deletes it.
 */
#include "modpacks/pack_archive.hpp"
#include "core/messages.hpp"
#include "modpacks/mrpack_export.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#include "addons/jar_metadata.hpp"
#include "base/text.hpp"
#include "core/addon_target.hpp"
#include "core/audit_log.hpp"
#include "core/checksums.hpp"
#include "core/helpers.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "core/zip_writer.hpp"
#include "files/uploads.hpp"
#include "json/value.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;

namespace {

// The loader entry of "dependencies" for a core whose build is known.
std::optional<std::string_view> loader_key(std::string_view core) {
  // A core not named here gets no loader entry, and the index then states only the Minecraft
  // version.
  if (core == "Fabric") return "fabric-loader";
  if (core == "Forge") return "forge";
  if (core == "NeoForge") return "neoforge";
  if (core == "Quilt") return "quilt-loader";
  return std::nullopt;
}

// Case counts, and a bare ".mrpack" is refused because its dot comes first: "a.mrpack" passes,
// "a.MRPACK" does not.
bool has_mrpack_extension(const fs::path& target) {
  std::string name = target.filename().string();
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "mrpack";
}

struct Packed {
  std::string relative;  // "mods/x.jar", the name's bytes as the folder holds them
  uint64_t size = 0;
};

// The names of the add-on folder by the name the scan shows for each: it
// reads a name that is not valid UTF-8 lossily, so two files may show alike.
std::map<std::string, std::vector<std::string>> names_by_shown(const fs::path& folder) {
  std::map<std::string, std::vector<std::string>> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty map, and an error midway ends the walk with the
  // names read so far. Add-ons without a name here are left out of the export.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    names[to_utf8_lossy(name)].push_back(std::move(name));
  }
  return names;
}

// The name in the folder of the file the scanned add-on is, taken from
// `names`: the one file shown so, or of several the one with its digest.
std::optional<std::string> file_name_of(const InstalledAddon& addon, const fs::path& folder,
                                        std::map<std::string, std::vector<std::string>>& names) {
  auto it = names.find(addon.fileName);
  if (it == names.end()) return std::nullopt;
  std::vector<std::string>& alike = it->second;
  for (auto name = alike.begin(); name != alike.end(); ++name) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a jar is passed over.
    if (!fs::is_regular_file(fs::symlink_status(folder / *name, ec))) continue;
    // Digests are computed only while several files share a shown name. Of two alike, the first
    // add-on is told apart by digest and its file erased; the second then takes the one left
    // without hashing it.
    if (alike.size() > 1) {
      auto digest = file_digest(folder / *name, DigestKind::Sha512);
      if (!digest || ascii_lower(*digest) != ascii_lower(addon.sha512)) continue;
    }
    // The name is moved out before the erase, which invalidates the iterator; returning at once
    // keeps the loop from using it again.
    std::string found = std::move(*name);
    alike.erase(name);  // each file stands for one add-on
    return found;
  }
  return std::nullopt;
}

}  // namespace

Result<size_t> build_mrpack_export(App& app, const std::string& id, const std::string& target_text,
                                   const HashUrls& lookup) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto kind = addon_target_for_core(server->core);
  if (!kind) return fail(kind.error());
  fs::path target(trim(target_text));
  // Refused before the scan and the lookup, and before any file is opened for writing.
  if (!has_mrpack_extension(target)) return fail("내보낼 파일 이름은 .mrpack으로 끝나야 해요.");

  std::vector<InstalledAddon> enabled;
  for (InstalledAddon& addon : addons::scan_addon_jars(server->path))
    if (addon.enabled) enabled.push_back(std::move(addon));

  struct Found {
    Packed packed;
    std::string sha512;
    uint64_t size = 0;
  };
  std::vector<Found> found;
  std::vector<std::string> digests;
  fs::path addon_folder = fs::path(server->path) / kind->folder;
  auto names = names_by_shown(addon_folder);
  for (const InstalledAddon& addon : enabled) {
    // a jar of the other kind's folder, or one gone since the scan, is left out
    auto name = file_name_of(addon, addon_folder, names);
    if (!name) continue;
    std::string relative = std::string(kind->folder) + "/" + *name;
    std::error_code ec;
    uint64_t size = fs::file_size(addon_folder / *name, ec);
    if (ec) continue;
    // Lower case on this side, because the map from the lookup is searched with this exact text. A
    // lookup must return its keys in lower case too.
    found.push_back({{relative, size}, ascii_lower(addon.sha512), size});
    digests.push_back(found.back().sha512);
  }
  // one request for every jar
  std::map<std::string, std::string> urls = digests.empty() ? std::map<std::string, std::string>{} : lookup(digests);

  json::Value files = json::Value::array();
  std::vector<Packed> overrides;
  for (const Found& f : found) {
    auto url = urls.find(f.sha512);
    // an index names its paths in text: a name that is not travels inside the pack, its bytes as they are
    if (url == urls.end() || !is_valid_utf8(f.packed.relative)) {
      // Such a path must stay out of the index also because the JSON library throws when it dumps
      // a string that is not valid UTF-8.
      overrides.push_back(f.packed);
      continue;
    }
    // The explicit array keeps a single address a list, as the format expects.
    files.push_back({{"downloads", json::Value::array({url->second})},
                     {"env", {{"client", "optional"}, {"server", "required"}}},
                     {"fileSize", f.size},
                     {"hashes", {{"sha512", f.sha512}}},
                     {"path", f.packed.relative}});
  }
  json::Value dependencies = {{"minecraft", server->version}};
  // A loader whose build is blank is left out rather than written as an empty version.
  if (auto key = loader_key(server->core); key && !trim(server->coreBuild).empty())
    dependencies[std::string(*key)] = trim(server->coreBuild);
  json::Value index = {{"dependencies", dependencies},
                       {"files", files},
                       {"formatVersion", 1},
                       {"game", "minecraft"},
                       {"name", server->name},
                       {"summary", "Drovank에서 내보낸 서버 모드팩이에요."},
                       {"versionId", server->version}};

  std::vector<ZipSource> sources;
  ZipSource index_entry;
  index_entry.name = "modrinth.index.json";
  index_entry.mode = 0644;
  index_entry.bytes = index.dump(2);
  sources.push_back(std::move(index_entry));
  // The second field is the path below the server folder that the bytes are read from: mods/x.jar
  // is stored as overrides/mods/x.jar. The index above carries its bytes itself.
  for (const Packed& p : overrides) sources.push_back({"overrides/" + p.relative, p.relative, p.size, 0644, false, {}});
  // Opened before the target, so a server folder that cannot be opened does not leave an existing
  // target emptied by O_TRUNC.
  platform::UniqueFd root(::open(server->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(msg::failure_reason(errno));
  platform::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return fail("내보낼 파일을 생성할 수 없어요: ", msg::failure_reason(errno));
  ZipWriteOptions options;
  options.entry_time = static_cast<time_t>(unix_time_secs());
  options.cannot_read = [](const std::string&, int code) { return msg::failure_reason(code); };
  if (auto written = write_zip(out.get(), root.get(), server->path, sources, options); !written)
    return fail(written.error());
  // Closed by hand because some write errors show only at close, and a destructor could not report
  // them. The release keeps the descriptor from being closed twice.
  if (::close(out.release()) != 0) return fail(msg::failure_reason(errno));
  append_audit_entry(app, id, "모드", "모드팩 내보내기", std::to_string(enabled.size()) + "개 항목");
  return enabled.size();
}

Result<size_t> export_mrpack_to(App& app, const std::string& id, const std::string& target, const HashUrls& lookup) {
  if (auto local = require_server_here(id, "모드팩 내보내기"); !local) return fail(local.error());
  // The lookup may wait on the network, so the whole build runs on a worker.
  return run_on_network_worker([&] { return build_mrpack_export(app, id, target, lookup); });
}

Result<Handed> export_mrpack_handed(App& app, const std::string& id, const HashUrls& lookup) {
  // export_mrpack_to asks this as well; asking here first means no temporary file is made for a
  // server that is not on this machine.
  if (auto local = require_server_here(id, "모드팩 내보내기"); !local) return fail(local.error());
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string name = folder_slug(server->name) + ".mrpack";
  auto uploads = files::uploads_folder();
  if (!uploads) return fail(uploads.error());
  // a private name: two exports in one second never share a file
  std::string pattern = (*uploads / (std::to_string(unix_time_secs()) + "-XXXXXX-" + name)).string();
  // mkostemps replaces the six X in place and needs the length of what follows them, the hyphen
  // and the name: for "my.mrpack" that is 9 + 1 = 10. The name comes last so that the path still
  // ends in .mrpack, which the build requires.
  int fd = ::mkostemps(pattern.data(), static_cast<int>(name.size() + 1), O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  ::close(fd);
  fs::path temporary(pattern);
  // The lambda gathers each early return into one result, so the removal below also runs after a
  // failed build or read.
  Result<Handed> handed = [&]() -> Result<Handed> {
    auto built = export_mrpack_to(app, id, temporary.string(), lookup);
    if (!built) return fail(built.error());
    auto bytes = read_whole_file(temporary);
    if (!bytes) return fail("만든 모드팩을 읽을 수 없어요: ", bytes.error());
    return hand_over(name, *bytes);
  }();
  std::error_code ec;
  // A failed removal is not reported; the result of the export stands.
  fs::remove(temporary, ec);
  return handed;
}

}  // namespace ov::modpacks
