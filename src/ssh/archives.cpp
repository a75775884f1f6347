#include "ssh/archives.hpp"

#include <chrono>
#include <functional>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/random_token.hpp"
#include "core/working_folders.hpp"
#include "files/relative_path.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/path.hpp"
#include "ssh/sftp.hpp"
#include "ssh/working_files.hpp"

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

// Statuses by which the scripts below say what a user can act on.
constexpr int kDiskFullStatus = 26;      // the file system written to was full
constexpr int kBackupFolderTaken = 27;   // something not a folder holds the backups' place

// Shell text defining ovk_full: whether the file system holding $1 has less
// than 1 MiB left for this user, as df tells it. Asked before a failed
// archive is taken away, which would free what it filled.
constexpr std::string_view kDiskFullCheck =
    "ovk_full() { a=$(df -Pk -- \"$1\" 2>/dev/null | awk 'NR==2 {print $4}'); case $a in ''|*[!0-9]*) return 1;; esac; "
    "[ \"$a\" -lt 1024 ]; }; ";

// After a step failed with status $c: the working file $o goes, and the
// working folder $w when there is one, and the script ends, with
// kDiskFullStatus when the disk of $d is full.
std::string give_up() {
  return "{ ovk_full \"$d\" && c=" + std::to_string(kDiskFullStatus) +
         "; rm -f -- \"$o\"; [ -z \"$w\" ] || rm -rf -- \"$w\"; exit $c; }";
}

// Shell text that puts the finished working file $o into $d as `first`, or
// "<stem>-2<ext>", "<stem>-3<ext>"... when something (a link too) has that
// name, never over what another writer put there meanwhile: a hard link
// claims a free name at once; where the file system has none, `mv -n`, and a
// working file still there says the name was taken. Sets $f to the name.
std::string landing_script(std::string_view first, std::string_view stem, std::string_view ext) {
  return "n=" + shell_quote(stem) + "; x=" + shell_quote(ext) + "; f=" + shell_quote(first) + "; i=2; while :; do "
         "if [ ! -e \"$d/$f\" ] && [ ! -L \"$d/$f\" ]; then "
         "if ln -T -- \"$o\" \"$d/$f\" 2>/dev/null; then rm -f -- \"$o\"; break; fi; "
         "if [ ! -e \"$d/$f\" ] && [ ! -L \"$d/$f\" ]; then mv -n -T -- \"$o\" \"$d/$f\"; c=$?; "
         "{ [ -e \"$o\" ] || [ -L \"$o\" ]; } || break; "
         "if [ ! -e \"$d/$f\" ] && [ ! -L \"$d/$f\" ]; then [ $c -ne 0 ] || c=1; " + give_up() +
         "; fi; fi; fi; f=\"$n-$i$x\"; i=$((i+1)); done; [ -z \"$w\" ] || rm -rf -- \"$w\"; ";
}

// The exit status of a backup script on a host whose tar cannot leave
// names out (BusyBox built without it).
constexpr int kTarWithoutExclude = 25;
constexpr std::string_view kCannotExclude =
    "SSH 서버의 tar가 --exclude를 몰라서 백업을 만들 수 없어요. GNU tar를 설치해주세요.";
constexpr std::string_view kCannotExcludeInArchive =
    "SSH 서버의 tar가 --exclude를 몰라서 압축할 수 없어요. GNU tar를 설치해주세요.";
constexpr std::string_view kCannotPackFolder = "폴더를 묶을 수 없어요: ";

// Sets $g when the host's tar is GNU tar: its status 1 says only that a file
// changed while it was read, where BusyBox's 1 is a tar that gave up.
constexpr std::string_view kWhichTar = "g=; tar --version 2>/dev/null | grep -q 'GNU tar' && g=1; ";

// After kWhichTar: tar into the working file $o (GNU tar's status 1 kept).
std::string tar_script(std::string_view tar_arguments) {
  return "{ tar -czf \"$o\" " + std::string(tar_arguments) +
         " ; c=$?; [ $c = 0 ] || { [ $c = 1 ] && [ -n \"$g\" ]; } || " + give_up() + "; }";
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

// What a script of the archives is run with and how its failures read.
struct ArchiveRun {
  std::string_view cannot = msg::kCannotBackUp;  // the sentence a full disk follows
  bool long_run = true;
  int missing_status = -2;  // the status by which the script says an item is not there
  std::string_view cannot_exclude = kCannotExclude;
  WorkingFiles* working = nullptr;  // the call's own working folder on the host, if any
};

// The trimmed output of a script that ended with status 0.
Result<std::string> run_archive(std::string_view host_id, const std::string& command, const ArchiveRun& how = {}) {
  auto conn = ssh_connect(host_id);
  if (!conn) {
    if (how.working) how.working->done();  // nothing ran
    return fail(conn.error());
  }
  auto out = how.long_run ? ssh_run_long(**conn, command) : ssh_run(**conn, command);
  // a script that ran through leaves nothing of its own; one cut off may have
  if (how.working) {
    if (out && out->status == 0) how.working->done();
    else how.working->discard(**conn);
  }
  if (!out) return fail(out.error());
  if (out->status == how.missing_status || out->status == kHostFolderMissing) return fail(std::string(msg::kPlaceNotFound));
  if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  if (out->status == kTarWithoutExclude) return fail(std::string(how.cannot_exclude));
  if (out->status == kDiskFullStatus || (out->status != 0 && (says_disk_full(out->err) || says_disk_full(out->out))))
    return fail(how.cannot, msg::kHostDiskFull);
  if (out->status == kBackupFolderTaken)
    return fail("백업 폴더 자리(" + trim(out->out) + ")에 폴더가 아닌 것이 있어서 SSH 서버에 백업을 만들 수 없어요.");
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  return trim(*text);
}

// A working folder of the call's own in the server folder ($w, with the
// working file $o in it), recorded before the script runs so that what a
// killed app leaves there goes at the next call on the folder.
struct OwnWorkingFolder {
  std::string name = std::string(kWorkingPrefix) + random_token(8);
  WorkingFiles held;
  OwnWorkingFolder(std::string_view host_id, std::string_view folder, std::string_view file)
      : held(host_id, folder, {}, {}, {name}), file_(file) {}
  // Shell text, after host_root_script: makes it and sets $w and $o.
  std::string script() const {
    return "w=\"$r\"/" + shell_quote(name) + "; mkdir -- \"$w\" || exit $?; o=\"$w\"/" + shell_quote(file_) + "; ";
  }

 private:
  std::string file_;
};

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
  std::string stem = std::to_string(seconds_now()) + "-" + std::string(label);
  // a working name of the call's own: two apps backing one server up in the
  // same second never write into one file
  std::string part = stem + "." + random_token(6) + ".tar.gz.part";
  std::string beside(split_last_slash(d).first);
  std::string command =
      std::string(kWhichTar) + std::string(kDiskFullCheck) + "w=; d=" + shell_quote(d) + "; o=\"$d\"/" +
      shell_quote(part) + "; for x in " + shell_quote(beside) +
      " \"$d\"; do if { [ -e \"$x\" ] || [ -L \"$x\" ]; } && [ ! -d \"$x\" ]; then printf '%s\\n' \"$x\"; exit " +
      std::to_string(kBackupFolderTaken) + "; fi; done; mkdir -p -- \"$d\" || { c=$?; ovk_full " +
      shell_quote(trimmed_folder(server_folder)) + " && c=" + std::to_string(kDiskFullStatus) + "; exit $c; }; " + backup_tar_script(server_folder) + "; " +
      landing_script(stem + ".tar.gz", stem, ".tar.gz") + "printf '%s\\n' \"$f\"";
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

Result<std::string> ssh_backups_stamp(std::string_view host_id, std::string_view server_folder) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto sftp = ssh_session(**conn);
  if (!sftp) return fail(sftp.error());
  auto attributes = (*sftp)->stat(remote_backup_folder(server_folder));
  if (!attributes) {
    if (is_not_found_error(attributes.error())) return std::string("absent");
    return ssh_sftp_failed<std::string>(**conn, fail(attributes.error()));
  }
  return std::to_string(attributes->size) + " " + std::to_string(attributes->modified);
}

Result<std::string> ssh_pack_folder(std::string_view host_id, std::string_view server_folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto [parent_part, base_part] = split_last_slash(*rel);
  std::string parent(parent_part), base(base_part);
  std::string stem = std::to_string(seconds_now()) + "-" + base;
  OwnWorkingFolder working(host_id, server_folder, "a.tar.gz");
  // the folder on the way resolved, the item packed as it is
  std::string command =
      host_root_script(server_folder) + host_path_script("p", parent, LastPart::Followed) + std::string(kWhichTar) +
      std::string(kDiskFullCheck) + "d=\"$r\"/.ostrivelkane-trash; [ -L \"$d\" ] && exit " +
      std::to_string(kHostPathOutside) + "; mkdir -p -- \"$d\" || exit $?; " + working.script() +
      tar_leaving_app_names([](const std::string& arguments) { return tar_script("-C \"$p\"" + arguments); }, "",
                            "-- " + shell_quote(base)) +
      "; " + landing_script(stem + ".tar.gz", stem, ".tar.gz") + "printf '%s\\n' \"$f\"";
  auto name = run_archive(host_id, command,
                          {.cannot = kCannotPackFolder, .cannot_exclude = kCannotExcludeInArchive, .working = &working.held});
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
  // written under a working name of the call's own, then put at the first
  // free name: two calls of one name never write into one file
  OwnWorkingFolder zipping(host_id, server_folder, "a.zip");
  // the app's own names inside the items stay out, as in a zip made here
  auto tar_into_o = [](const std::string& arguments) {
    return "tar -czf \"$o\"" + arguments + " || { c=$?; " + give_up() + "; }";
  };
  std::string command =
      host_root_script(server_folder) + "cd -- \"$r\" || exit " + std::to_string(kHostFolderMissing) + "; " + checks +
      std::string(kDiskFullCheck) + "d=\"$r\"; " + zipping.script() +
      "if command -v zip >/dev/null 2>&1; then zip -q -r -y -ws \"$o\"" + listed + zip_app_names_left_out() +
      " || { c=$?; " + give_up() + "; }; " + landing_script(name, stem, ".zip") + "else o=\"$w/a.tar.gz\"; " +
      std::string(kWhichTar) + tar_leaving_app_names(tar_into_o, "", listed) + "; " +
      landing_script(tar_stem + ".tar.gz", tar_stem, ".tar.gz") + "fi; printf '%s\\n' \"$f\"";
  return run_archive(host_id, command,
                     {.cannot = msg::kCannotMakeZip, .missing_status = 19, .cannot_exclude = kCannotExcludeInArchive,
                      .working = &zipping.held});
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
  return run_archive(host_id, command, {.cannot = msg::kCannotCreateFolder, .long_run = false});
}

}  // namespace ov
