#include "files/change_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "backups/backup_store.hpp"
#include "core/file_stamp.hpp"
#include "core/messages.hpp"
#include "core/server_changes.hpp"
#include "files/instance_files.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"
#include "ssh/archives.hpp"

namespace ov::files {
namespace {

// The app's own folder of a local server's backups: a look at it, no listing.
Result<std::string> local_backups_stamp(const ServerInstance& server) {
  auto folder = backups_dir(server);
  if (!folder) return fail(folder.error());
  struct stat st {};
  if (::lstat(folder->c_str(), &st) != 0)
    return errno == ENOENT ? Result<std::string>(std::string(kAbsentStamp)) : fail(msg::failure_reason(errno));
  return stamp_text(file_stamp(st), st.st_mode);
}

// A local server.properties as the server opens it: a link in its place is
// followed wherever it leads (to config/, to a file other servers share), as
// its one reader does, so an edit there moves the stamp. Looked at, never
// opened.
Result<std::string> local_properties_stamp(const ServerInstance& server) {
  platform::UniqueFd folder(::open(server.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(msg::failure_reason(errno));
  struct stat st {};
  if (::fstatat(folder.get(), "server.properties", &st, 0) != 0)
    return errno == ENOENT ? Result<std::string>(std::string(kAbsentStamp)) : fail(msg::failure_reason(errno));
  return stamp_text(file_stamp(st), st.st_mode);
}

}  // namespace

Result<std::string> server_change_stamp(App& app, std::string id, std::string what, std::optional<std::string> path) {
  if (what != "files" && what != "properties" && what != "backups") return fail(std::string(kUnknownWatch));
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  Result<std::string> stamp;
  if (what == "backups") {
    if (is_panel_server(*server)) stamp = std::string();
    else if (is_ssh_server(*server)) stamp = ssh_backups_stamp(server->remoteHost, server->path);
    else stamp = local_backups_stamp(*server);
  } else if (what == "properties" && is_local_server(*server) && server->core != "Pumpkin") {
    stamp = local_properties_stamp(*server);
  } else {
    auto files = files_for(app, *server, "서버 파일 읽기");
    if (!files) return fail(files.error());
    if (what == "files") stamp = (*files)->stamp(path.value_or(""));
    else stamp = (*files)->stamp(is_local_server(*server) ? "pumpkin.toml" : "server.properties");
  }
  if (!stamp) return fail(stamp.error());
  return std::to_string(server_changes(id)) + " " + *stamp;
}

}  // namespace ov::files
