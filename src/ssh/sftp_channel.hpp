#pragma once
// One SFTP session's channel, spoken by our own client so that no request
// ever holds the connection's I/O thread: callers send requests and wait for
// the replies on their own threads, each exchange within the session's time
// limit of the host's answer, counted from the later of its asking and the
// host's last answer on the session (the host answers in order: a request
// behind others of ours waits for it to get there, bounded as a wait in
// line). Past it the channel is dropped (every request still waiting on it
// fails at once, and so does every later one) while the rest of the host's
// work goes on. A request that waits past kSftpStallAfter marks the session
// stalled, so that callers arriving later are given another one.
//
// On a host that allows few sessions at once, a session with no request
// under way and no open file gives its channel back to an opening that waits
// for one (after kGiveWayAfterIdle of quiet), and opens a channel again,
// waiting its turn, when it is next asked something. Holders never notice
// but for the wait.
//
// Internal to ssh/sftp.cpp; other code uses SftpHandle (ssh/sftp.hpp).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "ssh/link.hpp"
#include "ssh/sftp_wire.hpp"

namespace ov {

inline constexpr std::chrono::seconds kSftpStallAfter{3};
inline constexpr std::chrono::milliseconds kGiveWayAfterIdle{50};

// "SSH 서버가 <n>초 안에 답하지 않았어요.", n the limit in whole seconds, at least 1.
std::string no_answer_text(std::chrono::milliseconds limit);

class SftpChannel final : public SshLink::Tended, public std::enable_shared_from_this<SftpChannel> {
 public:
  // Opens the channel, starts the "sftp" subsystem and agrees on version 3,
  // all within `limit` of the host's time; a wait in the app's line for a
  // channel (now or when the session opens one again) counts only against
  // `line_limit`. The link must outlive the channel's users.
  static Result<std::shared_ptr<SftpChannel>> open(SshLink& link, std::chrono::milliseconds limit,
                                                   std::chrono::milliseconds line_limit);
  ~SftpChannel() override;

  uint32_t next_id() { return next_id_++; }

  // Sends the packets (each written with its own id) and waits for one
  // reply to each, given back in the same order.
  Result<std::vector<sftp_wire::Reply>> exchange(std::vector<std::pair<uint32_t, std::string>> requests);
  // The same in two steps, so that a caller keeps several requests in
  // flight: send() returns at once, take() waits for one reply (within the
  // limit, counted from the call), and forget() lets go of requests whose
  // replies nobody will take.
  Result<> send(std::vector<std::pair<uint32_t, std::string>> requests);
  Result<sftp_wire::Reply> take(uint32_t id);
  void forget(const std::vector<uint32_t>& ids);

  // The most bytes one read request asks for: what the server names, or
  // what every server takes.
  uint32_t read_length() const { return read_length_; }
  // Sends a packet whose reply nobody waits for (closing a handle on the way
  // out); a session that gave its channel away has no handle left to close.
  void send_only(std::string packet);
  // A file or folder handle that may be open on the server (from before its
  // opening is asked for): the channel is kept while any is held.
  void hold() { ++holds_; }
  void let_go() { --holds_; }
  // Drops the channel; requests waiting fail with `why`.
  void drop(std::string why);

  bool stalled() const { return stalled_.load(); }
  bool failed() const;

  bool tend(bool session_ended) override;  // the I/O thread's turn
  bool give_way(std::chrono::steady_clock::time_point now) override;

  struct Callbacks;  // the libssh callbacks of the channel (sftp_channel.cpp)

 private:
  SftpChannel(SshLink& link, std::chrono::milliseconds limit, std::chrono::milliseconds line_limit);
  void queue_opening();  // I/O thread
  void started(SshLink::Session session, SshLink::Channel channel);
  // Asks for the "sftp" subsystem, or takes the host's answer; false when it failed.
  bool ask_for_sftp();  // I/O thread
  void pump();  // I/O thread: held requests onto the channel, or a channel asked for
  // Hands the packets to the I/O thread; `answered`: requests someone waits on.
  void post_packets(std::vector<std::string> packets, bool answered);
  void take_bytes(std::string_view bytes);  // I/O thread, from the data callback
  Result<std::vector<sftp_wire::Reply>> collect(const std::vector<uint32_t>& ids);
  void ask_limits();
  void fail_all(std::string why);
  void flush();
  void release();

  SshLink& link_;
  const std::chrono::milliseconds limit_;
  const std::chrono::milliseconds line_limit_;
  const std::shared_ptr<ChannelWait> wait_ = std::make_shared<ChannelWait>();  // of its opening
  std::atomic<uint32_t> next_id_{1};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> abandoned_{false};
  std::atomic<int> holds_{0};

  mutable std::mutex lock_;  // guards what follows, up to the I/O thread's part
  std::condition_variable changed_;
  bool started_ = false;  // the subsystem runs
  bool ready_ = false;    // and spoke our version once: what open() waits for
  bool offers_limits_ = false;
  uint32_t read_length_;
  std::string failure_;  // set once the channel is unusable
  bool awaiting_turn_ = false;  // a channel is asked for and not yet there
  std::set<uint32_t> wanted_;
  std::map<uint32_t, sftp_wire::Reply> replies_;
  // The host's last answer on this session, and the time in line by then: a
  // request queued behind others of ours waits for the host to get to it.
  std::chrono::steady_clock::time_point answered_at_{};
  std::chrono::steady_clock::duration lined_at_answer_{};

  // I/O thread only
  SshLink::Channel channel_ = nullptr;
  std::unique_ptr<Callbacks> callbacks_;
  std::string inbound_;
  std::deque<std::string> outbound_;  // packets still to send, the first from outbound_sent_ on
  size_t outbound_sent_ = 0;
  std::deque<std::string> held_;  // requests waiting for the channel to speak
  bool requesting_ = false;       // the subsystem is asked for and not yet answered
  bool speaking_ = false;         // the version is agreed on this channel
  size_t login_text_ = 0;         // bytes ahead of the version, on this channel
  bool given_away_ = false;       // the channel went to another opening
  bool reopening_ = false;
  bool remote_closed_ = false;
  std::chrono::steady_clock::time_point last_busy_{};
};

}  // namespace ov
