/*
 * Installs, removes and reports on the app's own companion add-on, which is copied from files
 * bundled with the app. The server's core picks the kind, and the kind with the game version and
 * build number picks the exact file name; a missing kind or name means the server is unsupported.
 * Local servers are handled directly on disk and may also receive Fabric API or spark from
 * Modrinth, while SSH and panel servers go through a remote folder interface and receive the
 * bundled file alone. Installing and removing require a stopped server on either path.
 */
#include "addons/companion.hpp"

#include <mutex>

#include "addons/addon_fetch.hpp"
#include "addons/addon_files.hpp"
#include "addons/addon_hosts.hpp"
#include "addons/jar_metadata.hpp"
#include "addons/modrinth_client.hpp"
#include "addons/pending_queue.hpp"
#include "base/text.hpp"
#include "core/addon_target.hpp"
#include "core/audit_log.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/helpers.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "cores/pumpkin_plugins.hpp"
#include "live/companion_data.hpp"
#include "live/companion_files.hpp"
#include "panel/panel_state.hpp"
#include "platform/folders.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "ssh/state.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

using live::CompanionKind;

// Guards `bundled_override`; take it for every read or write of that value.
std::mutex bundled_lock;
std::optional<fs::path> bundled_override;

std::string comma_joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Kinds that live in `mods`. The answer also decides the label in the status and whether spark is
// installed along with the add-on.
bool is_mod_kind(CompanionKind kind) { return kind == CompanionKind::Mod || kind == CompanionKind::Fabric; }

// Whether a switched-on jar of these folders names the mod id (letter case aside).
bool has_enabled_mod(const std::vector<fs::path>& folders, std::string_view mod_id) {
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A folder that is missing or cannot be read sets `ec`, so the loop is skipped and it counts
    // as holding no mods.
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = to_utf8_lossy(it->path().filename().native());
      // The suffix is tested first, so only switched-on jars are opened; "x.jar.disabled" does not
      // end in ".jar" and is passed over.
      if (name.ends_with(".jar") && equal_ignoring_ascii_case(identify_addon_jar(it->path()).id, mod_id)) return true;
    }
  }
  return false;
}

// The plan's file, downloaded into a private folder of the server's working
// folder, checked against its SHA-512 and then moved into `mods`.
Result<std::string> fetch_plan_file(std::string_view server_id, const InstallPlan& plan, const fs::path& mods,
                                    std::string_view download_failed, std::string_view move_failed) {
  // The name is used for the download and again as the target inside `mods`, so one that cleaning
  // would alter is refused before any request is made.
  if (sanitize_addon_file_name(plan.fileName) != plan.fileName)
    return fail(download_failed, "파일 경로가 형식이 맞지 않아요.");
  auto client = http::http_client();
  if (!client) return fail(client.error());
  auto files = FetchedFiles::open(server_id);
  if (!files) return fail(download_failed, files.error());
  auto fetched = files->fetch(*client, plan.downloadUrl, plan.sha512, plan.fileName, {});
  if (!fetched) return fail(download_failed, fetched.error());
  if (Result<> moved = move_file(*fetched, mods / plan.fileName); !moved) return fail(move_failed, moved.error());
  return plan.fileName;
}

// Tells two cases apart: a core with no companion kind at all, and a known kind without a build
// for this game version. The versions listed in the second case come from the same module that
// names the files, so no separate list has to be kept here.
std::string companion_reason(const ServerInstance& server, std::optional<CompanionKind> kind) {
  if (!kind) return server.core + "에 설치할 수 있는 것이 아직 없어요. Paper·Purpur·Folia·NeoForge·Fabric·Pumpkin에서만 돼요.";
  std::string list = comma_joined(live::companion_addon_versions(*kind));
  if (*kind == CompanionKind::Pumpkin)
    return "Pumpkin " + server.version + "용 플러그인은 아직 제공하지 않아요. 지금은 " + list + " 에서 돼요.";
  return "마인크래프트 " + server.version + "용 모드는 아직 제공하지 않아요. 지금은 " + list + " 에서 돼요.";
}

// Also the mark by which earlier builds are found on a remote server, so a bundled file named
// without it would be neither reported nor cleaned up there.
constexpr std::string_view kCompanionNamePrefix = "Ostrivelkane-";

// A core without a kind falls back to `plugins`, because status and removal still need a folder to
// look in.
std::string_view companion_folder_name(std::optional<CompanionKind> kind) {
  return kind && is_mod_kind(*kind) ? "mods" : "plugins";
}

// The earlier add-on files of a remote folder: on an SSH host the shell's
// Ostrivelkane-*.jar and Ostrivelkane-*.wasm, on a panel every name of the prefix.
std::vector<std::string> remote_companion_files(RemoteAddonFolders& host, std::string_view folder) {
  std::vector<std::string> old;
  for (std::string& name : host.file_names(folder)) {
    if (!name.starts_with(kCompanionNamePrefix)) continue;
    // A switched-off "….jar.disabled" matches neither ending, so it stays behind on an SSH host,
    // whereas on a panel it is collected with the rest.
    if (host.place() == files::Place::Ssh && !name.ends_with(".jar") && !name.ends_with(".wasm")) continue;
    old.push_back(std::move(name));
  }
  return old;
}

// An SSH server runs when its id is in the table of running servers. For a panel, missing figures
// count as not running, and any state other than "offline" counts as running, which includes
// states between stopped and started.
bool remote_server_running(App& app, const ServerInstance& server) {
  if (files::place_of(server) == files::Place::Ssh)
    return app.remote().running.with([&](auto& table) { return table.contains(server.id); });
  auto figures = panel::panel_figures(app, server.id);
  return figures && figures->figures.state != "offline";
}

Result<AddonStatus> remote_addon_status(App& app, const ServerInstance& server) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  auto kind = live::companion_kind_for_core(server.core);
  std::vector<std::string> listed, wasm;
  for (std::string& name : (*host)->file_names(companion_folder_name(kind))) {
    bool jar = name.ends_with(".jar") || name.ends_with(".jar.disabled");
    // a panel lists the folder whole; an SSH listing takes the jars, and a Pumpkin add-on's .wasm after them
    if ((*host)->place() == files::Place::Panel || jar) listed.push_back(std::move(name));
    else if (kind == CompanionKind::Pumpkin && name.ends_with(".wasm")) wasm.push_back(std::move(name));
  }
  // Appended after the jars, so a prefixed jar is considered before a prefixed .wasm.
  listed.insert(listed.end(), wasm.begin(), wasm.end());
  std::optional<live::InstalledCompanion> found;
  for (const std::string& name : listed) {
    if (name.size() < kCompanionNamePrefix.size() || !name.starts_with(kCompanionNamePrefix)) continue;
    if (kind)
      if (auto build = live::is_companion_addon_file(*kind, name)) found = live::InstalledCompanion{name, *build};
    // The first name with the prefix settles the search. If it does not match the server's kind,
    // `found` stays empty and later names are not tried.
    break;
  }
  return live::companion_addon_for_instance(server, found, remote_server_running(app, server));
}

// Refusals that need no connection come first: unsupported core, Fabric, then a missing build for
// the version. Only then is the host reached, the server required to be stopped and the bundled
// file read, so an early refusal costs no remote traffic.
Result<AddonStatus> install_remote_addon(App& app, const ServerInstance& server) {
  bool on_panel = files::place_of(server) == files::Place::Panel;
  auto kind = live::companion_kind_for_core(server.core);
  if (!kind) return fail(server.core + "에는 설치할 수 없어요. Paper·Purpur·Folia·NeoForge·Fabric·Pumpkin에서만 돼요.");
  // Fabric is turned away because this path sends one bundled file, while the local install also
  // fetches Fabric API.
  if (*kind == CompanionKind::Fabric)
    return fail(on_panel ? "Fabric 서버는 fabric-api도 함께 넣어야 해서 패널로는 아직 못 넣어요. 패널의 마켓에서 "
                           "fabric-api를 넣은 뒤 파일 칸으로 올려주세요."
                         : "Fabric 서버는 fabric-api도 함께 넣어야 해서 SSH로는 아직 못 넣어요. 그 컴퓨터에서 직접 "
                           "넣어주세요.");
  auto file_name = live::companion_addon_file_name(*kind, server.version, live::kCompanionBuild);
  if (!file_name)
    return fail(on_panel ? "마인크래프트 " + server.version +
                               "용은 아직 제공하지 않아요. 버전이 `확인 필요`면 목록에서 버전을 알아낸 뒤 다시 해주세요."
                         : "마인크래프트 " + server.version + "용은 아직 제공하지 않아요.");
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  if (auto stopped = (*host)->ensure_stopped(app, "서버를 먼저 정지해주세요. 켜져 있는 동안에는 설치할 수 없어요.");
      !stopped)
    return fail(stopped.error());
  fs::path source = bundled_addon_dir() / *file_name;
  std::error_code ec;
  // Checked and read in full before the upload, so a missing or unreadable bundled file leaves the
  // server's folder as it was.
  if (!fs::is_regular_file(source, ec)) return fail("앱에 담긴 애드온 파일이 없어요. 앱을 다시 설치해 보세요.");
  auto bytes = read_whole_file(source);
  if (!bytes) return fail("앱에 담긴 애드온 파일을 읽을 수 없어요: ", bytes.error());
  std::string_view folder = companion_folder_name(kind);
  // the new build is in place before the old ones go
  if (auto placed = put_then_replace(app, **host, folder, *file_name, *bytes, remote_companion_files(**host, folder));
      !placed)
    return fail(placed.error());
  append_audit_entry(app, server.id, "애드온", (*host)->audit_action("애드온 설치 (SSH)", "애드온 설치 (패널)"), *file_name);
  // Built from what was just placed instead of listing the folder again; `false` for running holds
  // because `ensure_stopped` succeeded above.
  return live::companion_addon_for_instance(server, live::InstalledCompanion{*file_name, live::kCompanionBuild}, false);
}

Result<AddonStatus> remove_remote_addon(App& app, const ServerInstance& server) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  if (auto stopped = (*host)->ensure_stopped(app, "서버를 먼저 정지해주세요."); !stopped) return fail(stopped.error());
  std::string_view folder = companion_folder_name(live::companion_kind_for_core(server.core));
  // Removes the earlier files found in the single folder that fits the current core.
  if (auto removed = (*host)->remove(folder, remote_companion_files(**host, folder)); !removed)
    return fail(removed.error());
  append_audit_entry(app, server.id, "애드온", (*host)->audit_action("애드온 제거 (SSH)", "애드온 제거 (패널)"), std::string(folder));
  return live::companion_addon_for_instance(server, std::nullopt, false);
}

}  // namespace

// Replaces the default resource folder for later lookups; the lock lets it be set while another
// thread asks for the folder.
void set_bundled_addon_dir(fs::path folder) {
  std::lock_guard guard(bundled_lock);
  bundled_override = std::move(folder);
}

// Returns a copy, so callers hold no reference into the guarded value. Without an override it is
// `resources` beside the program, or under the working directory when the program's folder is
// unknown.
fs::path bundled_addon_dir() {
  {
    std::lock_guard guard(bundled_lock);
    if (bundled_override) return *bundled_override;
  }
  return platform::program_dir().value_or(fs::path(".")) / "resources";
}

// Only works out what to download and writes nothing; `fetch_plan_file` does the transfer with a
// client of its own.
Result<InstallPlan> resolve_modrinth_plan(std::string_view project, std::string_view loader,
                                          std::string_view game_version) {
  auto client = http::http_client();
  if (!client) return fail(client.error());
  return resolve_addon_dependencies(*client, project, loader, game_version, {});
}

// Has three outcomes: an empty optional when an enabled spark is already there, a file name when
// one was placed, and an error. Callers must keep the first two apart, as only the second means
// something was added.
Result<std::optional<std::string>> install_spark_profiler(const ServerInstance& server, const fs::path& mods) {
  if (has_enabled_mod({mods}, "spark")) return std::optional<std::string>{};
  auto target = ov::addon_target_for_core(server.core);
  if (!target) return fail(target.error());
  auto plan = resolve_modrinth_plan(kSparkProjectId, target->loader, server.version);
  if (!plan) return fail("마인크래프트 " + server.version + "용 spark를 찾지 못했어요(" + plan.error() + ")");
  // The empty last argument lets a failed move report its own reason without a prefix.
  auto file = fetch_plan_file(server.id, *plan, mods, "다운로드하지 못했어요: ", "");
  if (!file) return fail(file.error());
  return std::optional<std::string>(std::move(*file));
}

// Same three outcomes as `install_spark_profiler`, but an existing copy is looked for in both
// `mods` and `plugins`, and the loader is always "fabric" instead of being derived from the core.
Result<std::optional<std::string>> install_fabric_api(const ServerInstance& server, const fs::path& mods) {
  fs::path folder(server.path);
  if (has_enabled_mod({folder / "mods", folder / "plugins"}, "fabric-api")) return std::optional<std::string>{};
  auto plan = resolve_modrinth_plan(kFabricApiProjectId, "fabric", server.version);
  if (!plan)
    return fail("함께 필요한 Fabric API를 찾지 못해 설치하지 않았어요(" + plan.error() +
                ").                  마인크래프트 " + server.version + "용 Fabric API가 아직 없을 수 있어요.");
  auto file = fetch_plan_file(server.id, *plan, mods, "함께 필요한 Fabric API를 다운로드하지 못했어요: ",
                              "Fabric API를 설치하지 못했어요: ");
  if (!file) return fail(file.error());
  return std::optional<std::string>(std::move(*file));
}

// Compares the file this app build would install with the one found in the server's folder. It
// reads the disk at each call, so install and remove can end with it to report the new state.
AddonStatus local_addon_status(App& app, const ServerInstance& server) {
  auto kind = live::companion_kind_for_core(server.core);
  // Empty for an unknown core as well as for a game version without a build; `supported` and
  // `reason` both follow from it.
  std::optional<std::string> expected =
      kind ? live::companion_addon_file_name(*kind, server.version, live::kCompanionBuild) : std::nullopt;
  std::optional<live::InstalledCompanion> installed;
  if (kind) installed = live::find_companion_addon_file(server.path, *kind);
  AddonStatus status;
  status.supported = expected.has_value();
  if (!expected) status.reason = companion_reason(server, kind);
  status.kind = kind && is_mod_kind(*kind) ? "모드" : "플러그인";
  status.installed = installed.has_value();
  if (installed) status.installedVersion = installed->second;
  status.latestVersion = live::kCompanionBuild;
  // A differing name counts even when the build is current: the name depends on the game version,
  // so a file made for 1.20 needs replacing once the server moves to 1.21. An unsupported server
  // never asks for an update, even with a file installed.
  status.needsUpdate =
      installed && expected && (installed->first != *expected || installed->second < live::kCompanionBuild);
  status.running = is_instance_running(app, server.id);
  status.folder = path_text(live::companion_data_dir(server.path));
  return status;
}

Result<AddonStatus> addon_status(App& app, std::string id) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  if (!is_local_server(*found)) return remote_addon_status(app, *found);
  return local_addon_status(app, *found);
}

// Makes every check that can refuse the install before writing to the server's folder, then
// fetches Fabric API where needed, swaps the add-on file and adds the extras for its kind. The
// order matters, since nothing here undoes an earlier step.
Result<AddonStatus> install_addon(App& app, std::string id) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  if (!is_local_server(*found)) return install_remote_addon(app, *found);
  const ServerInstance& server = *found;
  auto kind = live::companion_kind_for_core(server.core);
  if (!kind) return fail(server.core + "에는 설치할 수 없어요. Paper·Purpur·Folia·NeoForge·Fabric·Pumpkin에서만 돼요.");
  auto file_name = live::companion_addon_file_name(*kind, server.version, live::kCompanionBuild);
  if (!file_name) {
    if (*kind == CompanionKind::Pumpkin) return fail("Pumpkin " + server.version + "용 플러그인은 아직 제공하지 않아요.");
    return fail("마인크래프트 " + server.version + "용 모드는 아직 제공하지 않아요.");
  }
  if (is_instance_running(app, id)) return fail("서버를 먼저 정지해주세요. 켜져 있는 동안에는 설치할 수 없어요.");
  fs::path source = bundled_addon_dir() / *file_name;
  std::error_code ec;
  // Tested well before older builds are deleted, so a missing bundled file does not cost the
  // server the add-on it has.
  if (!fs::is_regular_file(source, ec)) return fail("앱에 담긴 애드온 파일이 없어요. 앱을 다시 설치해 보세요.");
  fs::path folder = live::companion_addon_dir(server.path, *kind);
  std::string folder_name = path_text(folder.filename());
  fs::create_directories(folder, ec);
  if (ec) return fail(folder_name + " 폴더를 생성할 수 없어요: " + msg::failure_reason(ec.value()));

  std::optional<std::string> fabric_api;
  // Done before the old build is removed: if Fabric API cannot be had, the install stops with the
  // existing add-on still in place.
  if (*kind == CompanionKind::Fabric) {
    auto placed = install_fabric_api(server, folder);
    if (!placed) return fail(placed.error());
    fabric_api = std::move(*placed);
  }
  // File names change with build and game version, so `overwrite_existing` alone would leave an
  // older build beside the new one.
  live::remove_old_companion_addons(folder);
  fs::copy_file(source, folder / *file_name, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("애드온을 설치하지 못했어요: ", msg::failure_reason(ec.value()));

  std::string spark_note;
  // Spark is an extra, so its failure only adds a note to the audit entry and the install still
  // succeeds.
  if (is_mod_kind(*kind)) {
    auto spark = install_spark_profiler(server, folder);
    if (!spark) spark_note = " spark는 못 넣었어요: " + spark.error();
    else if (const std::optional<std::string>& placed = *spark) spark_note = " spark 프로파일러(" + *placed + ")도 함께 넣었어요.";
  } else if (*kind == CompanionKind::Pumpkin) {
    // Unlike spark, the permission and the timezone file are treated as required: if either fails,
    // the install reports an error.
    if (auto granted = cores::set_pumpkin_plugin_permissions(server.path, "ostrivelkane", "fs.write.data"); !granted)
      return fail(granted.error());
    if (auto written = live::write_timezone_file(server.path); !written) return fail(written.error());
  }
  // Which sentence is logged depends on whether Fabric API was downloaded now; one already present
  // leaves `fabric_api` empty and is not mentioned.
  std::string build = std::to_string(live::kCompanionBuild);
  std::string detail = fabric_api ? "버전 " + build + "을(를) " + folder_name + " 폴더에 설치했어요. 함께 필요한 " +
                                        *fabric_api + "도 받았어요." + spark_note
                                  : "버전 " + build + "을(를) " + folder_name + " 폴더에 설치했어요." + spark_note;
  append_audit_entry(app, id, "이벤트", "기록 애드온 설치", detail);
  return local_addon_status(app, server);
}

// Deletes the companion add-on from a stopped server and returns the status as read afterwards.
Result<AddonStatus> remove_addon(App& app, std::string id) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  if (!is_local_server(*found)) return remove_remote_addon(app, *found);
  if (is_instance_running(app, id)) return fail("서버를 먼저 정지해주세요.");
  fs::path folder(found->path);
  // Both folders are cleared whatever the core is now, so a file left from before a change between
  // plugin and mod cores goes as well.
  live::remove_old_companion_addons(folder / "plugins");
  live::remove_old_companion_addons(folder / "mods");
  append_audit_entry(app, id, "이벤트", "기록 애드온 제거", "지금까지 기록한 파일은 그대로 둬요.");
  return local_addon_status(app, *found);
}

}  // namespace ov::addons
