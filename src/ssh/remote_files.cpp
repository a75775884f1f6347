#include "ssh/remote_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>

#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/text.hpp"
#include "core/whole_file.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/remote_path.hpp"
#include "ssh/sftp.hpp"

namespace ov {
namespace {

constexpr std::string_view kCannotOpen = "을(를) 열 수 없어요: ";
constexpr std::string_view kCannotRead = "을(를) 읽을 수 없어요: ";
constexpr std::string_view kTakenMarker = "OSTRIVELKANE-TAKEN";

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
  while (true) {
    uint64_t room = cap + 1 - std::min<uint64_t>(bytes.size(), cap + 1);
    if (room == 0) break;
    auto piece = file->read(static_cast<size_t>(std::min<uint64_t>(room, 4 * kSftpWriteChunk)));
    if (!piece) return fail(piece.error());
    if (piece->empty()) break;
    bytes += *piece;
  }
  if (auto closed = file->close(); !closed) return fail(closed.error());
  return bytes;
}

// `mv` puts a file into a folder (or a link to one) of the target's name,
// which would leave the target itself untouched and report success: such a
// target is refused, and the temporary file goes whenever the move fails.
Result<std::string> moved_into_place(SshConnection& conn, const std::string& temporary, const std::string& target) {
  std::string from = shell_quote(temporary), to = shell_quote(target);
  auto out = ssh_run(conn, "if [ -d " + to + " ]; then rm -f " + from + "; echo " + std::string(kTakenMarker) +
                               "; exit 0; fi; mv -f " + from + " " + to + " || { s=$?; rm -f " + from + "; exit $s; }");
  if (!out) return fail(out.error());
  auto text = check_ssh_output(std::move(*out));
  if (text && text->find(kTakenMarker) != std::string::npos) return fail(something_there_text(target));
  return text;
}

Result<> checked_run(SshConnection& conn, const std::string& command) {
  auto out = ssh_run(conn, command);
  if (!out) return fail(out.error());
  if (auto ok = check_ssh_output(std::move(*out)); !ok) return fail(ok.error());
  return {};
}

std::string parent_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// A checked path on the host with the host's connection and shared SFTP
// session.
struct SharedAt {
  std::string path;
  std::shared_ptr<SshConnection> conn;
  std::shared_ptr<SftpHandle> sftp;
};

Result<SharedAt> shared_at(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto sftp = ssh_session(**conn);
  if (!sftp) return fail(sftp.error());
  return SharedAt{std::move(*path), std::move(*conn), std::move(*sftp)};
}

}  // namespace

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
  auto conn = ssh_connect(host_id);
  if (!conn) return refuse(conn.error());
  std::string last;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sftp = ssh_session(**conn);
    if (!sftp) return refuse(sftp.error());
    bool too_large = false;
    std::string error;
    if (auto attributes = (*sftp)->stat(*path); !attributes) {
      error = *path + std::string(kCannotOpen) + attributes.error();
    } else if (attributes->size > cap) {
      too_large = true;
    } else if (auto bytes = read_capped(**sftp, *path, cap); !bytes) {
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
  auto at = shared_at(host_id, folder, relative);
  if (!at) return fail(at.error());
  auto attributes = at->sftp->stat(at->path);
  if (!attributes) return ssh_sftp_failed<std::string>(*at->conn, fail(at->path + std::string(kCannotOpen) + attributes.error()));
  if (attributes->size > kSshTextReadCap) return fail(too_large_text(kSshTextReadCap));
  auto bytes = read_capped(*at->sftp, at->path, kSshTextReadCap);
  if (!bytes) return ssh_sftp_failed<std::string>(*at->conn, fail(at->path + std::string(kCannotRead) + bytes.error()));
  if (bytes->size() > kSshTextReadCap) return fail(too_large_text(kSshTextReadCap));
  return to_utf8_lossy(*bytes);
}

std::string uploading_name(std::string_view remote_path) {
  size_t slash = remote_path.rfind('/');
  if (slash == std::string_view::npos) return "." + std::string(remote_path) + ".uploading";
  return std::string(remote_path.substr(0, slash)) + "/." + std::string(remote_path.substr(slash + 1)) + ".uploading";
}

Result<> ssh_sftp_write_with_progress(SftpHandle& sftp, std::string_view path, std::string_view bytes,
                                      const ByteProgress& progress) {
  auto file = sftp.open_write(path);
  if (!file) return fail(std::string(path) + "을(를) 만들 수 없어요: " + file.error());
  uint64_t total = bytes.size(), sent = 0;
  if (progress) progress(0, total);
  while (sent < total) {
    std::string_view piece = bytes.substr(sent, kSshWritePiece);
    if (auto written = file->write(piece); !written) return fail(std::string(path) + "에 쓸 수 없어요: " + written.error());
    sent += piece.size();
    if (progress) progress(sent, total);
  }
  if (auto closed = file->close(); !closed) return fail(std::string(path) + "을(를) 닫을 수 없어요: " + closed.error());
  return {};
}

Result<> ssh_sftp_write(SftpHandle& sftp, std::string_view path, std::string_view bytes) {
  return ssh_sftp_write_with_progress(sftp, path, bytes, {});
}

namespace {

Result<> write_through_temporary(std::string_view host_id, std::string_view folder, std::string_view relative,
                                 std::string_view bytes, bool make_parent, const ByteProgress& progress) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  if (make_parent && path->find('/') != std::string::npos)
    if (auto made = checked_run(**conn, "mkdir -p " + shell_quote(parent_of(*path))); !made) return made;
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  std::string temporary = uploading_name(*path);
  if (auto written = ssh_sftp_write_with_progress(**sftp, temporary, bytes, progress); !written) return written;
  if (auto moved = moved_into_place(**conn, temporary, *path); !moved) return fail(moved.error());
  return {};
}

}  // namespace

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
                                const FileProgress& progress) {
  std::set<std::string> parents;
  for (const RemoteUpload& entry : list)
    if (entry.remote.find('/') != std::string::npos) parents.insert(parent_of(entry.remote));
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  std::string batch;
  size_t in_batch = 0;
  for (auto it = parents.begin(); it != parents.end(); ++it) {
    batch += " " + shell_quote(*it);
    if (++in_batch == kMkdirBatch || std::next(it) == parents.end()) {
      if (auto made = checked_run(**conn, "mkdir -p" + batch); !made) return fail(made.error());
      batch.clear();
      in_batch = 0;
    }
  }
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  uint64_t done = 0;
  for (const RemoteUpload& entry : list) {
    std::string name = to_utf8_lossy(entry.local.filename().string());
    auto bytes = read_whole_file(entry.local);
    if (!bytes) return fail(bytes.error());
    if (auto written = ssh_sftp_write(**sftp, entry.remote, *bytes); !written) return fail(written.error());
    ++done;
    if (progress) progress(done, list.size(), name);
  }
  return done;
}

namespace {

// Whether the path is a folder (a link followed or not); a missing path is
// none, not an error.
Result<std::optional<bool>> folder_or_not(std::string_view host_id, std::string_view folder,
                                          std::string_view relative, bool follow) {
  auto at = shared_at(host_id, folder, relative);
  if (!at) return fail(at.error());
  auto attributes = ssh_sftp_failed(*at->conn, follow ? at->sftp->stat(at->path) : at->sftp->lstat(at->path));
  if (!attributes) {
    if (is_not_found_error(attributes.error())) return std::optional<bool>();
    return fail(at->path + "을(를) 확인할 수 없어요: " + attributes.error());
  }
  return std::optional<bool>((attributes->permissions & 0170000) == 0040000);
}

}  // namespace

Result<> ssh_download_to(std::string_view host_id, std::string_view folder, std::string_view relative, int fd,
                         const ByteProgress& progress) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto sftp = ssh_open_sftp(**conn);
  if (!sftp) return fail(sftp.error());
  uint64_t total = 0;
  if (auto attributes = (*sftp)->stat(*path)) total = attributes->size;
  auto file = (*sftp)->open_read(*path);
  if (!file) return fail(*path + std::string(kCannotOpen) + file.error());
  uint64_t done = 0;
  for (;;) {
    auto piece = file->read(4 * kSftpWriteChunk);
    if (!piece) return fail(*path + std::string(kCannotRead) + piece.error());
    if (piece->empty()) break;
    std::string_view rest = *piece;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(os_error(errno));
      rest.remove_prefix(static_cast<size_t>(n));
    }
    done += piece->size();
    if (progress) progress(done, total);
  }
  return {};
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
  auto at = shared_at(host_id, folder, relative);
  if (!at) return fail(at.error());
  auto listed = at->sftp->list_dir(at->path);
  if (!listed)
    return ssh_sftp_failed<std::vector<FileRow>>(*at->conn, fail(at->path + std::string(kCannotOpen) + listed.error()));
  std::vector<FileRow> rows;
  rows.reserve(listed->size());
  for (SftpEntry& entry : *listed) {
    bool directory = (entry.attributes.permissions & 0170000) == 0040000;
    rows.push_back({std::move(entry.name), directory, entry.attributes.size, entry.attributes.modified});
  }
  sort_file_rows(rows);
  return rows;
}

std::string something_there_text(std::string_view target) {
  return std::string(target) + "에 이미 무언가 있어요. 다른 이름을 골라주세요.";
}

Result<bool> ssh_move_unless_taken(SshConnection& conn, const std::string& source, const std::string& target) {
  // `mv -n` exits 0 when it leaves an existing target alone: look first, and
  // a source still there afterwards means something took the target meanwhile.
  std::string s = shell_quote(source), t = shell_quote(target);
  std::string marker(kTakenMarker);
  auto out = ssh_run(conn, "if [ -e " + t + " ] || [ -L " + t + " ]; then echo " + marker + "; exit 0; fi; mv -n -- " + s +
                               " " + t + " || exit $?; if [ -e " + s + " ] || [ -L " + s + " ]; then echo " + marker +
                               "; fi");
  if (!out) return fail(out.error());
  auto text = check_ssh_output(std::move(*out));
  if (!text) return fail(text.error());
  return text->find(kTakenMarker) == std::string::npos;
}

Result<> ssh_rename_path(std::string_view host_id, std::string_view folder, std::string_view from,
                         std::string_view to) {
  auto source = join_remote_path(folder, from);
  if (!source) return fail(source.error());
  auto target = join_remote_path(folder, to);
  if (!target) return fail(target.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto moved = ssh_move_unless_taken(**conn, *source, *target);
  if (!moved) return fail(moved.error());
  if (!*moved) return fail(something_there_text(*target));
  return {};
}

namespace {

// Exit statuses of the tail script below.
constexpr int kTailMissing = 3;
constexpr int kTailOutside = 4;

}  // namespace

Result<std::string> ssh_tail_text(std::string_view host_id, std::string_view folder, std::string_view relative,
                                  size_t count) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  std::string missing = std::to_string(kTailMissing), outside = std::to_string(kTailOutside);
  std::string script = "d=$(cd " + shell_quote(host_folder(folder)) + " && pwd -P) && f=$(realpath -e -- " +
                       shell_quote(*path) + " 2>/dev/null) || exit " + missing + "\n" +
                       "case \"$f\" in \"$d\"/*) ;; *) exit " + outside + ";; esac\n" +
                       "[ -f \"$f\" ] && [ -r \"$f\" ] || exit " + missing + "\n" +
                       (relative.ends_with(".gz") ? "zcat" : "cat") + " -- \"$f\" 2>/dev/null | tail -n " +
                       std::to_string(count) + "\n";
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto run = ssh_run(**conn, script);
  if (!run) return fail(run.error());
  if (run->status == kTailMissing) return fail(*path + "을(를) 열 수 없어요: ", os_error(ENOENT));
  if (run->status == kTailOutside) return fail(std::string(kPathOutsideServerFolder));
  return std::move(run->out);
}

void ssh_remove_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  static_cast<void>(ssh_delete_file(host_id, folder, relative));
}

Result<> ssh_delete_file(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto path = join_remote_path(folder, relative);
  if (!path) return fail(path.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  return checked_run(**conn, "rm -f -- " + shell_quote(*path));
}

Result<> ssh_make_folder(std::string_view host_id, std::string_view folder, std::string_view relative) {
  auto at = shared_at(host_id, folder, relative);
  if (!at) return fail(at.error());
  auto made = ssh_sftp_failed(*at->conn, at->sftp->mkdir(at->path));
  if (!made) return fail(at->path + "을(를) 만들 수 없어요: " + made.error());
  return {};
}

}  // namespace ov
