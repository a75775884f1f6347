#pragma once
// The add-on folders of a server that lives on an SSH host or a panel: the
// few steps the add-on commands take there. The file steps go through the
// place's InstanceFiles (files/instance_files.hpp); only the running-server
// guard and the panel's marketplace records are the place's own here.
//
//   auto host = remote_addon_folders(app, server);
//   if (!host) return fail(host.error());
//   auto names = (*host)->file_names("plugins");
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "files/instance_files.hpp"
#include "records/instance.hpp"

namespace ov {
class App;
}

namespace ov::addons {

class RemoteAddonFolders {
 public:
  RemoteAddonFolders(ServerInstance server, std::unique_ptr<files::InstanceFiles> files)
      : server_(std::move(server)), files_(std::move(files)) {}
  files::Place place() const { return files_->place(); }

  // The audit action of this place, written out whole for each.
  std::string audit_action(std::string_view on_ssh, std::string_view on_panel) const;

  // Refuses while the server runs: on an SSH host with `ssh_text`, on a
  // panel with the panel's own sentences.
  Result<> ensure_stopped(App& app, std::string_view ssh_text);

  // The names of the files (not folders) of one folder of the server; a
  // folder that cannot be listed has none.
  std::vector<std::string> file_names(std::string_view folder);

  // Moves within the server folder, never over an item at `to`.
  Result<> rename(std::string_view from, std::string_view to);

  // Into the server's own trash on its host; gives the stored name.
  Result<std::string> trash(std::string_view path);

  // Writes `bytes` as `folder`/`name`, making the folder and replacing a
  // file there, with "remote-upload" events labelled `label`.
  Result<> put(App& app, std::string_view folder, std::string_view name, std::string_view bytes,
               std::string_view label);

  // Removes these files of a folder; stops at the first that fails.
  Result<> remove(std::string_view folder, const std::vector<std::string>& names);

  // A panel forgets its marketplace record of a deleted file (the name
  // without ".disabled"); elsewhere there is none.
  void forget_market_install(std::string_view base_name);

 private:
  ServerInstance server_;
  std::unique_ptr<files::InstanceFiles> files_;
};

// The folders of an SSH or panel server; a panel that cannot be resolved
// gives its lookup's text. Not for a server of this computer.
Result<std::unique_ptr<RemoteAddonFolders>> remote_addon_folders(App& app, const ServerInstance& server);

// Puts `bytes` as `folder`/`name` by way of a temporary name, and only once
// that is there removes `replaced` (names of the same folder): a failed
// upload leaves the old files in place.
Result<> put_then_replace(App& app, RemoteAddonFolders& host, std::string_view folder, const std::string& name,
                          std::string_view bytes, const std::vector<std::string>& replaced);

}  // namespace ov::addons
