/*
 * Reads, writes, lists, moves and removes files below a server folder on an SSH host. A call takes
 * the folder and a relative path, which is checked as text first and then resolved on the host,
 * either over SFTP by resolve_on_host or inside a shell script run by run_resolving or ssh_run; a
 * result outside the folder is refused. Small SFTP steps use the connection's shared session,
 * while uploads and downloads take theirs from ssh_open_sftp. Single-file writes go to a temporary
 * name beside the target, which mv then puts in place. Error texts carry the path as the user
 * knows it, the work itself the resolved one.
 */
#include "ssh/remote_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/text.hpp"
#include "core/whole_file.hpp"
#include "files/local_files.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/sftp.hpp"

namespace ov {
namespace {

constexpr std::string_view kCannotOpen = "을(를) 열 수 없어요: ";
constexpr std::string_view kCannotRead = "을(를) 읽을 수 없어요: ";
constexpr std::string_view kCannotMake = "을(를) 만들 수 없어요: ";
// The scripts print this and still exit 0, so a taken name reaches the caller as text of a
// successful run, apart from a real failure of mv or mkdir.
constexpr std::string_view kTakenMarker = "OSTRIVELKANE-TAKEN";

// One fair semaphore of 8 per host id, never removed, so a wait always ends.
std::shared_ptr<FairSlots> read_permits_of(std::string_view host_id) {
  static std::mutex lock;
  // Allocated and left in place, so the table outlives the destruction of statics at exit.
  static auto* table = new std::map<std::string, std::shared_ptr<FairSlots>, std::less<>>;
  // Covers the look-up alone: the caller waits for its permit after this is released, so a busy
  // host does not hold up reads from another.
  std::lock_guard held(lock);
  auto it = table->find(host_id);
  if (it == table->end()) it = table->emplace(std::string(host_id), FairSlots::make(kSshReadPermits)).first;
  return it->second;
}

// Reads to the end, or to one byte past `cap` (then the caller refuses).
Result<std::string> read_capped(SftpHandle& sftp, const std::string& path, uint64_t cap) {
  auto file = sftp.open_read(path);
  if (!file) return fail(file.error());
  std::string bytes;
  auto read = file->read_to_end([&](std::string_view piece) -> Result<> {
    // With a cap of 10, 8 bytes held and a piece of 6, 10 + 1 - 8 = 3 bytes are taken and the 11th
    // byte ends the read. Since `bytes` stops at cap + 1, the subtraction does not wrap.
    bytes.append(piece.substr(0, static_cast<size_t>(cap + 1 - bytes.size())));
    if (bytes.size() > cap) return fail("past the cap");  // the caller refuses it
    return {};
  });
  // Stopping past the cap makes the read itself fail, so failures of read and close count only
  // while the size is within the cap. A caller must therefore compare the returned size with the
  // cap before using the bytes.
  if (!read && bytes.size() <= cap) return fail(read.error());
  if (auto closed = file->close(); !closed && bytes.size() <= cap) return fail(closed.error());
  return bytes;
}

// `path` + `sentence` + the error, but a path refused for leading outside
// the folder says only that.
std::string failed_at(std::string_view path, std::string_view sentence, const std::string& error) {
  // Callers compare this text to tell a refused place from a failed step, so it has to pass
  // through unchanged.
  if (error == kPathOutsideServerFolder) return error;
  return std::string(path) + std::string(sentence) + error;
}

// The statuses of a script that resolved paths on the host, as errors; the
// output otherwise, as check_ssh_output gives it.
Result<std::string> run_resolving(SshConnection& conn, const std::string& script, std::string_view folder) {
  auto out = ssh_run(conn, script);
  if (!out) return fail(out.error());
  // The two statuses of the path scripts are sorted out before check_ssh_output, which knows
  // nothing of the paths involved.
  if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  if (out->status == kHostFolderMissing) return fail(host_folder(folder) + std::string(kCannotOpen), os_error(ENOENT));
  return check_ssh_output(std::move(*out));
}

// Shell text, with $s and $t set, that moves $s to $t unless something is
// at $t, even a dangling link; it prints kTakenMarker when it left both
// alone. `mv -n` exits 0 when it leaves an existing target alone: so it
// looks first, and a source still there afterwards means something took
// the target meanwhile.
std::string move_unless_taken_script() {
  std::string marker(kTakenMarker);
  // `-T` takes $t as the final name, so a folder that appears there after the test is not moved
  // into. The -L tests are needed because -e follows a link and is false for a dangling one. A mv
  // that fails outright leaves with its own status and no marker.
  return "if [ -e \"$t\" ] || [ -L \"$t\" ]; then echo " + marker + "; exit 0; fi; mv -n -T -- \"$s\" \"$t\" || exit $?; "
         "if [ -e \"$s\" ] || [ -L \"$s\" ]; then echo " + marker + "; fi";
}

// `mv` puts a file into a folder (or a link to one) of the target's name,
// which would leave the target itself untouched and report success: such a
// target is refused (something_there_text of `shown`), and the temporary
// file goes whenever the move fails.
Result<std::string> moved_into_place(SshConnection& conn, const std::string& temporary, const std::string& target,
                                     std::string_view shown) {
  std::string from = shell_quote(temporary), to = shell_quote(target);
  // -d follows links, so a link to a folder is refused like the folder, while a link to a file is
  // replaced by the move. The status of mv is kept in s before rm runs, as rm would overwrite $?
  // and turn the failure into a success.
  auto out = ssh_run(conn, "if [ -d " + to + " ]; then rm -f -- " + from + "; echo " + std::string(kTakenMarker) +
                               "; exit 0; fi; mv -f -T -- " + from + " " + to + " || { s=$?; rm -f -- " + from +
                               "; exit $s; }");
  if (!out) return fail(out.error());
  auto text = check_ssh_output(std::move(*out));
  if (text && text->find(kTakenMarker) != std::string::npos) return fail(something_there_text(shown));
  return text;
}

std::string parent_of(std::string_view path) { return std::string(split_last_slash(path).first); }

// Whether `path`, as the host resolved it, is `root` or lies below it.
bool lies_in(std::string_view root, std::string_view path) {
  // The general test below fails for this root: for "/etc" it would look for a "/" at index 1 and
  // find "e".
  if (root == "/") return path.starts_with('/');
  // The character after the root decides, not the prefix alone: for root "/srv/app", "/srv/app/x"
  // has "/" at index 8 and lies inside, while "/srv/app2" has "2" there and does not.
  return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

// A checked path on the host, resolved there, with the host's connection
// and shared SFTP session.
struct SharedAt {
  // `joined` inside it is for messages, `real` for the operations on the host.
  HostPath at;
  // Handed back with the session so that the caller can report a later failed step through
  // ssh_sftp_failed.
  std::shared_ptr<SshConnection> conn;
  std::shared_ptr<SftpHandle> sftp;
};

// A resolution that fails reads as `sentence` after the path, as a failed
// step on it would.
Result<SharedAt> shared_at(std::string_view host_id, std::string_view folder, std::string_view relative, LastPart last,
                           std::string_view sentence) {
  // Checked before connecting, so a malformed path costs no login. The joined form also names the
  // file in the error when the resolution fails.
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto sftp = ssh_session(**conn);
  if (!sftp) return fail(sftp.error());
  auto at = resolve_on_host(**sftp, folder, relative, last);
  if (!at) {
    // a path refused by its place says nothing about the session
    if (at.error() != kPathOutsideServerFolder) static_cast<void>(ssh_sftp_failed(**conn, at));
    return fail(failed_at(*path, sentence, at.error()));
  }
  return SharedAt{std::move(*at), std::move(*conn), std::move(*sftp)};
}

}  // namespace

// Compares physical paths. For folder "/srv/app", "logs/a.txt" and AsItIs the host is asked about
// "/srv/app/logs". If that is a link to "/srv/app/data", `real` becomes "/srv/app/data/a.txt" and
// `joined` stays "/srv/app/logs/a.txt"; if it links to "/var/log", the path is refused.
Result<HostPath> resolve_on_host(SftpHandle& sftp, std::string_view folder, std::string_view relative, LastPart last) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  std::string root = *join_remote_path(folder, "");
  HostPath at{*join_remote_path(folder, *rel), {}};
  // For an empty relative path these stay as they are: the root is compared with itself and `real`
  // is the folder.
  std::string asked = root, name;
  if (!rel->empty()) {
    if (last == LastPart::Followed) {
      asked = at.joined;
    } else {
      // Only the folder on the way is resolved; the last name is set aside and added back
      // unresolved, which is what keeps a link there a link, and lets the entry be missing.
      auto [parent, last_name] = split_last_slash(*rel);
      name = last_name;
      // An empty parent means the entry sits directly in the server folder, so the root remains
      // the path to ask about.
      if (!parent.empty()) asked = *join_remote_path(folder, parent);
    }
  }
  // The root is resolved too, since the server folder may itself be reached through a link and
  // would then not match the physical path of what is in it.
  auto real = sftp.realpaths({root, asked});
  if (!real[0]) return fail(real[0].error());
  if (!real[1]) return fail(real[1].error());
  if (!lies_in(*real[0], *real[1])) return fail(std::string(kPathOutsideServerFolder));
  at.real = std::move(*real[1]);
  // Added after the check on the parent. The name is a single checked part, so it cannot lead
  // elsewhere by its text; a parent of "/" is dropped to give "/a.txt" and not "//a.txt".
  if (!name.empty()) at.real = (at.real == "/" ? "" : at.real) + "/" + name;
  return at;
}

// Whole units of 1024 * 1024 bytes, rounded down: a cap of 5242880 reads as 5MB.
std::string too_large_text(uint64_t cap) {
  return "이 파일은 너무 커서 앱에서 열 수 없어요(" + std::to_string(cap / (1024 * 1024)) + "MB 넘음).";
}

// Up to two tries on one connection. A path outside the folder, something that is not a regular
// file, a file over the cap and a missing file are final answers and return at once; another
// failure may come from the shared session, so that is dropped and the steps run again from the
// resolution on.
std::expected<std::string, RemoteReadError> ssh_read_file(std::string_view host_id, std::string_view folder,
                                                          std::string_view relative, uint64_t cap) {
  auto refuse = [](std::string text, bool too_large = false) {
    return std::unexpected(RemoteReadError{std::move(text), too_large});
  };
  auto path = join_remote_path(folder, relative);
  if (!path) return refuse(path.error());
  // Held until the function returns, so it covers the login and both tries. A malformed path is
  // refused before waiting for it.
  FairSlots::Permit permit = read_permits_of(host_id)->acquire();
  auto conn = ssh_connect(host_id);
  if (!conn) return refuse(conn.error());
  std::string last;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sftp = ssh_session(**conn);
    if (!sftp) return refuse(sftp.error());
    bool too_large = false;
    std::string error;
    // Each branch of this chain either returns, sets `too_large` or fills `error`; the lines after
    // it rely on one of these having happened.
    auto at = resolve_on_host(**sftp, folder, relative, LastPart::Followed);
    if (!at) {
      if (at.error() == kPathOutsideServerFolder) return refuse(at.error());
      error = *path + std::string(kCannotOpen) + at.error();
    } else if (auto attributes = (*sftp)->stat(at->real); !attributes) {
      error = *path + std::string(kCannotOpen) + attributes.error();
    } else if (!attributes->regular) {
      // a FIFO or a device would never end its read
      return refuse(std::string(files::kNotAFile));
    } else if (attributes->size > cap) {
      // The reported size is enough to refuse, before anything is read.
      too_large = true;
    } else if (auto bytes = read_capped(**sftp, at->real, cap); !bytes) {
      error = *path + std::string(kCannotRead) + bytes.error();
    } else if (bytes->size() > cap) {
      // The size from stat can be out of date or too small, as for a file still growing, so what
      // was really read is measured as well.
      too_large = true;
    } else {
      return std::move(*bytes);
    }
    if (too_large) return refuse(too_large_text(cap), true);
    if (is_not_found_error(error)) return refuse(std::move(error));
    // Done after the second failure too, so the next caller does not inherit a session that failed
    // here.
    ssh_drop_session(**conn);
    last = std::move(error);
  }
  return refuse(std::move(last));
}

// A single try with a fixed cap and no read permit, unlike ssh_read_file. Bytes that are not valid
// UTF-8 are replaced, so the result is fit for showing but not for writing back unchanged.
Result<std::string> ssh_read_text(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto shared = shared_at(host_id, folder, relative, LastPart::Followed, kCannotOpen);
  if (!shared) return fail(shared.error());
  const HostPath& at = shared->at;
  auto attributes = shared->sftp->stat(at.real);
  if (!attributes)
    return ssh_sftp_failed<std::string>(*shared->conn, fail(at.joined + std::string(kCannotOpen) + attributes.error()));
  if (!attributes->regular) return fail(std::string(files::kNotAFile));
  if (attributes->size > kSshTextReadCap) return fail(too_large_text(kSshTextReadCap));
  auto bytes = read_capped(*shared->sftp, at.real, kSshTextReadCap);
  if (!bytes)
    return ssh_sftp_failed<std::string>(*shared->conn, fail(at.joined + std::string(kCannotRead) + bytes.error()));
  // Needed besides the check of the stat size: read_capped returns cap + 1 bytes as a success when
  // the file turns out longer.
  if (bytes->size() > kSshTextReadCap) return fail(too_large_text(kSshTextReadCap));
  return to_utf8_lossy(*bytes);
}

// "/srv/app/a.txt" gives "/srv/app/.a.txt.uploading", and "a.txt" gives ".a.txt.uploading".
// Staying in the target's folder lets the final mv be a rename there.
std::string uploading_name(std::string_view remote_path) {
  size_t slash = remote_path.rfind('/');
  if (slash == std::string_view::npos) return "." + std::string(remote_path) + ".uploading";
  return std::string(remote_path.substr(0, slash)) + "/." + std::string(remote_path.substr(slash + 1)) + ".uploading";
}

Result<> ssh_sftp_write_with_progress(SftpHandle& sftp, std::string_view path, std::string_view bytes,
                                      const ByteProgress& progress, std::string_view shown) {
  // `shown` replaces the path in error texts when the real one, with its links resolved, would be
  // unfamiliar to the user.
  if (shown.empty()) shown = path;
  // a link in the file's place goes, so that the write never follows it
  if (auto there = sftp.lstat(path); there && there->link) static_cast<void>(sftp.remove(path));
  auto file = sftp.open_write(path);
  if (!file) return fail(std::string(shown) + std::string(kCannotMake) + file.error());
  uint64_t total = bytes.size(), sent = 0;
  // An empty file reports 0 of 0 here and skips the loop, yet is still created.
  if (progress) progress(0, total);
  while (sent < total) {
    // substr shortens the last piece by itself: 10 bytes in pieces of 4 go as 4, 4 and 2.
    std::string_view piece = bytes.substr(sent, kSshWritePiece);
    if (auto written = file->send(piece); !written) return fail(std::string(shown) + "에 쓸 수 없어요: " + written.error());
    sent += piece.size();
    if (progress) progress(sent, total);
  }
  // Progress has already reached the total by now, but the write counts as done only once settle
  // and close succeed as well.
  if (auto settled = file->settle(); !settled) return fail(std::string(shown) + "에 쓸 수 없어요: " + settled.error());
  if (auto closed = file->close(); !closed) return fail(std::string(shown) + "을(를) 닫을 수 없어요: " + closed.error());
  return {};
}

Result<> ssh_sftp_write(SftpHandle& sftp, std::string_view path, std::string_view bytes) {
  return ssh_sftp_write_with_progress(sftp, path, bytes, {});
}

namespace {

// Makes the parent folders of the paths below the server folder, each
// resolved on the host and refused when it leads outside: one script per
// 100 folders.
Result<> make_parents_on_host(SshConnection& conn, std::string_view folder, const std::set<std::string>& parents) {
  std::string script;
  size_t in_batch = 0;
  for (auto it = parents.begin(); it != parents.end(); ++it) {
    // Each batch runs in a shell of its own, so it needs $r and the helpers set up again.
    if (in_batch == 0) script = host_root_script(folder);
    // Resolving and making alternate, so each path is resolved with the folders before it already
    // made. The first failure ends the script.
    script += host_path_script("v", *it, LastPart::Followed) + "mkdir -p -- \"$v\" || exit $?; ";
    // 250 folders run as scripts of 100, 100 and 50. With no folders the loop does not start and
    // nothing is sent to the host.
    if (++in_batch == kMkdirBatch || std::next(it) == parents.end()) {
      if (auto made = run_resolving(conn, script, folder); !made) return fail(made.error());
      in_batch = 0;
    }
  }
  return {};
}

Result<> write_through_temporary(std::string_view host_id, std::string_view folder, std::string_view relative,
                                 std::string_view bytes, bool make_parent, const ByteProgress& progress) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  auto path = join_remote_path(folder, *rel);
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  // Comes before the resolution below, which asks the host about the parent folder. A file
  // directly in the server folder has no parent to make.
  if (make_parent && rel->find('/') != std::string::npos)
    if (auto made = make_parents_on_host(**conn, folder, {parent_of(*rel)}); !made) return made;
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  // Built from the joined path for messages; the name written to is built from the resolved path
  // below.
  std::string shown = uploading_name(*path);
  // the file's own name is taken as it is: a link there is replaced, never written through
  auto at = resolve_on_host(**sftp, folder, *rel, LastPart::AsItIs);
  if (!at) return fail(failed_at(shown, kCannotMake, at.error()));
  std::string temporary = uploading_name(at->real);
  if (auto written = ssh_sftp_write_with_progress(**sftp, temporary, bytes, progress, shown); !written) return written;
  // The target is touched only after the whole content was written and closed under the temporary
  // name, so a failed transfer leaves the old file as it was.
  if (auto moved = moved_into_place(**conn, temporary, at->real, *path); !moved) return fail(moved.error());
  return {};
}

}  // namespace

// Makes no folders: a missing parent is an error here, whereas both uploads below make it first.
Result<> ssh_write_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                        std::string_view bytes) {
  return write_through_temporary(host_id, folder, relative, bytes, false, {});
}

Result<> ssh_upload_file_with_progress(std::string_view host_id, std::string_view folder,
                                       std::string_view relative, std::string_view bytes,
                                       const ByteProgress& progress) {
  return write_through_temporary(host_id, folder, relative, bytes, true, progress);
}

Result<> ssh_upload_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                         std::string_view bytes) {
  return write_through_temporary(host_id, folder, relative, bytes, true, {});
}

Result<uint64_t> ssh_upload_dir(const std::vector<RemoteUpload>& list, std::string_view host_id,
                                std::string_view folder, const FileProgress& progress) {
  // every path of the list lies below the server folder: made there with join_remote_path
  std::string root = *join_remote_path(folder, "");
  // The trailing "/" keeps "/srv/app2/x" from passing for root "/srv/app"; the root "/" already
  // ends in one.
  std::string prefix = root == "/" ? root : root + "/";
  std::set<std::string> parents;
  for (const RemoteUpload& entry : list) {
    // The whole list is checked before the connection is made, so one entry outside the folder
    // means that nothing is written.
    if (!entry.remote.starts_with(prefix)) return fail(std::string(kPathOutsideServerFolder));
    // "/srv/app/a/b.txt" becomes "a/b.txt" and then "a". The set keeps one entry however many
    // files share a folder, and files directly in the root add none.
    std::string rel = parent_of(entry.remote.substr(prefix.size()));
    if (!rel.empty()) parents.insert(rel);
  }
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  if (auto made = make_parents_on_host(**conn, folder, parents); !made) return fail(made.error());
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  uint64_t done = 0;
  for (const RemoteUpload& entry : list) {
    std::string name = to_utf8_lossy(entry.local.filename().string());
    // Files are held in memory whole, but one at a time. The first failure ends the upload, and
    // the files written before it stay on the host.
    auto bytes = read_whole_file(entry.local);
    if (!bytes) return fail(bytes.error());
    if (auto written = ssh_sftp_write(**sftp, entry.remote, *bytes); !written) return fail(written.error());
    ++done;
    // Called after a file is written, so `done` runs from 1 to the size of the list.
    if (progress) progress(done, list.size(), name);
  }
  return done;
}

namespace {

// Whether the path is a folder (a link followed or not); a missing path is
// none, not an error.
Result<std::optional<bool>> folder_or_not(std::string_view host_id, std::string_view folder,
                                          std::string_view relative, bool follow) {
  // Three answers besides an error: no value for a missing path, true for a folder, false for
  // anything else.
  constexpr std::string_view kCannotCheck = "을(를) 확인할 수 없어요: ";
  auto shared = shared_at(host_id, folder, relative, follow ? LastPart::Followed : LastPart::AsItIs, kCannotCheck);
  if (!shared) {
    // A missing path can show up while it is resolved or only at the stat below, so both places
    // turn it into the empty answer.
    if (is_not_found_error(shared.error())) return std::optional<bool>();
    return fail(shared.error());
  }
  const HostPath& at = shared->at;
  // Without following, `real` ends in the unresolved name and lstat describes the link itself, so
  // a link to a folder is not a folder here.
  auto attributes = ssh_sftp_failed(*shared->conn, follow ? shared->sftp->stat(at.real) : shared->sftp->lstat(at.real));
  if (!attributes) {
    if (is_not_found_error(attributes.error())) return std::optional<bool>();
    return fail(at.joined + std::string(kCannotCheck) + attributes.error());
  }
  return std::optional<bool>(attributes->directory);
}

}  // namespace

// Writes to `fd` from its current position and leaves it open for the caller. After a failure the
// bytes already written stay in it.
Result<> ssh_download_to(std::string_view host_id, std::string_view folder, std::string_view relative, int fd,
                         const ByteProgress& progress) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  auto at = resolve_on_host(**sftp, folder, relative, LastPart::Followed);
  if (!at) return fail(failed_at(*path, kCannotOpen, at.error()));
  auto attributes = (*sftp)->stat(at->real);
  if (!attributes) return fail(*path + std::string(kCannotOpen) + attributes.error());
  if (!attributes->regular) return fail(std::string(files::kNotAFile));
  uint64_t total = attributes->size;
  auto file = (*sftp)->open_read(at->real);
  if (!file) return fail(*path + std::string(kCannotOpen) + file.error());
  uint64_t done = 0;
  // Keeps a failed local write apart from a failed remote read, as both end read_to_end with an
  // error.
  std::string local_failure;
  auto read = file->read_to_end(
      [&](std::string_view rest) -> Result<> {
        // Taken now because `rest` is used up by the loop.
        size_t size = rest.size();
        while (!rest.empty()) {
          // write may take fewer bytes than offered: of 100 it may take 60, and the loop offers
          // the remaining 40. An interrupted call is repeated before the general error test, which
          // would otherwise end the download.
          ssize_t n = ::write(fd, rest.data(), rest.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(local_failure = os_error(errno));
          rest.remove_prefix(static_cast<size_t>(n));
        }
        done += size;
        if (progress) progress(done, total);
        return {};
      },
      total);
  // Tested first, so that a full local disk is not reported as a file the host could not read.
  if (!local_failure.empty()) return fail(local_failure);
  if (!read) return fail(*path + std::string(kCannotRead) + read.error());
  return {};
}

Result<bool> ssh_stat(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto found = folder_or_not(host_id, folder, relative, true);
  if (!found) return fail(found.error());
  // A missing path counts as no folder; a link to a folder counts as one.
  return found->value_or(false);
}

// Does not follow a link at the path, so a link is reported as File even when it points to a
// folder or to nothing.
Result<RemoteKind> ssh_kind(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto found = folder_or_not(host_id, folder, relative, false);
  if (!found) return fail(found.error());
  if (!*found) return RemoteKind::Absent;
  return **found ? RemoteKind::Folder : RemoteKind::File;
}

Result<std::vector<FileRow>> ssh_list_dir(std::string_view host_id, std::string_view folder,
                                          std::string_view relative) {
  auto shared = shared_at(host_id, folder, relative, LastPart::Followed, kCannotOpen);
  if (!shared) return fail(shared.error());
  auto listed = shared->sftp->list_dir(shared->at.real);
  if (!listed)
    return ssh_sftp_failed<std::vector<FileRow>>(*shared->conn,
                                                 fail(shared->at.joined + std::string(kCannotOpen) + listed.error()));
  std::vector<FileRow> rows;
  rows.reserve(listed->size());
  for (SftpEntry& entry : *listed) {
    // pipes, sockets and devices are left out, as the local listings leave them
    const SftpAttributes& a = entry.attributes;
    // 0170000 masks the file type bits of a POSIX mode. When they are all zero the host gave no
    // type, and the entry is kept.
    if ((a.permissions & 0170000) != 0 && !a.directory && !a.regular && !a.link) continue;
    rows.push_back({std::move(entry.name), a.directory, a.size, a.modified});
  }
  sort_file_rows(rows);
  return rows;
}

std::string something_there_text(std::string_view target) {
  return std::string(target) + "에 이미 무언가 있어요. 다른 이름을 골라주세요.";
}

// Takes full host paths and resolves nothing, so checking that they lie in the server folder is up
// to the caller. False means the target was taken and the source left alone; an error means the
// move failed.
Result<bool> ssh_move_unless_taken(SshConnection& conn, const std::string& source, const std::string& target) {
  auto out = ssh_run(conn, "s=" + shell_quote(source) + "; t=" + shell_quote(target) + "; " + move_unless_taken_script());
  if (!out) return fail(out.error());
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  return text->find(kTakenMarker) == std::string::npos;
}

Result<bool> ssh_rename_unless_taken(std::string_view host_id, std::string_view folder, std::string_view from,
                                     std::string_view to) {
  auto source = remote_relative_path(from);
  if (!source) return fail(source.error());
  auto target = remote_relative_path(to);
  if (!target) return fail(target.error());
  // the server folder itself is never moved
  if (source->empty() || target->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  // a link moves as the link: only the folders on the way are resolved
  std::string script = host_root_script(folder) + host_path_script("s", *source, LastPart::AsItIs) +
                       host_path_script("t", *target, LastPart::AsItIs) + move_unless_taken_script();
  auto text = run_resolving(**conn, script, folder);
  if (!text) return fail(text.error());
  return text->find(kTakenMarker) == std::string::npos;
}

Result<> ssh_rename_path(std::string_view host_id, std::string_view folder, std::string_view from,
                         std::string_view to) {
  auto moved = ssh_rename_unless_taken(host_id, folder, from, to);
  if (!moved) return fail(moved.error());
  // The join is read without a test because `to` already passed the same check in the call above.
  if (!*moved) return fail(something_there_text(*join_remote_path(folder, to)));
  return {};
}

Result<std::string> ssh_tail_text(std::string_view host_id, std::string_view folder, std::string_view relative,
                                  size_t count) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  std::string path = *join_remote_path(folder, *rel);
  // Apart from the two statuses of the path scripts, so the three outcomes can be told apart
  // below.
  constexpr int kTailMissing = 3;
  // The test admits only a readable regular file, so a FIFO cannot block the read. zcat is chosen
  // by the name as given, not by that of a link's target.
  std::string script = host_root_script(folder) + host_path_script("f", *rel, LastPart::Followed) +
                       "[ -f \"$f\" ] && [ -r \"$f\" ] || exit " + std::to_string(kTailMissing) + "\n" +
                       (rel->ends_with(".gz") ? "zcat" : "cat") + " -- \"$f\" 2>/dev/null | tail -n " +
                       std::to_string(count) + "\n";
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  // Run directly and not through run_resolving, because status 3 has a meaning of its own here.
  auto run = ssh_run(**conn, script);
  if (!run) return fail(run.error());
  if (run->status == kTailMissing || run->status == kHostFolderMissing)
    return fail(path + std::string(kCannotOpen), os_error(ENOENT));
  if (run->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  return std::move(run->out);
}

void ssh_remove_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  // For callers with no use for the outcome: a failure is dropped.
  static_cast<void>(ssh_delete_file(host_id, folder, relative));
}

Result<> ssh_delete_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  // Refuses the server folder itself before any connection is made.
  if (rel->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  // rm -f succeeds when the path is already gone, so a repeated delete is no error. Without -r a
  // folder is refused, and a link is removed without touching what it points to.
  std::string script = host_root_script(folder) + host_path_script("v", *rel, LastPart::AsItIs) + "rm -f -- \"$v\"";
  if (auto removed = run_resolving(**conn, script, folder); !removed) return fail(removed.error());
  return {};
}

Result<> ssh_make_folder(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto shared = shared_at(host_id, folder, relative, LastPart::AsItIs, kCannotMake);
  if (!shared) return fail(shared.error());
  // Makes one level only: SFTP's mkdir fails when the parent is missing or the name is taken.
  // ssh_new_folder makes the parents too and reports a taken name as false.
  auto made = ssh_sftp_failed(*shared->conn, shared->sftp->mkdir(shared->at.real));
  if (!made) return fail(shared->at.joined + std::string(kCannotMake) + made.error());
  return {};
}

Result<bool> ssh_new_folder(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return false;  // the server folder is there
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  // mkdir -p succeeds on a folder that exists, so the test has to come first for the caller to
  // learn that nothing new was made.
  std::string script = host_root_script(folder) + host_path_script("v", *rel, LastPart::AsItIs) +
                       "if [ -e \"$v\" ] || [ -L \"$v\" ]; then echo " + std::string(kTakenMarker) +
                       "; exit 0; fi; mkdir -p -- \"$v\"";
  auto text = run_resolving(**conn, script, folder);
  if (!text) return fail(text.error());
  return text->find(kTakenMarker) == std::string::npos;
}

}  // namespace ov
