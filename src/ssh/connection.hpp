#pragma once
// The shared, logged-in connection to one SSH host, and the process-wide
// pool that keeps one per host. Every SSH operation starts here:
//
//   auto conn = ssh_connect(server.remoteHost);        // pooled, or connects
//   if (!conn) return fail(conn.error());
//   auto out = ssh_run(**conn, "mkdir -p " + shell_quote(dir));   // ssh/exec.hpp
//   auto files = ssh_session(**conn);                   // ssh/sftp.hpp
//
// Callers hold the shared_ptr for the whole operation and drop it when done;
// a connection that the host or the network ended is replaced on the next
// ssh_connect, and one that has to prove itself (a request went unanswered)
// is handed out only once it did. Callers arriving while a host's connection is being made
// wait for that one, so parallel first calls make one login.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/result.hpp"
#include "ssh/fair_slots.hpp"
#include "ssh/link.hpp"

namespace ov {

class SftpHandle;

inline constexpr unsigned kDedicatedSftpSlots = 4;
inline constexpr std::chrono::milliseconds kSftpRequestLimit{30'000};
// How long a command or an SFTP request waits in the app's own line for one
// of the sessions the host allows on a login, all held by other work of ours.
inline constexpr std::chrono::milliseconds kLineWaitLimit{5 * 60'000};

struct SshConnection {
  std::shared_ptr<SshLink> handle;  // owns the libssh session and its I/O thread
  std::shared_ptr<FairSlots> sftp_slots = FairSlots::make(kDedicatedSftpSlots);
  std::mutex shared_sftp_lock;  // held while the shared SFTP session starts
  std::shared_ptr<SftpHandle> shared_sftp;
  // The time limit of each request of the SFTP sessions started from now on,
  // and the silence after which a stream (ssh_stream) has the link prove itself.
  std::atomic<std::chrono::milliseconds> sftp_request_limit{kSftpRequestLimit};
  // The bound of a wait in line for a channel, for commands and the SFTP
  // sessions started from now on.
  std::atomic<std::chrono::milliseconds> line_wait_limit{kLineWaitLimit};

  bool closed() const { return handle->ended(); }
};

// The live pooled connection of the host, or a new one: the host record and
// its secret are read, the host key must match the confirmed fingerprint
// (nothing is sent to a host registered without one, and no credential to a
// host whose key changed), then the login. Connecting is limited to 12
// seconds. A host that ends the connection before it shows its key or
// answers the login (one that turns new connections away for now) is asked
// again after a pause, twice, and then said to take no new connections now.
// Errors are the complete Korean sentences.
Result<std::shared_ptr<SshConnection>> ssh_connect(std::string_view host_id);

// Drops the host's pooled connection, so that the next ssh_connect connects
// afresh; holders of the old one finish on it. Returns at once. The host's
// consoles' logins (ssh_stream_seat) are not handed out again either.
void forget_ssh_connection(std::string_view host_id);

struct StreamLogin;

// A place for one stream that runs for as long as a console does (its log
// follower), on a login of the host's streams apart from the one calls
// share: a call never waits for a console's channel, and no console's
// follower is ever made to give its channel up and start again. A login
// holds as many streams as the host allows on one (MaxSessions); past that
// the next seat is on a new login. Freed with the seat; a login whose last
// seat went is closed.
class StreamSeat {
 public:
  StreamSeat() = default;
  StreamSeat(StreamSeat&& other) noexcept = default;
  StreamSeat& operator=(StreamSeat&& other) noexcept;
  ~StreamSeat();
  SshConnection& connection() const;

 private:
  friend Result<StreamSeat> ssh_stream_seat(std::string_view host_id, StreamSeat full);
  std::string host_;
  std::shared_ptr<StreamLogin> login_;
};

// A seat on a live login of the host's streams that has room, or on a new
// login (logged in as ssh_connect does, one at a time per host). `full`: a
// seat whose stream the host turned away (StreamEnd::Full); its login is
// taken to hold no more than the streams it has now.
Result<StreamSeat> ssh_stream_seat(std::string_view host_id, StreamSeat full = {});

// Runs `end` (the last release of a session or a link, which talks to the
// host) off the caller's thread. The process's exit waits for these, so no
// session is freed while the SSH library is torn down.
void end_ssh_in_background(std::function<void()> end);

// "<address>에 붙지 못했어요: <why>\n호스트 키가 ..." and the time-out form.
std::string connect_failed_text(std::string_view address, std::string_view why);
std::string connect_timed_out_text(std::string_view address);
// "<address>의 SSH 서버가 지금은 새 연결을 받지 않아요. ...": a login the host
// ended before it answered, again and again.
std::string host_turns_away_text(std::string_view address);

}  // namespace ov
