#include "addons/addon_hosts.hpp"

#include <algorithm>

#include "panel/panel_records.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_trash.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/remote_files.hpp"
#include "ssh/remote_trash.hpp"
#include "ssh/sessions.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/upload_list.hpp"

namespace ov::addons {
namespace {

std::string joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "/" + std::string(name);
}

class SshAddonFolders final : public RemoteAddonFolders {
 public:
  explicit SshAddonFolders(ServerInstance server) : RemoteAddonFolders(std::move(server)) {}
  files::Place place() const override { return files::Place::Ssh; }

  Result<> ensure_stopped(App& app, std::string_view ssh_text) override {
    if (!ensure_ssh_server_stopped(app, server_)) return fail(std::string(ssh_text));
    return {};
  }

  std::vector<std::string> file_names(std::string_view folder) override {
    std::vector<std::string> names;
    if (auto rows = ssh_list_dir(server_.remoteHost, server_.path, folder))
      for (const FileRow& row : *rows)
        if (!row.directory) names.push_back(row.name);
    return names;
  }

  Result<> rename(std::string_view from, std::string_view to) override {
    return ssh_rename_path(server_.remoteHost, server_.path, from, to);
  }

  Result<std::string> trash(std::string_view path) override {
    return ssh_trash_path(server_.remoteHost, server_.path, path);
  }

  Result<> put(App& app, std::string_view folder, std::string_view name, std::string_view bytes,
               std::string_view label) override {
    Result<> sent = ssh_upload_file_with_progress(
        server_.remoteHost, server_.path, joined(folder, name), bytes,
        [&](uint64_t done, uint64_t total) { emit_remote_upload(app, "upload", label, "uploading", done, total); });
    emit_remote_upload(app, "upload", label, "done", 0, 0);
    return sent;
  }

  Result<> remove(std::string_view folder, const std::vector<std::string>& names) override {
    if (names.empty()) return {};
    // one command for the lot; every name is one quoted word below the folder
    std::string command = "cd " + shell_quote(host_folder(server_.path) + "/" + std::string(folder)) + " && rm -f --";
    for (const std::string& name : names) {
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail(std::string("파일 경로가 형식이 맞지 않아요."));
      command += " " + shell_quote(name);
    }
    auto connection = ssh_connect(server_.remoteHost);
    if (!connection) return fail(connection.error());
    auto run = ssh_exec(**connection, command, 30);
    if (!run) return fail(run.error());
    auto checked = check_ssh_output(std::move(*run));
    if (!checked) return fail(checked.error());
    return {};
  }
};

class PanelAddonFolders final : public RemoteAddonFolders {
 public:
  PanelAddonFolders(ServerInstance server, panel::PanelTarget target)
      : RemoteAddonFolders(std::move(server)), target_(std::move(target)) {}
  files::Place place() const override { return files::Place::Panel; }

  Result<> ensure_stopped(App& app, std::string_view) override {
    return panel::ensure_panel_server_stopped(app, server_);
  }

  std::vector<std::string> file_names(std::string_view folder) override {
    std::vector<std::string> names;
    if (auto rows = panel::pfs::list_dir(target_.api, target_.ref, folder))
      for (const FileRow& row : *rows)
        if (!row.directory) names.push_back(row.name);
    return names;
  }

  Result<> rename(std::string_view from, std::string_view to) override {
    return panel::pfs::rename_checked(target_.api, target_.ref, from, to);
  }

  Result<std::string> trash(std::string_view path) override {
    return panel::pfs::move_to_trash(target_.api, target_.ref, path);
  }

  Result<> put(App& app, std::string_view folder, std::string_view name, std::string_view bytes,
               std::string_view label) override {
    emit_remote_upload(app, "upload", label, "uploading", 0, bytes.size());
    Result<> sent = target_.api.upload_file(target_.ref, folder, name, bytes);
    emit_remote_upload(app, "upload", label, "done", 0, 0);
    return sent;
  }

  Result<> remove(std::string_view folder, const std::vector<std::string>& names) override {
    if (names.empty()) return {};
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(joined(folder, name));
    return target_.api.delete_files(target_.ref, paths);
  }

  void forget_market_install(std::string_view base_name) override {
    for (const MarketInstall& install : panel::marketplace_installed(target_.api, target_.ref.server))
      if (install.filename == std::optional<std::string>(base_name)) {
        (void)panel::remove_market_install(target_.api, target_.ref.server, install);
        return;
      }
  }

 private:
  panel::PanelTarget target_;
};

}  // namespace

std::string RemoteAddonFolders::audit_action(std::string_view on_ssh, std::string_view on_panel) const {
  return std::string(place() == files::Place::Panel ? on_panel : on_ssh);
}

Result<std::unique_ptr<RemoteAddonFolders>> remote_addon_folders(const ServerInstance& server) {
  if (files::place_of(server) == files::Place::Panel) {
    auto target = panel::resolve_panel_target(server);
    if (!target) return fail(target.error());
    return std::make_unique<PanelAddonFolders>(server, std::move(*target));
  }
  return std::make_unique<SshAddonFolders>(server);
}

Result<> put_then_replace(App& app, RemoteAddonFolders& host, std::string_view folder, const std::string& name,
                          std::string_view bytes, const std::vector<std::string>& replaced) {
  std::string temporary = "." + name + ".new";
  if (auto sent = host.put(app, folder, temporary, bytes, name); !sent) {
    (void)host.remove(folder, {temporary});
    return fail(sent.error());
  }
  std::vector<std::string> old = replaced;
  std::vector<std::string> present = host.file_names(folder);
  if (std::find(present.begin(), present.end(), name) != present.end() &&
      std::find(old.begin(), old.end(), name) == old.end())
    old.push_back(name);
  if (auto removed = host.remove(folder, old); !removed) {
    (void)host.remove(folder, {temporary});
    return fail(removed.error());
  }
  return host.rename(joined(folder, temporary), joined(folder, name));
}

}  // namespace ov::addons
