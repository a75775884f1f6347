#pragma once
// Archives made on an SSH host with tar and gzip: backups of a server folder
// and the temporary archive of one folder that is read and then removed.
// Nothing is copied to this computer.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/transfer.hpp"

namespace ov {

// "<parent>/.ostrivelkane-backups/<server folder name>": each server's
// backups apart from its neighbours'.
std::string remote_backup_folder(std::string_view server_folder);
// A mark of that folder's version (its size and time; "absent" when it is
// not there), for a change-check that lists nothing.
Result<std::string> ssh_backups_stamp(std::string_view host_id, std::string_view server_folder);

// Packs the whole server folder (without the names of the app's own work at
// any depth, the file trash among them, and any "session.lock") into
// "<seconds>-<label>.tar.gz" in the backup folder, a taken name bumped to
// "-2", "-3"...; written under a working name of the call's own
// ("<seconds>-<label>.<token>.tar.gz.part") and put at the first free name,
// never over another's, when tar ends with 0, or GNU tar with 1 (a file
// changed as it was read). Another tar (BusyBox's) must know --exclude: a
// refusal says so otherwise, here and wherever tar packs below. A backup
// place taken by something that is no folder, and a full disk (here and
// below: the step's sentence and msg::kHostDiskFull), are said in one
// sentence. Gives the archive name.
Result<std::string> ssh_create_backup(std::string_view host_id, std::string_view server_folder, std::string_view label);

// The server's backup archives, newest first; empty when there are none or
// the host cannot be reached.
std::vector<FileRow> ssh_list_backups(std::string_view host_id, std::string_view server_folder);

// Packs one folder into ".ostrivelkane-trash/<seconds>-<name>.tar.gz" ("-2",
// "-3"... when taken; its members start with the folder's name, the app's
// own names left out) and gives that path, relative to the server folder.
// It is built in a working folder of the call's own in the server folder
// (kWorkingPrefix + token, recorded as ssh/working_files.hpp tells), as the
// zip below is.
Result<std::string> ssh_pack_folder(std::string_view host_id, std::string_view server_folder, std::string_view relative);

// Packs the items (paths relative to the server folder) into an archive in
// the server folder itself, its entries named by those paths: `zip -r -y`
// (links kept as links) under `archive_name` ("<stem>-2.zip"... when taken),
// or, on a host without zip, a gzip tar named "<stem>.tar.gz" likewise; the
// app's own names inside the items are left out, as in a zip made here.
// Gives the archive's name. A missing item is refused before anything is
// written ("그 자리를 찾을 수 없어요.").
Result<std::string> ssh_zip_items(std::string_view host_id, std::string_view server_folder,
                                  const std::vector<std::string>& items, std::string_view archive_name);

// Makes a new folder in `parent` (relative to the server folder) named
// `stem`, or "<stem>-2", "<stem>-3"... when something (a link too) has that
// name; the folder is claimed by `mkdir` itself, so two callers never share
// one. Gives the name made.
Result<std::string> ssh_make_free_folder(std::string_view host_id, std::string_view server_folder,
                                         std::string_view parent, std::string_view stem);

}  // namespace ov
