#pragma once
// Files of a server folder on an SSH host: every call names the host, the
// server folder there and a path relative to it (join_remote_path checks it
// before anything is sent). The host then resolves the path, links and all,
// and what lies outside the server folder is refused with
// kPathOutsideServerFolder: what is read or listed through a link is what the
// link leads to, what is written, moved or removed is the entry itself.
//
//   auto text = ssh_read_text(server.remoteHost, server.path, "server.properties");
//   if (!text) return fail(text.error());
//   auto saved = ssh_write_file(server.remoteHost, server.path, "server.properties", *text);
//
// Single files are written beside their target under a working name of their
// own and moved over it with one command, so the target holds the old content
// or one writer's whole new content; a folder upload puts every file in place only once all of them are
// whole. A write that fails takes its working files away while the link
// answers, and the next call on the server folder does otherwise
// (ssh/working_files.hpp). Errors are complete sentences with the SFTP
// client's text after the colon.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_pieces.hpp"
#include "core/result.hpp"
#include "records/transfer.hpp"
#include "ssh/path.hpp"
#include "ssh/sftp.hpp"
#include "ssh/upload_list.hpp"

namespace ov {

struct SshConnection;

class SftpHandle;

inline constexpr uint64_t kSshTextReadCap = 4 * 1024 * 1024;
inline constexpr size_t kSshWritePiece = 256 * 1024;
inline constexpr size_t kSshReadPermits = 8;
inline constexpr size_t kMkdirBatch = 100;

// A refused read; `too_large` when the file holds more than the cap.
struct RemoteReadError {
  std::string text;
  bool too_large = false;
};

// "이 파일은 너무 커서 앱에서 열 수 없어요(<cap in whole MiB>MB 넘음)."; pictures word it
// their own way.
std::string too_large_text(uint64_t cap);

// A checked path of a server folder, and where the host says it lies.
struct HostPath {
  std::string joined;  // as join_remote_path writes it: what messages name
  std::string real;    // the host's canonical path, inside the server folder
  std::string root;    // the host's canonical path of the server folder
};
// Resolves the path on the host over SFTP (the server folder and the path,
// or its folder for LastPart::AsItIs, in one round) and refuses what lies
// outside the server folder; a missing folder on the way gives the SFTP
// client's "No such file".
Result<HostPath> resolve_on_host(SftpHandle& sftp, std::string_view folder, std::string_view relative, LastPart last);

// The file's bytes, refused above `cap` (after one STAT; a file that grows
// meanwhile is refused when the read passes the cap). What is not a regular
// file is refused with "파일이 아니에요." before it is opened. At most 8 reads of one
// host run at once; an SFTP failure that does not mean "not found" is tried
// once more on a fresh SFTP session.
std::expected<std::string, RemoteReadError> ssh_read_file(std::string_view host_id, std::string_view folder,
                                                          std::string_view relative, uint64_t cap);
// The file as UTF-8 text (invalid bytes as U+FFFD), at most 4 MiB; one try.
Result<std::string> ssh_read_text(std::string_view host_id, std::string_view folder, std::string_view relative);

using ByteProgress = std::function<void(uint64_t sent, uint64_t total)>;
using FileProgress = std::function<void(uint64_t done, uint64_t total, std::string_view name)>;

// Streams the whole file into `fd` (a file of this computer), piece by
// piece, never holding it in memory; `progress` hears (bytes so far, the
// size the host states or 0) after every piece.
Result<> ssh_download_to(std::string_view host_id, std::string_view folder, std::string_view relative, int fd,
                         const ByteProgress& progress = {});

// "<dir>/.<name>.uploading" beside the target: what messages about a write
// name (its working file bears a token of its own too).
std::string uploading_name(std::string_view remote_path);

// Whether the file system that holds `folder` on the host is full for this
// user: less than 1 MiB or no file left, as the host's statvfs tells it.
// Asked after a write failed and before what it wrote is taken away, which
// would free the room it filled.
bool host_disk_full(SftpHandle& sftp, std::string_view folder);

// How a write opens its file: created or emptied (a link there removed
// first, never written through), or made anew where nothing may be yet,
// which costs one round trip less.
enum class Opening { Replace, Fresh };

// Opens `path` and sends what `next` gives, reporting (0, total) first and
// after every piece; the size the host ends with is what was sent. Errors
// name `shown` (by default the path); those of `next` are its own.
Result<> ssh_sftp_write_pieces(SftpHandle& sftp, std::string_view path, uint64_t total, const PieceSource& next,
                               const ByteProgress& progress, std::string_view shown = {},
                               Opening opening = Opening::Replace);

// Creates or empties `path` on the session (a link there is removed first,
// never written through) and writes `bytes` in pieces of 256 KiB, reporting
// (0, total) first and after every piece. Errors name `shown` (by default
// the path). It leaves a failed file as it is: its callers take it away.
Result<> ssh_sftp_write_with_progress(SftpHandle& sftp, std::string_view path, std::string_view bytes,
                                      const ByteProgress& progress, std::string_view shown = {});
Result<> ssh_sftp_write(SftpHandle& sftp, std::string_view path, std::string_view bytes);

// Replaces the file whole; its folder must exist. The bytes go into a
// working name of this write's own beside the file (".<name>.<token>.uploading",
// created exclusively), which one command moves over it: writers of one file
// at once (two apps on one host) each leave either their whole bytes or
// none, and one whose bytes another writer replaced in the moment after its
// move fails with replaced_meanwhile_text. A link in its place is
// followed to the file it leads to inside the server folder, as the local
// branch writes through one; a link to nothing is refused with "파일을 찾을 수
// 없어요.". A step that fails without naming a file names the target
// ("<path>에 쓸 수 없어요: " and the reason).
Result<> ssh_write_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                        std::string_view bytes);
// The same, making the file's folder first (and taking away what it made
// when the upload fails); a link in the file's place is replaced, never
// written through.
Result<> ssh_upload_file_with_progress(std::string_view host_id, std::string_view folder,
                                       std::string_view relative, std::string_view bytes,
                                       const ByteProgress& progress);
Result<> ssh_upload_file(std::string_view host_id, std::string_view folder, std::string_view relative,
                         std::string_view bytes);
// Adds a file, making its folder first, with the bytes taken piece by piece
// as they are sent (a file of this computer through FilePieces), so that no
// size is held in memory; `total` is what progress reports. It never
// replaces what is at the path, even what turned up while it was sent: false
// then, nothing of it left. A failing piece ends it with its text unchanged.
Result<bool> ssh_add_pieces(std::string_view host_id, std::string_view folder, std::string_view relative,
                            uint64_t total, const PieceSource& pieces, const ByteProgress& progress);

// "<path>을(를) 다른 곳에서 같은 때에 저장해서, 방금 저장한 내용이 남지 않았어요. ...": a
// write whose bytes another writer replaced at once.
std::string replaced_meanwhile_text(std::string_view path);

// One upload entry: the joined path on the host and the local file.
struct RemoteUpload {
  std::string remote;
  std::filesystem::path local;
};
// Makes every missing parent folder (100 to a script, each resolved on the
// host and refused outside the server folder), then streams each file, in
// list order on one SFTP session, into a working name of its own beside its
// target, and only once every file is whole moves each over its target (a
// file or link there replaced, unless `replace` is false: then it fails the
// upload before a byte is sent, as a folder in a file's place always does;
// one that turns up after that look is never replaced and fails the upload). A failure takes away the working files and the
// folders the upload made, so that no file of the call is left under its
// final name unless whole. `made_for_it` names folders (relative to the
// server folder) that the caller made for this upload alone: they go with
// the upload's own when it fails. Every path of the list must lie below
// `folder` as join_remote_path writes it. Gives the number of files sent.
Result<uint64_t> ssh_upload_dir(const std::vector<RemoteUpload>& list, std::string_view host_id,
                                std::string_view folder, const FileProgress& progress,
                                const std::vector<std::string>& made_for_it = {}, bool replace = true);

// True for a folder (or a link to one); false for anything else and for a
// missing path.
Result<bool> ssh_stat(std::string_view host_id, std::string_view folder, std::string_view relative);

// The attributes of what is at the path (a link followed), none where
// nothing is: one look, for a change-check that reads nothing.
Result<std::optional<SftpAttributes>> ssh_attributes(std::string_view host_id, std::string_view folder,
                                                     std::string_view relative);

// What is at the path, a link taken as itself (a file).
enum class RemoteKind { Absent, File, Folder };
Result<RemoteKind> ssh_kind(std::string_view host_id, std::string_view folder, std::string_view relative);

// One folder's rows, folders first, then by lower-cased name.
Result<std::vector<FileRow>> ssh_list_dir(std::string_view host_id, std::string_view folder,
                                          std::string_view relative);

// "<target>에 이미 무언가 있어요. 다른 이름을 골라주세요."
std::string something_there_text(std::string_view target);

// Moves `source` to `target` on the host unless something is at the target,
// even a dangling link: false when it left both alone.
Result<bool> ssh_move_unless_taken(SshConnection& conn, const std::string& source, const std::string& target);

// Moves within the server folder (a link as the link); never replaces what
// is at the target, even a dangling link: false when it left both alone.
Result<bool> ssh_rename_unless_taken(std::string_view host_id, std::string_view folder, std::string_view from,
                                     std::string_view to);
// The same, a taken target refused with something_there_text.
Result<> ssh_rename_path(std::string_view host_id, std::string_view folder, std::string_view from,
                         std::string_view to);

// The last `count` lines of a file, cut on the host with `tail -n` (`zcat`
// first for a name ending in ".gz"). The file is resolved on the host and
// must stay inside the folder (kPathOutsideServerFolder); one that is not
// there or cannot be read is "<path>을(를) 열 수 없어요: " and the system's
// text for a missing file; one that is there but no regular file (a FIFO, a
// socket, a device, a folder) is "파일이 아니에요.".
Result<std::string> ssh_tail_text(std::string_view host_id, std::string_view folder, std::string_view relative,
                                  size_t count);

// `rm -f` of one file; best effort, never reports.
void ssh_remove_file(std::string_view host_id, std::string_view folder, std::string_view relative);
// The same, reporting a failure (a missing file is none).
Result<> ssh_delete_file(std::string_view host_id, std::string_view folder, std::string_view relative);

// Makes one folder over SFTP (its parent must exist).
Result<> ssh_make_folder(std::string_view host_id, std::string_view folder, std::string_view relative);
// Makes a new folder and its missing parents in one command on the host,
// unless something already has its path: false then.
Result<bool> ssh_new_folder(std::string_view host_id, std::string_view folder, std::string_view relative);

}  // namespace ov
