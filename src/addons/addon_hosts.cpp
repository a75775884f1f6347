/*
 * Carries out the add-on steps on an SSH host or a panel. File work is passed on to the
 * InstanceFiles chosen for the server, and place() decides the few points where the two kinds
 * differ: the running check, the audit wording and the marketplace records. put_then_replace
 * combines upload, removal and rename so that a new jar is fully on the host before an old one
 * goes.
 */
#include "addons/addon_hosts.hpp"

#include <algorithm>

#include "core/messages.hpp"
#include "panel/panel_records.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "ssh/sessions.hpp"
#include "ssh/upload_list.hpp"

namespace ov::addons {
namespace {

std::string addon_path(std::string_view folder, std::string_view name) {
  return std::string(folder) + "/" + std::string(name);
}

}  // namespace

std::string RemoteAddonFolders::audit_action(std::string_view on_ssh, std::string_view on_panel) const {
  return std::string(place() == files::Place::Panel ? on_panel : on_ssh);
}

Result<> RemoteAddonFolders::ensure_stopped(App& app, std::string_view ssh_text) {
  if (place() == files::Place::Panel) return panel::ensure_panel_server_stopped(app, server_);
  if (!ensure_ssh_server_stopped(app, server_)) return fail(std::string(ssh_text));
  return {};
}

std::vector<std::string> RemoteAddonFolders::file_names(std::string_view folder) {
  std::vector<std::string> names;
  // A failed listing gives an empty vector, so callers cannot tell it from an empty folder.
  if (auto rows = files_->list_dir(folder))
    for (const FileRow& row : *rows)
      if (!row.directory) names.push_back(row.name);
  return names;
}

Result<> RemoteAddonFolders::rename(std::string_view from, std::string_view to) { return files_->rename(from, to); }

Result<std::string> RemoteAddonFolders::trash(std::string_view path) { return files_->trash(path); }

Result<> RemoteAddonFolders::put(App& app, std::string_view folder, std::string_view name, std::string_view bytes,
                                 std::string_view label) {
  Result<> sent = files_->upload(addon_path(folder, name), bytes, [&](uint64_t done, uint64_t total) {
    emit_remote_upload(app, "upload", label, "uploading", done, total);
  });
  // Sent whether the upload worked or not, so it marks only the end of the transfer; the outcome
  // is in the returned result.
  emit_remote_upload(app, "upload", label, "done", 0, 0);
  return sent;
}

Result<> RemoteAddonFolders::remove(std::string_view folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Names are checked one at a time as the loop goes, so files earlier in the list are already
    // gone when a later name is refused.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
      return fail(std::string("파일 경로가 형식이 맞지 않아요."));
    if (auto removed = files_->remove(addon_path(folder, name)); !removed) return removed;
  }
  return {};
}

void RemoteAddonFolders::forget_market_install(std::string_view base_name) {
  if (place() != files::Place::Panel) return;
  auto target = panel::resolve_panel_target(server_);
  if (!target) return;
  // A record without a file name never equals `base_name` and is passed over. The first match ends
  // the search, and a failure to remove it is not reported, since the file itself is already dealt
  // with.
  for (const MarketInstall& install : panel::marketplace_installed(target->api, target->ref.server))
    if (install.filename == std::optional<std::string>(base_name)) {
      (void)panel::remove_market_install(target->api, target->ref.server, install);
      return;
    }
}

Result<std::unique_ptr<RemoteAddonFolders>> remote_addon_folders(App& app, const ServerInstance& server) {
  auto files = files::files_for(app, server, "모드·플러그인 관리");
  if (!files) return fail(files.error());
  return std::make_unique<RemoteAddonFolders>(server, std::move(*files));
}

Result<> put_then_replace(App& app, RemoteAddonFolders& host, std::string_view folder, const std::string& name,
                          std::string_view bytes, const std::vector<std::string>& replaced) {
  // For "a.jar" this is ".a.jar.new", which ends in neither ".jar" nor ".jar.disabled", so the
  // add-on list does not show a half-sent file.
  std::string temporary = "." + name + ".new";
  // what the host keeps of a failed step is said where it is
  auto without_temporary = [&](std::string text) {
    if (auto removed = host.remove(folder, {temporary}); !removed)
      text += " " + msg::copy_left_at(addon_path(folder, temporary), removed.error());
    return fail(std::move(text));
  };
  if (auto sent = host.put(app, folder, temporary, bytes, name); !sent) return without_temporary(sent.error());
  std::vector<std::string> old = replaced;
  std::vector<std::string> present = host.file_names(folder);
  // rename() never goes over an existing item, so a file already called `name` has to be removed
  // too. It is added only if `replaced` lacks it, since removing it twice could fail the second
  // time.
  if (std::find(present.begin(), present.end(), name) != present.end() &&
      std::find(old.begin(), old.end(), name) == old.end())
    old.push_back(name);
  if (auto removed = host.remove(folder, old); !removed) return without_temporary(removed.error());
  // Here the temporary file is kept on failure: the old files are already removed, so it may be
  // the only copy, and the message says where it lies.
  if (auto renamed = host.rename(addon_path(folder, temporary), addon_path(folder, name)); !renamed)
    return fail(renamed.error() + " " + msg::upload_left_at(addon_path(folder, temporary)));
  return {};
}

}  // namespace ov::addons
