#include "ssh/archives.hpp"

#include <chrono>
#include <functional>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "files/relative_path.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/path.hpp"
#include "ssh/sftp.hpp"

namespace ov {
namespace {

std::string trimmed_folder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

uint64_t seconds_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

// Shell text that sets $f to "<stem>.tar.gz", or "<stem>-2.tar.gz"... when
// that name (or its .part) is taken in "$d".
std::string free_name_script(std::string_view stem) {
  std::string n = shell_quote(stem);
  return "n=" + n + "; f=\"$n.tar.gz\"; i=2; while [ -e \"$d/$f\" ] || [ -e \"$d/$f.part\" ]; do f=\"$n-$i.tar.gz\"; "
         "i=$((i+1)); done; ";
}

// The exit status of a backup script on a host whose tar cannot leave
// names out (BusyBox built without it).
constexpr int kTarWithoutExclude = 25;
constexpr std::string_view kCannotExclude =
    "SSH 서버의 tar가 --exclude를 몰라서 백업을 만들 수 없어요. GNU tar를 설치해주세요.";
constexpr std::string_view kCannotExcludeInArchive =
    "SSH 서버의 tar가 --exclude를 몰라서 압축할 수 없어요. GNU tar를 설치해주세요.";

// Sets $g when the host's tar is GNU tar: its status 1 says only that a file
// changed while it was read, where BusyBox's 1 is a tar that gave up.
constexpr std::string_view kWhichTar = "g=; tar --version 2>/dev/null | grep -q 'GNU tar' && g=1; ";

// After kWhichTar: tar into "$d/$f.part" (GNU tar's status 1 kept), then
// onto "$d/$f"; prints $f.
std::string tar_script(std::string_view tar_arguments) {
  return "{ tar -czf \"$d/$f.part\" " + std::string(tar_arguments) +
         " ; c=$?; [ $c = 0 ] || { [ $c = 1 ] && [ -n \"$g\" ]; } || { rm -f -- \"$d/$f.part\"; exit $c; }; } && "
         "mv -n -- \"$d/$f.part\" \"$d/$f\" && [ ! -e \"$d/$f.part\" ] && printf '%s\\n' \"$f\"";
}

// The options that leave every name of the app's own work out of what tar
// packs, at any depth, by the patterns of the local rule; GNU tar is first
// told that "*" stays within one name (BusyBox's matches name by name).
std::string app_names_left_out(bool gnu) {
  std::string out = gnu ? " --no-wildcards-match-slash" : "";
  for (const std::string& pattern : files::app_working_name_patterns()) out += " " + shell_quote("--exclude=" + pattern);
  return out;
}

// The same for zip -ws, after the items: each name itself, below a folder,
// and what it holds.
std::string zip_app_names_left_out() {
  std::string out = " -x";
  for (const std::string& pattern : files::app_working_name_patterns())
    for (std::string_view form : {"", "**/"})
      out += " " + shell_quote(std::string(form) + pattern) + " " + shell_quote(std::string(form) + pattern + "/**");
  return out;
}

// After kWhichTar: tar's `arguments` handed to `run` (tar_script's form or
// another) with the app's own names left out before them; GNU tar is given
// `gnu_only` too. A tar that cannot leave names out ends the script with
// kTarWithoutExclude.
std::string tar_leaving_app_names(const std::function<std::string(const std::string&)>& run,
                                  std::string_view gnu_only, std::string_view arguments) {
  std::string gnu = gnu_only.empty() ? std::string() : " " + std::string(gnu_only);
  return "if [ -n \"$g\" ]; then " + run(gnu + app_names_left_out(true) + " " + std::string(arguments)) +
         "; elif tar --exclude=x -cf - /dev/null >/dev/null 2>&1; then " +
         run(app_names_left_out(false) + " " + std::string(arguments)) + "; else exit " +
         std::to_string(kTarWithoutExclude) + "; fi";
}

// After kWhichTar: the backup of `folder`, without the app's own names and
// every session.lock. GNU tar goes on past files that change or cannot be
// read.
std::string backup_tar_script(std::string_view folder) {
  std::string from = "-C " + shell_quote(trimmed_folder(folder)) + " ";
  return tar_leaving_app_names([&](const std::string& arguments) { return tar_script(from + arguments); },
                               "--warning=no-file-changed --ignore-failed-read", "--exclude=session.lock .");
}

// The trimmed output of a script that ended with status 0; `missing_status`
// is the status by which the script says an item is not there.
Result<std::string> run_archive(std::string_view host_id, const std::string& command, bool long_run = true,
                                int missing_status = -2, std::string_view cannot_exclude = kCannotExclude) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = long_run ? ssh_run_long(**conn, command) : ssh_run(**conn, command);
  if (!out) return fail(out.error());
  if (out->status == missing_status || out->status == kHostFolderMissing) return fail(std::string(msg::kPlaceNotFound));
  if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  if (out->status == kTarWithoutExclude) return fail(std::string(cannot_exclude));
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  return trim(*text);
}

}  // namespace

std::string remote_backup_folder(std::string_view server_folder) {
  std::string folder = trimmed_folder(server_folder);
  auto [parent, name] = split_last_slash(folder);
  // a folder named without a "/" lies in the login's own folder
  std::string beside = folder.find('/') == std::string::npos ? std::string(".") : std::string(parent);
  return beside + "/.ostrivelkane-backups/" + std::string(name);
}

Result<std::string> ssh_create_backup(std::string_view host_id, std::string_view server_folder, std::string_view label) {
  std::string d = remote_backup_folder(server_folder);
  std::string command = std::string(kWhichTar) + "d=" + shell_quote(d) + "; mkdir -p \"$d\" && " +
                        free_name_script(std::to_string(seconds_now()) + "-" + std::string(label)) +
                        backup_tar_script(server_folder);
  return run_archive(host_id, command);
}

std::vector<FileRow> ssh_list_backups(std::string_view host_id, std::string_view server_folder) {
  auto conn = ssh_connect(host_id);
  if (!conn) return {};
  auto sftp = ssh_session(**conn);
  if (!sftp) return {};
  auto listed = ssh_sftp_failed(**conn, (*sftp)->list_dir(remote_backup_folder(server_folder)));
  if (!listed) return {};
  std::vector<FileRow> rows;
  for (SftpEntry& entry : *listed)
    if (entry.name.size() >= 7 && entry.name.ends_with(".tar.gz"))
      rows.push_back({std::move(entry.name), false, entry.attributes.size, entry.attributes.modified});
  sort_files_newest_first(rows);
  return rows;
}

Result<std::string> ssh_pack_folder(std::string_view host_id, std::string_view server_folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto [parent_part, base_part] = split_last_slash(*rel);
  std::string parent(parent_part), base(base_part);
  // the folder on the way resolved, the item packed as it is
  std::string command = host_root_script(server_folder) + host_path_script("p", parent, LastPart::Followed) +
                        std::string(kWhichTar) + "d=\"$r\"/.ostrivelkane-trash; [ -L \"$d\" ] && exit " + std::to_string(kHostPathOutside) +
                        "; mkdir -p -- \"$d\" && " + free_name_script(std::to_string(seconds_now()) + "-" + base) +
                        "{ " + tar_leaving_app_names([](const std::string& arguments) { return tar_script("-C \"$p\"" + arguments); },
                                                     "", "-- " + shell_quote(base)) + "; }";
  auto name = run_archive(host_id, command, true, -2, kCannotExcludeInArchive);
  if (!name) return fail(name.error());
  return ".ostrivelkane-trash/" + *name;
}

Result<std::string> ssh_zip_items(std::string_view host_id, std::string_view server_folder,
                                  const std::vector<std::string>& items, std::string_view archive_name) {
  std::string checks, listed;
  for (const std::string& item : items) {
    auto rel = remote_relative_path(item);
    if (!rel) return fail(rel.error());
    if (rel->empty()) return fail(std::string(msg::kMalformedFilePath));
    // the folders on the way resolved inside the server folder, the item as it is
    checks += host_path_script("x", *rel, LastPart::AsItIs) + "[ -e \"$x\" ] || [ -L \"$x\" ] || exit 19; ";
    // "./" first, so that no item reads as an option
    listed += " " + shell_quote("./" + *rel);
  }
  if (auto archive = join_remote_path(server_folder, archive_name); !archive) return fail(archive.error());
  std::string name(archive_name);
  std::string_view stem = name;
  while (stem.ends_with(".zip")) stem.remove_suffix(4);
  std::string tar_stem = name.substr(0, name.size() - 4);  // the name always ends in ".zip", any case
  // the archive too goes as "./<name>": zip takes no "--" before it
  // the app's own names inside the items stay out, as in a zip made here
  auto tar_into_f = [](const std::string& arguments) {
    return "tar -czf \"./$f\"" + arguments + " || { c=$?; rm -f -- \"./$f\"; exit $c; }";
  };
  std::string command =
      host_root_script(server_folder) + "cd -- \"$r\" || exit " + std::to_string(kHostFolderMissing) + "; " + checks +
      "if command -v zip >/dev/null 2>&1; then f=" + shell_quote(name) + "; n=" + shell_quote(stem) +
      "; i=2; while [ -e \"./$f\" ] || [ -L \"./$f\" ]; do f=\"$n-$i.zip\"; i=$((i+1)); done; zip -q -r -y -ws \"./$f\"" +
      listed + zip_app_names_left_out() + " || { c=$?; rm -f -- \"./$f\"; exit $c; }; else " + std::string(kWhichTar) +
      "n=" + shell_quote(tar_stem) +
      "; f=\"$n.tar.gz\"; i=2; while [ -e \"./$f\" ] || [ -L \"./$f\" ]; do f=\"$n-$i.tar.gz\"; i=$((i+1)); done; " +
      tar_leaving_app_names(tar_into_f, "", listed) + "; fi; printf '%s\\n' \"$f\"";
  return run_archive(host_id, command, true, 19, kCannotExcludeInArchive);
}

Result<std::string> ssh_make_free_folder(std::string_view host_id, std::string_view server_folder,
                                         std::string_view parent, std::string_view stem) {
  auto rel = remote_relative_path(parent);
  if (!rel) return fail(rel.error());
  // "./" first, so that no name reads as an option
  std::string command = host_root_script(server_folder) + host_path_script("p", *rel, LastPart::Followed) +
                        "cd -- \"$p\" || exit $?; n=" + shell_quote(stem) +
                        "; f=\"$n\"; i=2; until mkdir \"./$f\" 2>/dev/null; do "
                        "if [ -e \"./$f\" ] || [ -L \"./$f\" ]; then f=\"$n-$i\"; i=$((i+1)); "
                        "else mkdir \"./$f\" && break; exit 1; fi; done; printf '%s\\n' \"$f\"";
  return run_archive(host_id, command, false);
}

}  // namespace ov
