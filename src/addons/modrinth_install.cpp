/*
 * Puts Modrinth files into local, SSH and panel servers, and makes the plans that list a project's
 * dependencies. The two install commands first refuse a running SSH server, then do their work on
 * a network worker, where install_version handles one version and install_planned a plan with the
 * picked dependencies. Both hand InstallItem lists to install_items for local folders or
 * upload_items for remote ones, directly or through install_on_panel. Those two share
 * fetch_checked, so every file of a list is downloaded before the first is placed. An audit entry
 * is written once the files are in place.
 */
#include "addons/modrinth_install.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "addons/addon_fetch.hpp"
#include "addons/addon_files.hpp"
#include "addons/addon_hosts.hpp"
#include "addons/jar_metadata.hpp"
#include "addons/modrinth_client.hpp"
#include "addons/pending_queue.hpp"
#include "core/addon_target.hpp"
#include "core/audit_log.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/workers.hpp"
#include "files/local_paths.hpp"
#include "panel/panel_api.hpp"
#include "panel/panel_records.hpp"
#include "panel/panel_store.hpp"
#include "power/power_actions.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"
#include "ssh/sessions.hpp"
#include "ssh/upload_list.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

// Applies to install_version's client; plans and installs with dependencies use the plain
// http_client.
constexpr uint64_t kInstallWaitSecs = 90;

// Filled by position, so the order name, address, SHA-512 matters. The name serves for both the
// download and the file in the server.
struct InstallItem {
  std::string file_name, url, sha512;
};

std::string in_use_text(const std::string& name) {
  return name + "이(가) 이미 있어요. 켜진 서버가 쓰고 있을 수 있어서 갈아 끼우려면 먼저 정지해주세요.";
}

// The add-on folder, made if missing, and the opened server folder.
Result<files::LocalFolder> open_addon_folder(const ServerInstance& server, std::string_view folder_name) {
  // A folder that is already there is not an error for create_directories, so ec reports real
  // failures. The folder is made before the server folder is opened, so the copy that follows
  // finds it.
  std::error_code ec;
  fs::create_directories(fs::path(server.path) / folder_name, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return files::LocalFolder::open(server.path);
}

// symlink_status looks at the link itself, so a link whose target is gone still counts as a taken
// name. The ec form keeps a failed lookup from throwing.
bool exists_in(const ServerInstance& server, std::string_view folder_name, const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(fs::path(server.path) / folder_name / name, ec));
}

// paths[i] is the download of items[i], and callers pair them by index. The paths are good just as
// long as `files` lives, so keep the struct whole until the files have been copied or read.
struct CheckedFiles {
  FetchedFiles files;  // the private folder; the files go with it
  std::vector<fs::path> paths;
};

// Every item downloaded and checked, in order.
Result<CheckedFiles> fetch_checked(App& app, const ServerInstance& server, const std::string& project_id,
                                   const http::Client& client, const std::vector<InstallItem>& items) {
  auto files = FetchedFiles::open(server.id);
  if (!files) return fail(files.error());
  std::vector<fs::path> fetched;
  for (const InstallItem& item : items) {
    // A name that cleaning would change is refused, not silently renamed. The test comes before
    // the fetch because the name is also used for the downloaded file.
    if (sanitize_addon_file_name(item.file_name) != item.file_name)
      return fail("Modrinth 파일 이름이 형식이 맞지 않아요.");
    auto file = files->fetch(client, item.url, item.sha512, item.file_name,
                             addon_download_progress(app, server.id, project_id, item.file_name));
    // Returning here drops `files`, and with it whatever was downloaded before this item.
    if (!file) return fail(file.error());
    fetched.push_back(std::move(*file));
  }
  return CheckedFiles{std::move(*files), std::move(fetched)};
}

// Every item downloaded and checked first; only then is any put in place,
// so a failed item leaves the folder as it was.
Result<> install_items(App& app, const ServerInstance& server, std::string_view folder_name,
                       const std::string& project_id, const http::Client& client,
                       const std::vector<InstallItem>& items) {
  auto fetched = fetch_checked(app, server, project_id, client, items);
  if (!fetched) return fail(fetched.error());
  // Opened after the downloads, so a failed download does not even create the add-on folder.
  auto root = open_addon_folder(server, folder_name);
  if (!root) return fail(root.error());
  // Copies go one at a time and the first failure returns; copies made before it are not undone
  // here.
  for (size_t i = 0; i < items.size(); ++i)
    if (auto placed = copy_into_addon_folder(*root, folder_name, fetched->paths[i], items[i].file_name); !placed)
      return fail(placed.error());
  return {};
}

constexpr std::string_view kRunningOnSsh = "켜져 있는 동안에는 SSH로 설치할 수 없어요. 먼저 정지해주세요.";

// Every item downloaded and checked, then held in memory for a remote
// upload; the downloaded files go with the call.
Result<std::vector<std::string>> fetch_into_memory(App& app, const ServerInstance& server,
                                                   const std::string& project_id, const http::Client& client,
                                                   const std::vector<InstallItem>& items) {
  auto fetched = fetch_checked(app, server, project_id, client, items);
  if (!fetched) return fail(fetched.error());
  std::vector<std::string> held;
  // held[i] keeps the place of items[i], which upload_items relies on to send each file under its
  // own name.
  for (const fs::path& file : fetched->paths) {
    auto bytes = read_whole_file(file);
    if (!bytes) return fail(bytes.error());
    std::error_code ec;
    // Removed once read, so that a long list does not sit both on disk and in memory. A failed
    // removal is ignored, since the private folder goes at the end of the call.
    fs::remove(file, ec);
    held.push_back(std::move(*bytes));
  }
  return held;
}

// Uploads the checked items one after another; the first failure ends it,
// with the files before it left on the host.
Result<> upload_items(App& app, const ServerInstance& server, std::string_view folder_name,
                      const std::string& project_id, const http::Client& client,
                      const std::vector<InstallItem>& items) {
  auto held = fetch_into_memory(app, server, project_id, client, items);
  if (!held) return fail(held.error());
  // Reached after all items are in memory, so a bad download ends the call before the host's
  // folders are asked for.
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  for (size_t i = 0; i < items.size(); ++i)
    if (auto sent = (*host)->put(app, folder_name, items[i].file_name, (*held)[i], items[i].file_name); !sent)
      return fail(sent.error());
  return {};
}

// A panel server takes the file through the panel's upload, and the panel
// records where it came from, so its next scan knows the file.
Result<> install_on_panel(App& app, const ServerInstance& server, const std::string& folder_name,
                          const std::string& project_id, const http::Client& client, const PrimaryFile& file,
                          const json::Value& version) {
  // The order matters: find the panel, see that the name is free, upload, then record. A record
  // sent before the upload could describe a file that did not arrive.
  auto panel = panel::resolve_panel_target(server);
  if (!panel) return fail(panel.error());
  auto present = panel::list_panel_dir_if_present(panel->api, panel->ref, folder_name + "/" + file.file_name);
  if (!present) return fail(present.error());
  // Anything of that name, file or folder, stops the install, unlike the SSH path, which replaces
  // an existing file.
  if (*present != panel::ItemKind::Absent)
    return fail(file.file_name + "이(가) 이미 있어요. 먼저 삭제하거나 버전 변경을 써주세요.");
  if (auto sent = upload_items(app, server, folder_name, project_id, client, {{file.file_name, file.url, file.sha512}});
      !sent)
    return fail(sent.error());
  // The title to fall back on is the file name without its ending. The loop also takes off
  // repeated ones: "a.jar.jar" gives a.
  std::string title = file.file_name;
  while (title.ends_with(".jar")) title.resize(title.size() - 4);
  // The project's page is asked for its title alone; if that fails, the install goes on with the
  // title from the file name.
  if (auto page = modrinth_get(client, "/v2/project/" + url_segment(project_id), ""))
    title = reply::text(*page, "title").value_or(title);
  // The kind follows from the folder: plugins gives plugin, any other folder gives mod.
  MarketInstall install{folder_name == "plugins" ? "plugin" : "mod", "modrinth", project_id, title,
                        reply::text(version, "id"), reply::text(version, "version_number"), file.file_name};
  // The file is already on the server by now, so a record that cannot be sent is logged and the
  // install still counts as done.
  if (auto recorded = panel::send_market_install(panel->api, panel->ref.server, install); !recorded)
    std::cerr << "[panel] 마켓 기록을 못 남겼어요: " << recorded.error() << "\n";
  append_audit_entry(app, server.id, "모드", "Modrinth 설치 (패널)", file.file_name + "을(를) 설치했어요.");
  return {};
}

Result<> install_version(App& app, const std::string& id, const std::string& project_id,
                         const std::optional<std::string>& version_id) {
  bool running = is_instance_running(app, id);
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // These starting values are the ones for Quilt. Any other core takes both from
  // addon_target_for_core, and a core it gives no target for ends the install before a request is
  // made.
  std::string folder_name = "mods", loader = "quilt";
  if (server->core != "Quilt") {
    auto target = addon_target_for_core(server->core);
    if (!target) return fail(target.error());
    folder_name = target->folder;
    loader = target->loader;
  }
  auto client = http::http_client_with_timeout(kInstallWaitSecs);
  if (!client) return fail(client.error());
  auto versions =
      modrinth_get(*client, "/v2/project/" + url_segment(project_id) + "/version", "Modrinth 다운로드 정보를 가져올 수 없어요: ");
  if (!versions) return fail(versions.error());
  // Points into `versions`, so that reply has to outlive every use of `chosen`, including the call
  // to install_on_panel.
  const json::Value* chosen = nullptr;
  if (versions->is_array()) {
    for (const json::Value& version : *versions) {
      // An empty version id counts as none given. A given id is matched alone, without comparing
      // game version or loader, so the user's explicit choice stands.
      if (version_id && !version_id->empty()) {
        if (reply::text(version, "id") == *version_id) chosen = &version;
      } else {
        // Without an id, the first version in the service's order that lists both the server's
        // game version and the loader is taken.
        auto games = reply::texts(version, "game_versions");
        auto loaders = reply::texts(version, "loaders");
        if (std::find(games.begin(), games.end(), server->version) != games.end() &&
            std::find(loaders.begin(), loaders.end(), loader) != loaders.end())
          chosen = &version;
      }
      if (chosen) break;
    }
  }
  if (!chosen)
    return fail(version_id && !version_id->empty() ? "선택한 버전을 찾지 못했어요."
                                                   : "선택한 서버 버전·코어와 호환되는 Modrinth 파일을 찾지 못했어요.");
  auto file = pick_primary_file(*chosen);
  if (!file) {
    // Every FileFault returns its own message, so past this block `file` holds a value. A new
    // fault needs a case here, or the code below would read an empty result.
    switch (file.error()) {
      case FileFault::NoFiles: return fail("Modrinth 배포 파일을 찾지 못했어요.");
      case FileFault::BadUrl: return fail("Modrinth 파일 주소가 형식이 맞지 않아요.");
      case FileFault::BadName: return fail("Modrinth 파일 이름이 형식이 맞지 않아요.");
      case FileFault::NoSha512: return fail("Modrinth 파일 SHA-512 정보가 없어요.");
    }
  }
  // Checked here as well as in fetch_checked, because the name is used in a panel path or a local
  // lookup before any download starts.
  if (sanitize_addon_file_name(file->file_name) != file->file_name)
    return fail("Modrinth 파일 이름이 형식이 맞지 않아요.");
  // The panel test comes first, so a server that passes both tests is treated as a panel server,
  // in line with refuse_running_on_ssh.
  if (is_panel_server(*server)) return install_on_panel(app, *server, folder_name, project_id, *client, *file, *chosen);
  if (is_ssh_server(*server)) {
    // an existing file of the name on the host is replaced
    if (auto sent = upload_items(app, *server, folder_name, project_id, *client, {{file->file_name, file->url, file->sha512}});
        !sent)
      return fail(sent.error());
    append_audit_entry(app, id, "모드", "Modrinth 설치 (SSH)", file->file_name + "을(를) 설치했어요.");
    return {};
  }
  // A new name may be added while the server runs, but an existing file may be held open by it.
  // For a stopped server this test does not apply and the copy goes ahead.
  if (running && exists_in(*server, folder_name, file->file_name)) return fail(in_use_text(file->file_name));
  if (auto done = install_items(app, *server, folder_name, project_id, *client,
                                {{file->file_name, file->url, file->sha512}});
      !done)
    return fail(done.error());
  append_audit_entry(app, id, "모드", "Modrinth 설치", file->file_name + "을(를) 설치했어요.");
  return {};
}

// Carries the server record along with the plan, so that the install works on the same record the
// plan was made for.
struct Planned {
  ServerInstance server;
  std::string folder_name;
  InstallPlan plan;
};

// Shared by planning and installing: an install makes its plan afresh, so file names, addresses
// and hashes come from the service and not from the caller.
Result<Planned> make_plan(const http::Client& client, const std::string& id, const std::string& project_id,
                          const std::optional<std::vector<std::string>>& installed) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto target = addon_target_for_core(server->core);
  if (!target) return fail(target.error());
  auto plan = resolve_addon_dependencies(client, project_id, target->loader, server->version,
                                         installed_modrinth_projects(client, *server, installed));
  if (!plan) return fail(plan.error());
  // The server is moved out last, since the plan above still reads its version and its jars.
  return Planned{std::move(*server), std::string(target->folder), std::move(*plan)};
}

// Returns the number of files installed, the main one included.
Result<usize> install_planned(App& app, const std::string& id, const std::string& project_id,
                                    const std::vector<std::string>& dependencies,
                                    const std::optional<std::vector<std::string>>& installed) {
  bool running = is_instance_running(app, id);
  auto client = http::http_client();
  if (!client) return fail(client.error());
  auto planned = make_plan(*client, id, project_id, installed);
  if (!planned) return fail(planned.error());
  const InstallPlan& plan = planned->plan;
  std::vector<InstallItem> items = {{plan.fileName, plan.downloadUrl, plan.sha512}};
  // A dependency joins when it is picked and not yet installed; picked ids outside the plan have
  // no effect, and being required does not add one by itself. With A installed, B and C in the
  // plan and A and B picked, the main file and B go in, and the result is 2.
  for (const DependencyInfo& dep : plan.dependencies)
    if (!dep.alreadyInstalled &&
        std::find(dependencies.begin(), dependencies.end(), dep.projectId) != dependencies.end())
      items.push_back({dep.fileName, dep.downloadUrl, dep.sha512});
  std::string action = "의존성 포함 설치";
  if (!is_local_server(planned->server)) {
    // every file is checked before the first upload
    if (auto done = upload_items(app, planned->server, planned->folder_name, project_id, *client, items); !done)
      return fail(done.error());
    action = is_panel_server(planned->server) ? "의존성 포함 설치 (패널)" : "의존성 포함 설치 (SSH)";
  } else {
    // All names are tested before the download, so one clash refuses the whole set while nothing
    // has been fetched or placed.
    if (running)
      for (const InstallItem& item : items)
        if (exists_in(planned->server, planned->folder_name, item.file_name)) return fail(in_use_text(item.file_name));
    if (auto done = install_items(app, planned->server, planned->folder_name, project_id, *client, items); !done)
      return fail(done.error());
  }
  // The count leaves out the main file, which is named by the title. The list holds at least that
  // file, so the subtraction cannot wrap: two items give "외 1개".
  append_audit_entry(app, id, "모드", action, plan.title + " 외 " + std::to_string(items.size() - 1) + "개");
  return items.size();
}

// A server running on an SSH host is refused before anything is fetched; a
// panel server is installed into whatever its state.
Result<> refuse_running_on_ssh(App& app, const std::string& id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // The tests short-circuit, so ensure_ssh_server_stopped is called just for an SSH server that is
  // not a panel server.
  if (is_ssh_server(*server) && !is_panel_server(*server) && !ensure_ssh_server_stopped(app, *server))
    return fail(std::string(kRunningOnSsh));
  return {};
}

}  // namespace

std::set<std::string> installed_modrinth_projects(const http::Client& client, const ServerInstance& server,
                                                  const std::optional<std::vector<std::string>>& given) {
  // A given list is taken as it is, even when empty: that means nothing is installed, and no jar
  // is scanned.
  if (given) return {given->begin(), given->end()};
  std::set<std::string> ids;
  // an SSH path is a path on its host and a panel path no path at all
  if (!is_local_server(server)) return ids;
  std::vector<InstalledAddon> addons = scan_addon_jars(server.path);
  // If Modrinth cannot be asked, the set is empty and not an error; a plan made from it then marks
  // no dependency as installed.
  if (addons.empty() || !lookup_modrinth_versions(client, addons)) return ids;
  for (const InstalledAddon& addon : addons)
    if (addon.projectId) ids.insert(*addon.projectId);
  return ids;
}

Result<> install_modrinth(App& app, std::string id, std::string project_id, std::string,
                          std::optional<std::string> version_id) {
  if (auto refused = refuse_running_on_ssh(app, id); !refused) return fail(refused.error());
  // The lambda refers to this function's parameters, which works because its result is what the
  // call returns, so it has ended before they go.
  return run_on_network_worker([&] { return install_version(app, id, project_id, version_id); });
}

// Writes nothing to the server, so a running SSH server is not refused here as it is by the two
// installs.
Result<InstallPlan> plan_addon_install(std::string id, std::string project_id,
                                       std::optional<std::vector<std::string>> installed) {
  // The return type is spelled out because the returns differ in type: a failure, and the plan
  // moved out of `planned`.
  return run_on_network_worker([&]() -> Result<InstallPlan> {
    auto client = http::http_client();
    if (!client) return fail(client.error());
    auto planned = make_plan(*client, id, project_id, installed);
    if (!planned) return fail(planned.error());
    return std::move(planned->plan);
  });
}

Result<usize> install_addon_with_dependencies(App& app, std::string id, std::string project_id,
                                                    std::vector<std::string> dependencies,
                                                    std::optional<std::vector<std::string>> installed) {
  // Comes before the worker is used, so a refusal costs no request to Modrinth; an unknown id
  // fails here too.
  if (auto refused = refuse_running_on_ssh(app, id); !refused) return fail(refused.error());
  return run_on_network_worker([&] { return install_planned(app, id, project_id, dependencies, installed); });
}

}  // namespace ov::addons
