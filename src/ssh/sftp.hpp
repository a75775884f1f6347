#pragma once
// SFTP sessions on a pooled connection (ssh/connection.hpp):
//
//   - ssh_session: the connection's one shared session, started on first use,
//     for reads, listings and metadata; pass each result through
//     ssh_sftp_failed, so that a broken session is replaced next time:
//
//       auto sftp = ssh_session(*conn);
//       if (!sftp) return fail(sftp.error());
//       auto rows = ssh_sftp_failed(*conn, (*sftp)->list_dir(folder));
//
//   - ssh_open_sftp: a session of the caller's own for writes and uploads; at
//     most 4 per connection at a time, further callers wait their turn.
//
// Dropping the last reference to a session closes its channel, and then its
// slot is free again. Requests travel through the connection's I/O thread
// but never hold it: each waits on its caller's thread, at most the
// session's limit of the host's time (the connection's sftp_request_limit
// when the session started, 30 s unless changed, counted from the host's
// last answer on the session for a request queued behind others; a wait in
// the app's line for a channel, or behind its own requests, is bounded
// apart, by its line_wait_limit, and fails with
// waited_in_line_text); past it the session is dropped, the
// connection has to prove itself (SshLink::prove), and the call fails with
// "SSH 서버가 <n>초 안에 답하지 않았어요.", or with kNoMoreSessions when it waited
// for a channel the host kept refusing. Other errors are the SFTP client's
// text ("No such file", "Permission denied", ...) or ours for a session that
// ended, which callers put after their sentence.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers.hpp"
#include "core/result.hpp"
#include "ssh/fair_slots.hpp"
#include "ssh/sftp_wire.hpp"

namespace ov {

struct SshConnection;
class SshLink;
class SftpChannel;

struct SftpAttributes {
  uint64_t size = 0;
  uint64_t modified = 0;  // seconds since 1970
  uint32_t permissions = 0;
  bool directory = false;
  bool link = false;
  bool regular = false;
};

struct SftpEntry {
  std::string name;  // the entry's name, no folder
  SftpAttributes attributes;
};

// An SFTP write larger than this drops an OpenSSH session: writes are split.
inline constexpr size_t kSftpWriteChunk = 255 * 1024;
// How much a streamed read asks ahead and a streamed write leaves
// unanswered at most: enough to keep a link busy, little enough to hold in
// memory.
inline constexpr size_t kSftpReadAhead = 4u << 20;
inline constexpr size_t kSftpWriteAhead = 4u << 20;
inline constexpr size_t kSftpLeastWriteAhead = 512u << 10;

// How much a streamed write leaves unanswered: what the link carries in one
// and a half of its quickest round trips, from kSftpLeastWriteAhead to
// kSftpWriteAhead. More only waits in the host, and on a new connection
// OpenSSH's server takes a whole channel window held in it much more slowly
// (its CPU time for a 64 MiB loopback upload went from 140 to 340 ms, and the
// upload took 1.6 times as long). A distant host still gets its whole window,
// as the limit grows while the answers keep pace with it.
class WritePace {
 public:
  using Clock = std::chrono::steady_clock;
  size_t limit() const { return limit_; }
  // A write of `bytes`, sent at `sent`, answered at `now`.
  void answered(size_t bytes, Clock::time_point sent, Clock::time_point now);

 private:
  size_t limit_ = 1u << 20;
  Clock::duration quickest_ = Clock::duration::max();
  Clock::time_point since_{};  // the rate is taken over the answers since then
  size_t bytes_since_ = 0;
};

class SftpFile;

class SftpHandle : public std::enable_shared_from_this<SftpHandle> {
 public:
  ~SftpHandle();
  SftpHandle(const SftpHandle&) = delete;
  SftpHandle& operator=(const SftpHandle&) = delete;

  Result<SftpAttributes> stat(std::string_view path);   // links followed
  Result<SftpAttributes> lstat(std::string_view path);  // a link as itself
  // Every entry but "." and "..", in the server's order.
  Result<std::vector<SftpEntry>> list_dir(std::string_view path);
  Result<SftpFile> open_read(std::string_view path);
  // Created when missing, emptied when present.
  Result<SftpFile> open_write(std::string_view path, uint32_t mode = 0644);
  // Created only when nothing has that name yet.
  Result<SftpFile> open_new(std::string_view path, uint32_t mode = 0644);
  Result<> mkdir(std::string_view path, uint32_t mode = 0755);
  Result<> rename(std::string_view from, std::string_view to);
  // Renames each pair, all asked at once. A target that is there stays and
  // its rename fails, unless `replace`: then OpenSSH's
  // "posix-rename@openssh.com" takes it, a file or link at the target
  // replaced in one step (a folder there still refuses); a host without
  // that extension answers "Operation unsupported".
  std::vector<Result<>> renames(const std::vector<std::pair<std::string, std::string>>& pairs, bool replace);
  Result<> remove(std::string_view path);
  Result<> rmdir(std::string_view path);
  // The host's canonical form of each path, links resolved, a last part
  // that does not exist kept as it is; asked all at once.
  std::vector<Result<std::string>> realpaths(const std::vector<std::string>& paths);
  Result<std::string> realpath(std::string_view path);
  // lstat of each path, asked all at once.
  std::vector<Result<SftpAttributes>> lstats(const std::vector<std::string>& paths);
  // The room left on the file system that holds `path`; "Operation
  // unsupported" from a server without OpenSSH's statvfs extension.
  Result<sftp_wire::Space> space(std::string_view path);

  // False once a request failed for the session as a whole (no answer in
  // time, a lost channel) or waited so long that later callers should go
  // elsewhere.
  bool usable() const;

 private:
  friend Result<std::shared_ptr<SftpHandle>> start_sftp_session(SshConnection& connection, FairSlots::Permit permit);
  friend class SftpFile;
  friend void close_sftp_later(SftpHandle& handle);
  SftpHandle(std::shared_ptr<SshLink> link, std::shared_ptr<SftpChannel> channel, FairSlots::Permit permit);
  Result<SftpFile> open_with(std::string_view path, uint32_t flags, uint32_t mode);

  std::shared_ptr<SshLink> link_;
  std::shared_ptr<SftpChannel> channel_;
  FairSlots::Permit permit_;
};

// An open remote file, read and written from where the last call ended;
// closed when dropped.
class SftpFile {
 public:
  SftpFile(SftpFile&& other) noexcept;
  SftpFile& operator=(SftpFile&&) = delete;
  ~SftpFile();

  // Up to `max` bytes from where the last read ended; empty at the end.
  Result<std::string> read(size_t max);
  // From where the last read ended to the end of the file, with several
  // reads in flight (as much as kSftpReadAhead), each piece handed to `sink`
  // in order as it comes. A failing sink ends the read with its error.
  // `expected`, the size the caller saw, only saves asking past it.
  Result<> read_to_end(const std::function<Result<>(std::string_view)>& sink,
                       std::optional<uint64_t> expected = std::nullopt);
  // All of `data`, in writes of at most kSftpWriteChunk.
  Result<> write(std::string_view data);
  // The same without waiting for the host's answers while at most the
  // pace's limit is unanswered; a failed write shows on a later
  // send, on settle or on close.
  Result<> send(std::string_view data);
  // Waits for every answer still due; the first failure among them.
  Result<> settle();
  // Closes now (once what was sent is settled) and reports the server's
  // answer (a write's last error).
  Result<> close();

 private:
  friend class SftpHandle;
  SftpFile(std::shared_ptr<SftpHandle> owner, std::string handle)
      : owner_(std::move(owner)), handle_(std::move(handle)), open_(true) {}
  std::shared_ptr<SftpHandle> owner_;
  std::string handle_;
  uint64_t offset_ = 0;
  bool open_ = false;
  struct Unanswered {
    uint32_t id;
    size_t bytes;
    WritePace::Clock::time_point sent;
  };
  std::deque<Unanswered> unanswered_;  // writes sent and not yet answered, oldest first
  size_t unanswered_bytes_ = 0;
  WritePace pace_;
  std::string write_failure_;  // the first failed write's text
  void answer_oldest();
};

// The drop of a handle: its channel is closed on the I/O thread, and only
// then is its slot given back.
void close_sftp_later(SftpHandle& handle);

// Opens a channel, asks for the "sftp" subsystem and starts the client on it;
// the permit is given back at once on failure. Used by the two below.
Result<std::shared_ptr<SftpHandle>> start_sftp_session(SshConnection& connection, FairSlots::Permit permit);

// The connection's shared session (started once; callers arriving meanwhile
// wait and get the same one).
Result<std::shared_ptr<SftpHandle>> ssh_session(SshConnection& connection);
// A session of the caller's own; waits for one of the 4 slots.
Result<std::shared_ptr<SftpHandle>> ssh_open_sftp(SshConnection& connection);
// Forgets the shared session; holders of it go on with theirs.
void ssh_drop_session(SshConnection& connection);

// The result unchanged; an error that does not say "not found" first drops
// the shared session.
template <class T>
Result<T> ssh_sftp_failed(SshConnection& connection, Result<T> result) {
  if (!result && !is_not_found_error(result.error())) ssh_drop_session(connection);
  return result;
}

}  // namespace ov
