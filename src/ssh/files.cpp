#include "ssh/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "base/text.hpp"
#include "core/file_pieces.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/part_file.hpp"
#include "core/random_token.hpp"
#include "files/instance_files.hpp"
#include "platform/open_beneath.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/sftp.hpp"
#include "ssh/sftp_wire.hpp"
#include "ssh/working_files.hpp"

namespace ov {
namespace {

constexpr std::string_view kCannotOpen = "을(를) 열 수 없어요: ";
constexpr std::string_view kCannotRead = "을(를) 읽을 수 없어요: ";
constexpr std::string_view kCannotMake = "을(를) 만들 수 없어요: ";
constexpr std::string_view kCannotWrite = "에 쓸 수 없어요: ";
constexpr std::string_view kTakenMarker = "OSTRIVELKANE-TAKEN";
constexpr std::string_view kReplacedMarker = "OSTRIVELKANE-REPLACED";

// One fair semaphore of 8 per host id, never removed, so a wait always ends.
std::shared_ptr<FairSlots> read_permits_of(std::string_view host_id) {
  static std::mutex lock;
  static auto* table = new std::map<std::string, std::shared_ptr<FairSlots>, std::less<>>;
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
    bytes.append(piece.substr(0, static_cast<size_t>(cap + 1 - bytes.size())));
    if (bytes.size() > cap) return fail("past the cap");  // the caller refuses it
    return {};
  });
  if (!read && bytes.size() <= cap) return fail(read.error());
  if (auto closed = file->close(); !closed && bytes.size() <= cap) return fail(closed.error());
  return bytes;
}

// The connection for a call on a server folder, with what earlier jobs
// there left behind swept first.
Result<std::shared_ptr<SshConnection>> connect_to_folder(std::string_view host_id, std::string_view folder) {
  auto conn = ssh_connect(host_id);
  if (conn) sweep_working_files(**conn, host_id, folder);
  return conn;
}

// `path` + `sentence` + the error, but a path refused for leading outside
// the folder says only that.
std::string failed_at(std::string_view path, std::string_view sentence, const std::string& error) {
  if (error == kPathOutsideServerFolder) return error;
  return std::string(path) + std::string(sentence) + error;
}

// The statuses of a script that resolved paths on the host, as errors; the
// output otherwise, as check_ssh_output gives it.
Result<std::string> run_resolving(SshConnection& conn, const std::string& script, std::string_view folder) {
  auto out = ssh_run(conn, script);
  if (!out) return fail(out.error());
  if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  if (out->status == kHostFolderMissing) return fail(host_folder(folder) + std::string(kCannotOpen), msg::failure_reason(ENOENT));
  return check_ssh_output(std::move(*out));
}

// Shell text, with $s and $t set, that moves $s to $t unless something is
// at $t, even a dangling link; it prints kTakenMarker when it left both
// alone. `mv -n` exits 0 when it leaves an existing target alone: so it
// looks first, and a source still there afterwards means something took
// the target meanwhile.
std::string move_unless_taken_script() {
  std::string marker(kTakenMarker);
  return "if [ -e \"$t\" ] || [ -L \"$t\" ]; then echo " + marker + "; exit 0; fi; mv -n -T -- \"$s\" \"$t\" || exit $?; "
         "if [ -e \"$s\" ] || [ -L \"$s\" ]; then echo " + marker + "; fi";
}

// How a finished working file is put in place, and what came of it.
enum class Landed { InPlace, Taken, Replaced };

// Moves the working file over the target (a file or a link there replaced).
// `mv` would put it into a folder (or a link to one) of the target's name
// and report success: such a target is Taken. A file that another writer
// put in place in the moment after the move is Replaced: this write's bytes
// are not what is there. The working file goes whenever the move fails.
std::string moved_over_script(const std::string& temporary, const std::string& target) {
  std::string taken(kTakenMarker);
  return "f=" + shell_quote(temporary) + "; t=" + shell_quote(target) + "\n"
         "if [ -d \"$t\" ]; then rm -f -- \"$f\"; echo " + taken + "; exit 0; fi\n"
         "i=$(stat -c %d:%i -- \"$f\" 2>/dev/null)\n"
         "mv -f -T -- \"$f\" \"$t\" || { s=$?; rm -f -- \"$f\"; exit $s; }\n"
         "[ -z \"$i\" ] || [ \"$(stat -c %d:%i -- \"$t\" 2>/dev/null)\" = \"$i\" ] || echo " +
         std::string(kReplacedMarker) + "\n";
}

// Puts the working file at the target only where nothing is, even a
// dangling link: Taken otherwise, the working file gone. A hard link never
// replaces; a file system without them gets `mv -n`, which is checked after.
std::string moved_where_free_script(const std::string& temporary, const std::string& target) {
  std::string taken = "then rm -f -- \"$f\"; echo " + std::string(kTakenMarker) + "; exit 0; fi\n";
  return "f=" + shell_quote(temporary) + "; t=" + shell_quote(target) + "\n"
         "if [ -e \"$t\" ] || [ -L \"$t\" ]; " + taken +
         "if ln -T -- \"$f\" \"$t\" 2>/dev/null; then rm -f -- \"$f\"; exit 0; fi\n"
         "if [ -e \"$t\" ] || [ -L \"$t\" ]; " + taken +
         "mv -n -T -- \"$f\" \"$t\" || { s=$?; rm -f -- \"$f\"; exit $s; }\n"
         "if [ -e \"$f\" ] || [ -L \"$f\" ]; " + taken;
}

// Runs one of the scripts above; a failure names `shown`.
Result<Landed> land_on_host(SshConnection& conn, const std::string& script, std::string_view shown) {
  auto out = ssh_run(conn, script);
  if (!out) return fail(std::string(shown) + std::string(kCannotWrite) + out.error());
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  if (text->find(kTakenMarker) != std::string::npos) return Landed::Taken;
  if (text->find(kReplacedMarker) != std::string::npos) return Landed::Replaced;
  return Landed::InPlace;
}

std::string parent_of(std::string_view path) { return std::string(split_last_slash(path).first); }

// Whether `path`, as the host resolved it, is `root` or lies below it.
bool lies_in(std::string_view root, std::string_view path) {
  if (root == "/") return path.starts_with('/');
  return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

// A checked path on the host, resolved there, with the host's connection
// and shared SFTP session.
struct SharedAt {
  HostPath at;
  std::shared_ptr<SshConnection> conn;
  std::shared_ptr<SftpHandle> sftp;
};

// A resolution that fails reads as `sentence` after the path, as a failed
// step on it would.
Result<SharedAt> shared_at(std::string_view host_id, std::string_view folder, std::string_view relative, LastPart last,
                           std::string_view sentence) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = connect_to_folder(host_id, folder);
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

Result<HostPath> resolve_on_host(SftpHandle& sftp, std::string_view folder, std::string_view relative, LastPart last) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  std::string root = *join_remote_path(folder, "");
  HostPath at{*join_remote_path(folder, *rel), {}};
  std::string asked = root, name;
  if (!rel->empty()) {
    if (last == LastPart::Followed) {
      asked = at.joined;
    } else {
      auto [parent, last_name] = split_last_slash(*rel);
      name = last_name;
      if (!parent.empty()) asked = *join_remote_path(folder, parent);
    }
  }
  auto real = sftp.realpaths({root, asked});
  if (!real[0]) return fail(real[0].error());
  if (!real[1]) return fail(real[1].error());
  if (!lies_in(*real[0], *real[1])) return fail(std::string(kPathOutsideServerFolder));
  at.root = *real[0];
  at.real = std::move(*real[1]);
  if (!name.empty()) at.real = (at.real == "/" ? "" : at.real) + "/" + name;
  return at;
}

std::string too_large_text(uint64_t cap) {
  return "이 파일은 너무 커서 앱에서 열 수 없어요(" + std::to_string(cap / (1024 * 1024)) + "MB 넘음).";
}

std::expected<std::string, RemoteReadError> ssh_read_file(std::string_view host_id, std::string_view folder,
                                                          std::string_view relative, uint64_t cap) {
  auto refuse = [](std::string text, bool too_large = false) {
    return std::unexpected(RemoteReadError{std::move(text), too_large});
  };
  auto path = join_remote_path(folder, relative);
  if (!path) return refuse(path.error());
  FairSlots::Permit permit = read_permits_of(host_id)->acquire();
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return refuse(conn.error());
  std::string last;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sftp = ssh_session(**conn);
    if (!sftp) return refuse(sftp.error());
    bool too_large = false;
    std::string error;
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
      too_large = true;
    } else if (auto bytes = read_capped(**sftp, at->real, cap); !bytes) {
      error = *path + std::string(kCannotRead) + bytes.error();
    } else if (bytes->size() > cap) {
      too_large = true;
    } else {
      return std::move(*bytes);
    }
    if (too_large) return refuse(too_large_text(cap), true);
    if (is_not_found_error(error)) return refuse(std::move(error));
    ssh_drop_session(**conn);
    last = std::move(error);
  }
  return refuse(std::move(last));
}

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
  if (bytes->size() > kSshTextReadCap) return fail(too_large_text(kSshTextReadCap));
  return to_utf8_lossy(*bytes);
}

std::string uploading_name(std::string_view remote_path) {
  auto [folder, name] = split_last_slash(remote_path);
  std::string hidden = "." + std::string(name) + ".uploading";
  return remote_path.find('/') == std::string_view::npos ? hidden : std::string(folder) + "/" + hidden;
}

namespace {

// Less room than this left to the user, or no file left to make, is a full disk.
constexpr uint64_t kFullBelowBytes = 1u << 20;

}  // namespace

bool host_disk_full(SftpHandle& sftp, std::string_view folder) {
  auto space = sftp.space(folder.empty() ? "." : folder);
  return space && (space->free_bytes < kFullBelowBytes || (space->files > 0 && space->free_files == 0));
}

namespace {

// Why a write into `path` failed. SFTP says only "Failure" for a full disk
// (or quota), so its file system is asked, while the working file still
// holds what it took, how much room is left.
std::string write_failure_reason(SftpHandle& sftp, std::string_view path, std::string error) {
  if (error != sftp_wire::status_text(sftp_wire::kFailure)) return error;
  if (host_disk_full(sftp, parent_of(path))) return std::string(msg::kHostDiskFull);
  return error;
}

}  // namespace

Result<> ssh_sftp_write_pieces(SftpHandle& sftp, std::string_view path, uint64_t total, const PieceSource& next,
                               const ByteProgress& progress, std::string_view shown, Opening opening) {
  if (shown.empty()) shown = path;
  auto failed = [&](std::string_view sentence, std::string error) {
    return fail(std::string(shown) + std::string(sentence) + write_failure_reason(sftp, path, std::move(error)));
  };
  if (opening == Opening::Replace)
    if (auto there = sftp.lstat(path); there && there->link) static_cast<void>(sftp.remove(path));
  auto file = opening == Opening::Fresh ? sftp.open_new(path) : sftp.open_write(path);
  if (!file) return failed(kCannotMake, file.error());
  uint64_t sent = 0;
  if (progress) progress(0, total);
  for (;;) {
    auto piece = next();
    if (!piece) return fail(piece.error());
    if (piece->empty()) break;
    if (auto written = file->send(*piece); !written) return failed(kCannotWrite, written.error());
    sent += piece->size();
    if (progress) progress(sent, std::max(total, sent));
  }
  if (auto settled = file->settle(); !settled) return failed(kCannotWrite, settled.error());
  if (auto closed = file->close(); !closed) return failed("을(를) 닫을 수 없어요: ", closed.error());
  return {};
}

Result<> ssh_sftp_write_with_progress(SftpHandle& sftp, std::string_view path, std::string_view bytes,
                                      const ByteProgress& progress, std::string_view shown) {
  return ssh_sftp_write_pieces(sftp, path, bytes.size(), pieces_of(bytes), progress, shown);
}

Result<> ssh_sftp_write(SftpHandle& sftp, std::string_view path, std::string_view bytes) {
  return ssh_sftp_write_with_progress(sftp, path, bytes, {});
}

namespace {

// The relative path of `real` below the server folder's real path `root`.
std::string below(std::string_view root, std::string_view real) {
  if (root == "/") return std::string(real.substr(1));
  return std::string(real.substr(std::min(real.size(), root.size() + 1)));
}

// Every folder on the way to each of `folders`, parents first.
std::set<std::string> with_their_parents(const std::set<std::string>& folders) {
  std::set<std::string> all;
  for (const std::string& folder : folders)
    for (size_t slash = folder.find('/'); ; slash = folder.find('/', slash + 1)) {
      all.insert(folder.substr(0, slash));
      if (slash == std::string::npos) break;
    }
  return all;
}

// Makes the folders below the server folder that are missing, each (and
// every folder on its way) resolved on the host and refused when it leads
// outside, one script per 100 folders. `made` hears the ones it made, also
// when a later one fails.
Result<> make_parents_on_host(SshConnection& conn, std::string_view folder, const std::set<std::string>& parents,
                              std::vector<std::string>& made) {
  std::vector<std::string> batch;
  std::set<std::string> all = with_their_parents(parents);
  for (auto it = all.begin(); it != all.end(); ++it) {
    batch.push_back(*it);
    if (batch.size() < kMkdirBatch && std::next(it) != all.end()) continue;
    std::string script = host_root_script(folder);
    // one that another writer makes in the same moment is there as well as
    // one made here; only what this call made is its own to take away
    for (size_t i = 0; i < batch.size(); ++i) {
      std::string mine = "echo " + std::to_string(i);
      script += host_path_script("v", batch[i], LastPart::Followed) + "[ -d \"$v\" ] || { if mkdir -- \"$v\" 2>/dev/null; then " +
                mine + "; elif [ ! -d \"$v\" ]; then mkdir -- \"$v\" || exit $?; " + mine + "; fi; }; ";
    }
    auto out = ssh_run(conn, script);
    if (out)
      for (const std::string& line : split_lines(out->out))
        if (auto index = parse_whole_number<size_t>(line); index && *index < batch.size()) made.push_back(batch[*index]);
    if (!out) return fail(out.error());
    if (out->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
    if (out->status == kHostFolderMissing) return fail(host_folder(folder) + std::string(kCannotOpen), msg::failure_reason(ENOENT));
    if (out->status != 0 && says_disk_full(out->err)) return fail(msg::kCannotCreateFolder, msg::kHostDiskFull);
    if (auto checked = check_ssh_output(std::move(*out)); !checked) return fail(checked.error());
    batch.clear();
  }
  return {};
}

// The file a save replaces: the path as it is, or, when it is a link to a
// file, the file it leads to inside the server folder. A link whose target
// is missing is refused like a missing file, never replaced; one to a
// folder stays in the way as a folder would.
Result<std::string> save_target(SftpHandle& sftp, const HostPath& at) {
  auto there = sftp.lstat(at.real);
  if (!there || !there->link) return at.real;
  auto target = sftp.stat(at.real);
  if (!target) {
    if (is_not_found_error(target.error())) return fail(std::string(files::kNoSuchFile));
    return fail(target.error());
  }
  if (target->directory) return at.real;
  auto real = sftp.realpath(at.real);
  if (!real) return fail(real.error());
  if (!lies_in(at.root, *real)) return fail(std::string(kPathOutsideServerFolder));
  return *real;
}

struct WriteAsked {
  bool make_parent = false;
  bool follow_link = false;     // a save: through a link inside the folder, as the local branch does
  bool only_where_free = false;  // an added file: never over an item that turned up meanwhile
};

// A working name of the write's own beside `target`, so that writers of one
// file (two apps, two windows) never write into one working file.
std::string own_uploading_name(std::string_view target) {
  auto [folder, name] = split_last_slash(target);
  std::string own = working_upload_name(name);
  return target.find('/') == std::string_view::npos ? own : std::string(folder) + "/" + own;
}

// The bytes go into a working name of the write's own beside the target,
// created exclusively, which one command then moves into place. A write
// that fails takes its working file away while the link answers; otherwise
// the next call on the folder does. False when the target was taken and
// `only_where_free` left it alone.
Result<bool> write_through_temporary(std::string_view host_id, std::string_view folder, std::string_view relative,
                                     uint64_t total, const PieceSource& pieces, WriteAsked how,
                                     const ByteProgress& progress) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  auto path = join_remote_path(folder, *rel);
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return fail(conn.error());
  std::vector<std::string> made;
  // what fails before the write takes away the folders it made
  auto give_up = [&](std::string why) {
    WorkingFiles(host_id, folder, {}, made).discard(**conn);
    return fail(std::move(why));
  };
  if (how.make_parent && rel->find('/') != std::string::npos)
    if (auto parents = make_parents_on_host(**conn, folder, {parent_of(*rel)}, made); !parents)
      return give_up(parents.error());
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return give_up(*path + std::string(kCannotWrite) + sftp.error());
  std::string shown = uploading_name(*path);
  // an upload takes the file's own name as it is: a link there is replaced, never written through
  auto at = resolve_on_host(**sftp, folder, *rel, LastPart::AsItIs);
  if (!at) return give_up(failed_at(shown, kCannotMake, at.error()));
  auto target = how.follow_link ? save_target(**sftp, *at) : Result<std::string>(at->real);
  if (!target) {
    if (target.error() == files::kNoSuchFile) return give_up(target.error());
    return give_up(failed_at(shown, kCannotMake, target.error()));
  }
  std::string temporary = own_uploading_name(*target);
  WorkingFiles held(host_id, folder, {below(at->root, temporary)}, made);
  auto landed = [&]() -> Result<Landed> {
    if (auto written = ssh_sftp_write_pieces(**sftp, temporary, total, pieces, progress, shown, Opening::Fresh);
        !written)
      return fail(written.error());
    return land_on_host(**conn, how.only_where_free ? moved_where_free_script(temporary, *target)
                                                    : moved_over_script(temporary, *target),
                        *path);
  }();
  if (!landed) {
    // the working file goes over SFTP too, which needs no shell: a host
    // that runs no command (or not ours) keeps none of it
    auto removed = (*sftp)->remove(temporary);
    if ((removed || is_not_found_error(removed.error())) && made.empty()) held.done();
    else held.discard(**conn);
    return fail(landed.error());
  }
  // the script took the working file away whatever came of it
  held.done();
  if (*landed == Landed::Taken && !how.only_where_free) return fail(something_there_text(*path));
  if (*landed == Landed::Replaced) return fail(replaced_meanwhile_text(*path));
  return *landed == Landed::InPlace;
}

Result<> written_whole(Result<bool> written) {
  if (!written) return fail(written.error());
  return {};
}

}  // namespace

std::string replaced_meanwhile_text(std::string_view path) {
  return std::string(path) + "을(를) 다른 곳에서 같은 때에 저장해서, 방금 저장한 내용이 남지 않았어요. 파일을 다시 열어 확인해주세요.";
}

Result<> ssh_write_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                        std::string_view bytes) {
  return written_whole(
      write_through_temporary(host_id, folder, relative, bytes.size(), pieces_of(bytes), {.follow_link = true}, {}));
}

Result<> ssh_upload_file_with_progress(std::string_view host_id, std::string_view folder,
                                       std::string_view relative, std::string_view bytes,
                                       const ByteProgress& progress) {
  return written_whole(write_through_temporary(host_id, folder, relative, bytes.size(), pieces_of(bytes),
                                               {.make_parent = true}, progress));
}

Result<> ssh_upload_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                         std::string_view bytes) {
  return ssh_upload_file_with_progress(host_id, folder, relative, bytes, {});
}

Result<bool> ssh_add_pieces(std::string_view host_id, std::string_view folder, std::string_view relative,
                            uint64_t total, const PieceSource& pieces, const ByteProgress& progress) {
  return write_through_temporary(host_id, folder, relative, total, pieces,
                                 {.make_parent = true, .only_where_free = true}, progress);
}

namespace {

constexpr size_t kRequestsAtOnce = 1024;

// The lstat of each path, asked in rounds of kRequestsAtOnce.
std::vector<Result<SftpAttributes>> lstats_of(SftpHandle& sftp, const std::vector<std::string>& paths) {
  std::vector<Result<SftpAttributes>> out;
  out.reserve(paths.size());
  for (size_t at = 0; at < paths.size(); at += kRequestsAtOnce) {
    std::vector<std::string> round(paths.begin() + static_cast<ptrdiff_t>(at),
                                   paths.begin() + static_cast<ptrdiff_t>(std::min(paths.size(), at + kRequestsAtOnce)));
    for (auto& answer : sftp.lstats(round)) out.push_back(std::move(answer));
  }
  return out;
}

// Moves each working file to its target: over what was there at the look
// (`taken`: a file or link there replaced), and only where nothing is for the
// rest, so that a file another writer put there since stays and the upload
// fails on it. A host without posix-rename gets a plain rename for those
// that replace too, after their target was removed. The first failure, with
// its target's path.
Result<> rename_into_place(SftpHandle& sftp, const std::vector<std::pair<std::string, std::string>>& moves,
                           const std::vector<bool>& taken) {
  using Moves = std::vector<std::pair<std::string, std::string>>;
  const std::string unsupported = sftp_wire::status_text(sftp_wire::kUnsupported);
  bool replacing = true;
  auto failed_at = [&](const std::string& target, const std::string& why) {
    // a plain rename never replaces: what stands there came meanwhile
    if (auto there = sftp.lstat(target); there) return fail(something_there_text(target));
    return fail(target + std::string(kCannotWrite) + why);
  };
  for (size_t at = 0; at < moves.size(); at += kRequestsAtOnce) {
    size_t end = std::min(moves.size(), at + kRequestsAtOnce);
    Moves over, fresh;
    for (size_t i = at; i < end; ++i) (taken[i] ? over : fresh).push_back(moves[i]);
    std::vector<Result<>> answers;
    if (replacing && !over.empty()) {
      answers = sftp.renames(over, true);
      if (!answers.empty() && !answers.front() && answers.front().error() == unsupported) replacing = false;
    }
    if (!replacing && !over.empty()) {
      for (const auto& [from, to] : over) static_cast<void>(sftp.remove(to));
      answers = sftp.renames(over, false);
    }
    for (size_t i = 0; i < answers.size(); ++i)
      if (!answers[i]) return fail(over[i].second + std::string(kCannotWrite) + answers[i].error());
    answers = fresh.empty() ? std::vector<Result<>>{} : sftp.renames(fresh, false);
    for (size_t i = 0; i < answers.size(); ++i)
      if (!answers[i]) return failed_at(fresh[i].second, answers[i].error());
  }
  return {};
}

}  // namespace

Result<uint64_t> ssh_upload_dir(const std::vector<RemoteUpload>& list, std::string_view host_id,
                                std::string_view folder, const FileProgress& progress,
                                const std::vector<std::string>& made_for_it, bool replace) {
  // every path of the list lies below the server folder: made there with join_remote_path
  std::string root = *join_remote_path(folder, "");
  std::string prefix = root == "/" ? root : root + "/";
  std::set<std::string> parents;
  std::vector<std::string> working, working_below;
  // a name of its own for the working files of this folder upload
  std::string token = random_token(4);
  for (const RemoteUpload& entry : list) {
    if (!entry.remote.starts_with(prefix) || entry.remote.size() == prefix.size())
      return fail(std::string(kPathOutsideServerFolder));
    std::string rel = entry.remote.substr(prefix.size());
    if (std::string parent = parent_of(rel); !parent.empty()) parents.insert(parent);
    working.push_back(uploading_name(entry.remote + "." + token));
    working_below.push_back(working.back().substr(prefix.size()));
  }
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return fail(conn.error());
  std::vector<std::string> made = made_for_it;
  auto parents_made = make_parents_on_host(**conn, folder, parents, made);
  // from here on the upload lands whole or leaves nothing of its own behind
  WorkingFiles held(host_id, folder, std::move(working_below), std::move(made));
  auto sent = [&]() -> Result<> {
    if (!parents_made) return parents_made;
    auto sftp = ssh_open_sftp(**conn);
    if (!sftp) return fail(sftp.error());
    std::vector<std::string> targets;
    targets.reserve(list.size());
    for (const RemoteUpload& entry : list) targets.push_back(entry.remote);
    // a folder in a file's place fails the upload before a byte is sent
    std::vector<bool> taken;
    auto there = lstats_of(**sftp, targets);
    for (size_t i = 0; i < list.size(); ++i) {
      if (!there[i] && !is_not_found_error(there[i].error()))
        return fail(list[i].remote + std::string(kCannotMake) + there[i].error());
      if (there[i] && there[i]->directory) return fail(list[i].remote + std::string(kCannotMake) + msg::failure_reason(EISDIR));
      if (there[i] && !replace) return fail(something_there_text(list[i].remote));
      taken.push_back(bool(there[i]));
    }
    for (size_t i = 0; i < list.size(); ++i) {
      const RemoteUpload& entry = list[i];
      auto file = FilePieces::open(entry.local);
      if (!file) return fail(file.error());
      // the working name is the upload's own: nothing is there unless a stranger put it there
      if (auto written = ssh_sftp_write_pieces(**sftp, working[i], file->size(), [&] { return file->next(); }, {},
                                               entry.remote, Opening::Fresh);
          !written)
        return written;
      if (progress) progress(i + 1, list.size(), to_utf8_lossy(entry.local.filename().string()));
    }
    std::vector<std::pair<std::string, std::string>> moves;
    moves.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) moves.emplace_back(working[i], list[i].remote);
    return rename_into_place(**sftp, moves, taken);
  }();
  if (!sent) {
    held.discard(**conn);
    return fail(sent.error());
  }
  held.done();
  return list.size();
}

namespace {

// Whether the path is a folder (a link followed or not); a missing path is
// none, not an error.
Result<std::optional<SftpAttributes>> attributes_or_not(std::string_view host_id, std::string_view folder,
                                                        std::string_view relative, bool follow) {
  constexpr std::string_view kCannotCheck = "을(를) 확인할 수 없어요: ";
  auto shared = shared_at(host_id, folder, relative, follow ? LastPart::Followed : LastPart::AsItIs, kCannotCheck);
  if (!shared) {
    if (is_not_found_error(shared.error())) return std::optional<SftpAttributes>();
    return fail(shared.error());
  }
  const HostPath& at = shared->at;
  auto attributes = ssh_sftp_failed(*shared->conn, follow ? shared->sftp->stat(at.real) : shared->sftp->lstat(at.real));
  if (!attributes) {
    if (is_not_found_error(attributes.error())) return std::optional<SftpAttributes>();
    return fail(at.joined + std::string(kCannotCheck) + attributes.error());
  }
  return std::optional<SftpAttributes>(*attributes);
}

Result<std::optional<bool>> folder_or_not(std::string_view host_id, std::string_view folder,
                                          std::string_view relative, bool follow) {
  auto attributes = attributes_or_not(host_id, folder, relative, follow);
  if (!attributes) return fail(attributes.error());
  if (!*attributes) return std::optional<bool>();
  return std::optional<bool>((*attributes)->directory);
}

}  // namespace

Result<> ssh_download_to(std::string_view host_id, std::string_view folder, std::string_view relative, int fd,
                         const ByteProgress& progress) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = connect_to_folder(host_id, folder);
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
  std::string local_failure;
  auto read = file->read_to_end(
      [&](std::string_view rest) -> Result<> {
        size_t size = rest.size();
        while (!rest.empty()) {
          ssize_t n = ::write(fd, rest.data(), rest.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(local_failure = msg::failure_reason(errno));
          rest.remove_prefix(static_cast<size_t>(n));
        }
        done += size;
        if (progress) progress(done, total);
        return {};
      },
      total);
  if (!local_failure.empty()) return fail(local_failure);
  if (!read) return fail(*path + std::string(kCannotRead) + read.error());
  return {};
}

Result<std::optional<SftpAttributes>> ssh_attributes(std::string_view host_id, std::string_view folder,
                                                     std::string_view relative) {
  return attributes_or_not(host_id, folder, relative, true);
}

Result<bool> ssh_stat(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto found = folder_or_not(host_id, folder, relative, true);
  if (!found) return fail(found.error());
  return found->value_or(false);
}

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
    if ((a.permissions & 0170000) != 0 && !a.directory && !a.regular && !a.link) continue;
    rows.push_back({std::move(entry.name), a.directory, a.size, a.modified});
  }
  sort_file_rows(rows);
  return rows;
}

std::string something_there_text(std::string_view target) {
  return std::string(target) + "에 이미 무언가 있어요. 다른 이름을 골라주세요.";
}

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
  auto conn = connect_to_folder(host_id, folder);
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
  if (!*moved) return fail(something_there_text(*join_remote_path(folder, to)));
  return {};
}

Result<std::string> ssh_tail_text(std::string_view host_id, std::string_view folder, std::string_view relative,
                                  size_t count) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  std::string path = *join_remote_path(folder, *rel);
  constexpr int kTailMissing = 3, kTailNoFile = 4;
  // something there that is no regular file (a FIFO would hold `cat` for good) is told apart from nothing
  std::string script = host_root_script(folder) + host_path_script("f", *rel, LastPart::Followed) +
                       "[ -e \"$f\" ] || exit " + std::to_string(kTailMissing) + "\n[ -f \"$f\" ] || exit " +
                       std::to_string(kTailNoFile) + "\n[ -r \"$f\" ] || exit " + std::to_string(kTailMissing) + "\n" +
                       (rel->ends_with(".gz") ? "zcat" : "cat") + " -- \"$f\" 2>/dev/null | tail -n " +
                       std::to_string(count) + "\n";
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return fail(conn.error());
  auto run = ssh_run(**conn, script);
  if (!run) return fail(run.error());
  if (run->status == kTailMissing || run->status == kHostFolderMissing)
    return fail(path + std::string(kCannotOpen), msg::failure_reason(ENOENT));
  if (run->status == kTailNoFile) return fail(std::string(files::kNotAFile));
  if (run->status == kHostPathOutside) return fail(std::string(kPathOutsideServerFolder));
  return std::move(run->out);
}

void ssh_remove_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  static_cast<void>(ssh_delete_file(host_id, folder, relative));
}

Result<> ssh_delete_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return fail(std::string(msg::kMalformedFilePath));
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return fail(conn.error());
  std::string script = host_root_script(folder) + host_path_script("v", *rel, LastPart::AsItIs) + "rm -f -- \"$v\"";
  if (auto removed = run_resolving(**conn, script, folder); !removed) return fail(removed.error());
  return {};
}

Result<> ssh_make_folder(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto shared = shared_at(host_id, folder, relative, LastPart::AsItIs, kCannotMake);
  if (!shared) return fail(shared.error());
  auto made = ssh_sftp_failed(*shared->conn, shared->sftp->mkdir(shared->at.real));
  if (!made) return fail(shared->at.joined + std::string(kCannotMake) + made.error());
  return {};
}

Result<bool> ssh_new_folder(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return false;  // the server folder is there
  auto conn = connect_to_folder(host_id, folder);
  if (!conn) return fail(conn.error());
  std::string script = host_root_script(folder) + host_path_script("v", *rel, LastPart::AsItIs) +
                       "if [ -e \"$v\" ] || [ -L \"$v\" ]; then echo " + std::string(kTakenMarker) +
                       "; exit 0; fi; mkdir -p -- \"$v\"";
  auto text = run_resolving(**conn, script, folder);
  if (!text) return fail(text.error());
  return text->find(kTakenMarker) == std::string::npos;
}

}  // namespace ov
