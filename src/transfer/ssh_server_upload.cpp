#include "transfer/ssh_server_upload.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "backups/backup_store.hpp"
#include "base/text.hpp"
#include "core/fault.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/random_token.hpp"
#include "core/working_folders.hpp"
#include "cores/upgrade_history.hpp"
#include "files/relative_path.hpp"
#include "servers/zip_entries.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/stopped_guard.hpp"
#include "ssh/connection.hpp"
#include "ssh/discovery.hpp"
#include "ssh/exec.hpp"
#include "ssh/files.hpp"
#include "ssh/host_commands.hpp"
#include "ssh/path.hpp"
#include "ssh/sftp.hpp"
#include "ssh/shell_text.hpp"
#include "ssh/upload_list.hpp"
#include "ssh/working_files.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Our own archive (folders before what they hold, no links, no name twice)
// is unpacked by several unzips side by side, one per core up to 8, each
// given a share of the names; any trouble there and the one plain unzip
// does it all again.
std::string spread_unzip(const std::string& t, const std::string& z, const std::string& parts) {
  return "spread() {\n"
         "n=$(getconf _NPROCESSORS_ONLN 2>/dev/null) || return 1\n"
         "[ \"$n\" -gt 8 ] 2>/dev/null && n=8\n"
         "[ \"$n\" -ge 2 ] 2>/dev/null || return 1\n"
         "for tool in xargs awk sed tr; do command -v \"$tool\" >/dev/null 2>&1 || return 1; done\n"
         "rm -rf -- " + parts + " && mkdir -- " + parts + " || return 1\n"
         "unzip -Z1 " + z + " >" + parts + "/names 2>/dev/null || return 1\n"
         // the folders first, so that no two unzips make one at once
         "unzip -q -o " + z + " '*/' -d " + t + " </dev/null >/dev/null 2>&1 || [ $? = 11 ] || return 1\n"
         // each name as a pattern that matches only itself
         "sed 's/[][\\\\*?]/\\\\&/g; s/^-/\\\\-/' " + parts + "/names | awk -v n=\"$n\" -v d=" + parts +
         " '!/\\/$/ { print > (d \"/list\" (NR % n)) }' || return 1\n"
         "pids=\n"
         "for list in " + parts + "/list*; do\n"
         "[ -e \"$list\" ] || continue\n"
         "tr '\\n' '\\000' <\"$list\" | xargs -0 unzip -q -o " + z + " -d " + t + " &\n"
         "pids=\"$pids $!\"\n"
         "done\n"
         "ok=0\n"
         "for pid in $pids; do wait \"$pid\" || ok=1; done\n"
         "return $ok\n"
         "}\n";
}

// The unpack ends with its channel, so that an app killed (or a link cut)
// while the host unzips leaves nothing writing into the folder that the next
// upload sweeps. The host's sshd gave the command a process group of its own;
// the channel's input, open past the script (ssh_run_watched), ends when the channel does, and
// the output then fails too (a host that gave no input at all is told by the
// output alone). Where the group is not the command's own, nothing is stopped.
// The group is read from /proc: BusyBox's ps knows no -p and says 0 for pgid.
constexpr std::string_view kEndsWithChannel =
    "unpack_group=\nread -r unpack_group </proc/$$/stat 2>/dev/null || :\n"
    "unpack_group=${unpack_group##*) }\nset -- $unpack_group\n"
    "if [ \"${3:-}\" = \"$$\" ]; then\n"
    "exec 3<&0\n"
    "( trap '' PIPE; read -r line || :; while printf ' '; do sleep 1 >/dev/null 2>&1; done; kill -s KILL -- -$$ )"
    " <&3 2>/dev/null 3<&- &\n"
    "unpack_watch=$!\nexec 3<&-\ntrap 'kill $unpack_watch 2>/dev/null' EXIT\nfi\n";

}  // namespace

std::string unpack_script(const std::string& target, const std::string& zip, OneFolder one_folder) {
  // unzip and python take no "--": a path of theirs never starts with "-"
  std::string t = shell_path(target), z = shell_path(zip);
  // no input: an unzip that asks whether to go on (a full disk) ends at once
  std::string unzip = "unzip -q -o " + z + " -d " + t + " </dev/null";
  std::string script = std::string(kEndsWithChannel) + "set -e\nmkdir -p -- " + t;
  if (one_folder == OneFolder::Keep) {
    std::string parts = shell_quote(zip + ".parts");
    script = spread_unzip(t, z, parts) + script + "\nif command -v unzip >/dev/null 2>&1; then spread_ok=0; " +
             "spread || spread_ok=1; rm -rf -- " + parts + "; [ $spread_ok = 0 ] || " + unzip;
  } else {
    script += "\nif command -v unzip >/dev/null 2>&1; then " + unzip;
  }
  script += "\nelif command -v python3 >/dev/null 2>&1; then python3 -m zipfile -e " + z + " " + t +
         "\nelif command -v bsdtar >/dev/null 2>&1; then bsdtar -xf " + z + " -C " + t +
         "\nelse echo NOUNZIP; exit 3; fi\n";
  if (one_folder == OneFolder::Keep) return script;
  return script + "cd -- " + t +
         // a zip that wraps everything in one folder: its content moves up
         "\ncount=$(ls -A | wc -l)\nonly=$(ls -A)\n"
         "if [ \"$count\" = 1 ] && [ -d \"$only\" ]; then\nmv -- \"$only\"/* . 2>/dev/null || true\n"
         "mv -- \"$only\"/.[!.]* . 2>/dev/null || true\nrmdir -- \"$only\" 2>/dev/null || true\nfi\n";
}

namespace {

// About 12 MiB of pieces in flight while a server is packed for the host.
constexpr size_t kUploadPackPieces = 6;

constexpr std::string_view kNoUnzip = "서버컴에 압축을 풀 것이 없어요. `sudo apt install unzip`으로 깔아주세요.";

// One "uploading" event per whole percent, and "unpacking" once all is sent.
class ArchiveProgress {
 public:
  ArchiveProgress(App& app, std::string name) : app_(app), name_(std::move(name)) {}
  void operator()(uint64_t sent, uint64_t total) {
    uint64_t pct = total == 0 ? 0 : sent * 100 / total;
    if (last_.exchange(pct) == pct) return;
    emit_remote_upload(app_, "upload", name_, "uploading", sent, total);
    if (sent >= total) emit_remote_upload(app_, "upload", name_, "unpacking", sent, total);
  }

 private:
  App& app_;
  std::string name_;
  std::atomic<uint64_t> last_{UINT64_MAX};
};

constexpr std::string_view kUnreadableArchive = "압축 파일을 읽을 수 없어요: ";

// The local file in pieces onto the host, under a name nothing may hold
// yet; never the whole file in memory.
Result<> send_file(SftpHandle& sftp, const std::string& remote, const fs::path& local, ArchiveProgress& progress) {
  auto file = FilePieces::open(local);
  if (!file) return fail(std::string(kUnreadableArchive) + file.error());
  int pieces = 0;
  return ssh_sftp_write_pieces(
      sftp, remote, file->size(),
      [&]() -> Result<std::string_view> {
        auto piece = file->next();
        if (!piece) return fail(std::string(kUnreadableArchive) + piece.error());
        return piece;
      },
      [&](uint64_t sent, uint64_t total) {
        working_step("server-upload", ++pieces);
        progress(sent, total);
      },
      remote, Opening::Fresh);
}

uint64_t unix_secs() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

// Whether a failed unpack filled the host's disk: asked while what it
// unpacked and the zip still take their room.
bool unpack_filled_disk(SshConnection& conn, const std::string& root, const CommandOutput& out) {
  if (says_disk_full(out.err) || says_disk_full(out.out)) return true;
  auto sftp = ssh_open_sftp(conn);
  return sftp && host_disk_full(**sftp, root);
}

Result<std::string> unpack_archive_on_host(const std::string& host, std::string root, const std::string& folder_name,
                                           const fs::path& zip_file, ArchiveProgress& progress, OneFolder one_folder) {
  auto folder = check_folder_name(folder_name);
  if (!folder) return fail(folder.error());
  root = trim(root);
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (root.empty()) return fail("풀어 둘 폴더를 정해주세요.");
  std::string target = root + "/" + *folder;
  auto conn = ssh_connect(host);
  if (!conn) return fail(conn.error());
  // what an upload cut off here (a killed app, a lost link) left in the root
  sweep_working_files(**conn, host, root);
  auto there = ssh_run(**conn, "{ [ -e " + shell_quote(target) + " ] || [ -L " + shell_quote(target) + " ]; } && echo YES");
  if (!there) return fail(there.error());
  if (there->out.find("YES") != std::string::npos) return fail(something_there_text(target));
  // The server is unpacked under a hidden name beside its own (which the
  // host's scan passes over) and named once whole, so a job cut off halfway
  // leaves no half server under the real name.
  std::string token = random_token(8);
  std::string zip_name = std::string(kHostUploadPrefix) + std::to_string(unix_secs()) + "-" + token + ".zip";
  std::string work_name = std::string(kWorkingPrefix) + token;
  std::string zip = root + "/" + zip_name, work = root + "/" + work_name;
  auto made = ssh_run(**conn, "mkdir -p -- " + shell_quote(root));
  if (!made) return fail(made.error());
  if (auto checked = check_ssh_output(std::move(*made)); !checked) return fail(checked.error());
  // recorded before any is made: a kill from here on leaves them to the sweep
  WorkingFiles held(host, root, {zip_name}, {}, {work_name, zip_name + ".parts"});
  {
    auto sftp = ssh_open_sftp(**conn);
    if (!sftp) return fail(sftp.error());
    if (auto sent = send_file(**sftp, zip, zip_file, progress); !sent) {
      held.discard(**conn);
      return fail(sent.error());
    }
  }
  auto unpacked = ssh_run_watched(**conn, unpack_script(work, zip, one_folder), kSshRunLongSecs);
  working_step("server-unpack", 1);
  bool full = unpacked && unpacked->status != 0 && unpack_filled_disk(**conn, root, *unpacked);
  // a zip that could not be removed stays named in the record, for the next sweep
  auto removed = ssh_run(**conn, "rm -f -- " + shell_quote(zip));
  bool zip_gone = removed && removed->status == 0;
  if (!unpacked) {
    held.discard(**conn);
    return fail(unpacked.error());
  }
  if (unpacked->out.find("NOUNZIP") != std::string::npos) {
    held.discard(**conn);
    return fail(std::string(kNoUnzip));
  }
  auto named = [&]() -> Result<> {
    if (full) return fail(msg::kCannotUnpack, msg::kHostDiskFull);
    if (auto checked = check_ssh_output(std::move(*unpacked)); !checked) return fail(checked.error());
    auto moved = ssh_run(**conn, "mv -T -- " + shell_quote(work) + " " + shell_quote(target));
    if (!moved) return fail(moved.error());
    if (auto checked = check_ssh_output(std::move(*moved)); !checked) return fail(checked.error());
    return {};
  }();
  if (!named) {
    held.discard(**conn);
    return fail(named.error());
  }
  if (zip_gone) held.done();
  return target;
}

Result<InstanceView> register_unpacked_server(App& app, const std::string& host, const std::string& target,
                                              const std::string& name) {
  auto detected = probe_remote_folder(host, target);
  if (!detected) return fail(detected.error());
  return register_remote_folder(app, host, target, name, *detected);
}

Result<InstanceView> send_archive_to_host(App& app, const std::string& host, const std::string& name,
                                          const fs::path& zip_file, OneFolder one_folder) {
  auto root = make_remote_root_folder(host);
  if (!root) return fail(root.error());
  ArchiveProgress progress(app, name);
  auto target = unpack_archive_on_host(host, *root, folder_slug(name), zip_file, progress, one_folder);
  if (!target) return fail(target.error());
  return register_unpacked_server(app, host, *target, name);
}

// An archive from elsewhere is read here before any byte goes: one that
// would put a name of the app's own work into the new folder (its trash
// among them) is refused, as an unzip here refuses it.
Result<> check_archive_names(const fs::path& archive) {
  std::optional<LandingClash> found;
  auto walked = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    auto parts = entry_parts(entry.name, DotDot::Climb);
    if (!found && parts && holds_app_name(files::join_parts(*parts)))
      found = LandingClash{LandingClash::AppName, to_utf8_lossy(entry.name)};
    return {};
  });
  if (!walked) return fail("zip 형식의 압축 파일만 가져올 수 있어요.");
  if (found) return fail(landing_clash_text(*found));
  return {};
}

}  // namespace

Result<InstanceView> import_remote_archive(App& app, std::string host_id, std::string archive_path,
                                           std::optional<std::string> name) {
  fs::path archive = trim(archive_path);
  std::error_code ec;
  if (archive.empty() || !fs::is_regular_file(archive, ec)) return fail("선택한 압축 파일을 찾을 수 없어요.");
  std::string shown = name ? trim(*name) : std::string();
  if (shown.empty()) shown = archive.has_filename() ? to_utf8_lossy(archive.stem().string()) : "server";
  emit_remote_upload(app, "upload", shown, "reading", 0, 0);
  if (auto named = check_archive_names(archive); !named) {
    emit_remote_upload(app, "upload", shown, "done", 0, 0);
    return fail(named.error());
  }
  auto made = send_archive_to_host(app, host_id, shown, archive, OneFolder::Lift);
  emit_remote_upload(app, "upload", shown, "done", 0, 0);
  return made;
}

Result<InstanceView> upload_instance_to_host(App& app, std::string id, std::string host_id) {
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!server->remoteHost.empty()) return fail("이미 SSH 서버에 있는 서버예요.");
  std::error_code ec;
  if (!fs::is_directory(server->path, ec)) return fail("서버 폴더를 찾을 수 없어요.");
  auto packing = cores::upgrade_archive_dir(id);
  if (!packing) return fail(packing.error());
  fs::path folder = *packing / "upload";
  emit_remote_upload(app, "upload", server->name, "packing", 0, 0);
  // the login to the host (kept in the pool) goes on while the folder is packed
  std::jthread login = start_thread([host_id](std::stop_token) { static_cast<void>(ssh_connect(host_id)); });
  // packed with a bounded memory: the copy runs beside everything else the app does
  auto packed = create_backup_zip(server->path, "올리기", folder, false, nullptr, kUploadPackPieces);
  if (!packed) {
    emit_remote_upload(app, "upload", server->name, "done", 0, 0);
    return fail(packed.error());
  }
  fs::path zip = folder / packed->fileName;
  auto made = send_archive_to_host(app, host_id, server->name, zip, OneFolder::Keep);
  fs::remove(zip, ec);
  emit_remote_upload(app, "upload", server->name, "done", 0, 0);
  return made;
}

}  // namespace ov
