#include "ssh/sftp_channel.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>

#include "ssh/exec.hpp"

namespace ov {
namespace {

using ChannelClock = std::chrono::steady_clock;

constexpr std::string_view kCannotOpenSftp = "SFTP를 열 수 없어요: ";
constexpr std::string_view kCannotStartSftp = "SFTP를 시작할 수 없어요: ";
constexpr std::string_view kNoSftpSubsystem = "SSH 서버에 SFTP가 켜져 있지 않아요(sshd_config의 Subsystem sftp).";
constexpr std::string_view kSftpClosedByHost = "SSH 서버가 SFTP 세션을 닫았어요.";
constexpr std::string_view kBadMessage = "Bad message";
constexpr std::string_view kNotSftp =
    "SSH 서버가 SFTP 대신 다른 글을 보냈어요. 로그인할 때 글을 출력하는 셸 설정(.bashrc 등)이나 ForceCommand가 걸려 "
    "있는지 확인해주세요.";
// what a login prints ahead of the SFTP server's first packet, at most
constexpr size_t kMostLoginText = 64 * 1024;
constexpr uint32_t kSftpVersion = 3;
// Every server takes reads this large (OpenSSH's before it named its limits);
// none is asked for more than OpenSSH sends in one reply.
constexpr uint32_t kPlainReadLength = 64 * 1024;
constexpr uint32_t kMostReadLength = 255 * 1024;

}  // namespace

struct SftpChannel::Callbacks {
  ssh_channel_callbacks_struct table{};
};

std::string no_answer_text(std::chrono::milliseconds limit) {
  auto secs = std::max<int64_t>(1, (limit.count() + 999) / 1000);
  return no_answer_text(static_cast<uint64_t>(secs));
}

SftpChannel::SftpChannel(SshLink& link, std::chrono::milliseconds limit, std::chrono::milliseconds line_limit)
    : link_(link), limit_(limit), line_limit_(line_limit), read_length_(kPlainReadLength) {}

SftpChannel::~SftpChannel() = default;

Result<std::shared_ptr<SftpChannel>> SftpChannel::open(SshLink& link, std::chrono::milliseconds limit,
                                                      std::chrono::milliseconds line_limit) {
  std::shared_ptr<SftpChannel> channel(new SftpChannel(link, limit, line_limit));
  const auto began = ChannelClock::now();
  link.post([channel](SshLink::Session) { channel->queue_opening(); });
  std::unique_lock held(channel->lock_);
  auto settles = [&] { return channel->ready_ || !channel->failure_.empty(); };
  auto verdict = ChannelWait::Verdict::Waits;
  while (!settles()) {
    auto judged = channel->wait_->judge(began, {}, limit, line_limit, ChannelClock::now());
    if ((verdict = judged.verdict) != ChannelWait::Verdict::Waits) break;
    channel->changed_.wait_until(held, judged.recheck);
  }
  bool settled = settles();
  if (settled && channel->failure_.empty()) {
    bool limits = channel->offers_limits_;
    held.unlock();
    if (limits) channel->ask_limits();
    if (!channel->failed()) return channel;
    held.lock();
  }
  bool refused = channel->wait_->refused();
  bool in_line = verdict == ChannelWait::Verdict::LineTooLong;
  std::string why = settled    ? channel->failure_
                    : in_line  ? waited_in_line_text(line_limit)
                    : refused  ? std::string(kNoMoreSessions)
                               : no_answer_text(limit);
  // the subsystem started, but the version was never agreed on
  if (settled && channel->started_) why = std::string(kCannotStartSftp) + why;
  held.unlock();
  channel->abandoned_ = true;
  channel->drop(why);
  // a host that went silent is found out now; our own line is no sign of one
  if (!settled && !refused && !in_line) link.prove();
  return fail(why);
}

void SftpChannel::queue_opening() {
  {
    std::lock_guard held(lock_);
    awaiting_turn_ = true;
  }
  reopening_ = true;
  auto self = shared_from_this();
  SshLink::Opening opening;
  opening.abandoned = [self] { return self->abandoned_.load() || self->failed(); };
  opening.opened = [self](SshLink::Session session, SshLink::Channel opened) { self->started(session, opened); };
  opening.failed = [self](std::string why) { self->fail_all(std::move(why)); };
  opening.wait = wait_;
  link_.open_channel(std::move(opening));
}

void SftpChannel::started(SshLink::Session, SshLink::Channel channel) {
  channel_ = channel;
  given_away_ = false;
  reopening_ = false;
  login_text_ = 0;
  if (!callbacks_) callbacks_ = std::make_unique<Callbacks>();
  ssh_channel_callbacks_struct& table = callbacks_->table;
  table.userdata = this;
  table.channel_data_function = [](ssh_session_struct*, ssh_channel_struct*, void* data, uint32_t length, int is_stderr,
                                   void* user) -> int {
    if (!is_stderr) static_cast<SftpChannel*>(user)->take_bytes({static_cast<const char*>(data), length});
    return static_cast<int>(length);
  };
  table.channel_eof_function = [](ssh_session_struct*, ssh_channel_struct*, void* user) {
    static_cast<SftpChannel*>(user)->remote_closed_ = true;
  };
  table.channel_close_function = table.channel_eof_function;
  ssh_callbacks_init(&table);
  ssh_set_channel_callbacks(channel, &table);
  requesting_ = true;
  if (ask_for_sftp()) link_.tend(shared_from_this());
}

bool SftpChannel::ask_for_sftp() {
  ssh_session_struct* session = ssh_channel_get_session(channel_);
  int rc = request_without_waiting(session, channel_, nullptr, "sftp");
  if (rc == SSH_AGAIN) return true;
  requesting_ = false;
  if (rc != SSH_OK) {
    // a host refuses a subsystem it does not have; anything else ended the connection
    bool connected = ssh_is_connected(session);
    std::string why = std::string(kCannotOpenSftp) +
                      std::string(!connected                                        ? kSshConnectionEnded
                                  : ssh_get_error_code(session) == SSH_REQUEST_DENIED ? kNoSftpSubsystem
                                                                                    : kSftpClosedByHost);
    release();
    fail_all(std::move(why));
    return false;
  }
  {
    std::lock_guard held(lock_);
    started_ = true;
  }
  outbound_.push_back(sftp_wire::init_packet());
  last_busy_ = ChannelClock::now();
  flush();
  return true;
}

void SftpChannel::pump() {
  if (failed()) {
    held_.clear();
    return;
  }
  if (channel_ && speaking_) {
    for (std::string& packet : held_) outbound_.push_back(std::move(packet));
    held_.clear();
    flush();
  } else if (given_away_ && !reopening_ && !held_.empty()) {
    queue_opening();
  }
}

bool SftpChannel::give_way(ChannelClock::time_point now) {
  if (!channel_ || !speaking_ || !held_.empty() || !outbound_.empty() || holds_ > 0) return false;
  if (now - last_busy_ < kGiveWayAfterIdle) return false;
  {
    std::lock_guard held(lock_);
    if (!wanted_.empty() || !failure_.empty()) return false;
    // ready_ stays: an opener that has not woken yet still takes the session
    started_ = false;
  }
  release();
  speaking_ = false;
  login_text_ = 0;
  given_away_ = true;
  remote_closed_ = false;
  inbound_.clear();
  return true;
}

void SftpChannel::take_bytes(std::string_view bytes) {
  last_busy_ = ChannelClock::now();
  inbound_.append(bytes);
  if (!speaking_) {
    // a host that runs its SFTP server through the login's shell sends what
    // the start-up files print (a .bashrc echo) ahead of the server's first packet
    size_t text = sftp_wire::version_head_at(inbound_);
    login_text_ += text;
    inbound_.erase(0, text);
    if (login_text_ > kMostLoginText) {
      inbound_.clear();
      fail_all(std::string(kNotSftp));
      return;
    }
  }
  bool broken = false;
  std::vector<sftp_wire::Reply> whole;  // cut outside the lock; callers wake only for these
  while (auto reply = sftp_wire::next_reply(inbound_, broken)) whole.push_back(std::move(*reply));
  if (whole.empty() && !broken) return;
  std::lock_guard held(lock_);
  answered_at_ = ChannelClock::now();
  lined_at_answer_ = wait_->in_line(answered_at_);
  for (sftp_wire::Reply& reply : whole) {
    if (reply.type == sftp_wire::kVersion) {
      // the id's place holds the version the server speaks
      if (reply.id == kSftpVersion) {
        ready_ = true;
        speaking_ = true;
        awaiting_turn_ = false;
        offers_limits_ = sftp_wire::offers_extension(reply.body, sftp_wire::kLimitsExtension);
      } else if (failure_.empty()) {
        failure_ = sftp_wire::status_text(sftp_wire::kUnsupported);
      }
      continue;
    }
    if (wanted_.erase(reply.id)) replies_[reply.id] = std::move(reply);
  }
  if (broken) {
    inbound_.clear();
    if (failure_.empty()) failure_ = std::string(kBadMessage);
  }
  changed_.notify_all();
}

void SftpChannel::fail_all(std::string why) {
  std::lock_guard held(lock_);
  if (failure_.empty()) failure_ = std::move(why);
  changed_.notify_all();
}

bool SftpChannel::failed() const {
  std::lock_guard held(lock_);
  return !failure_.empty();
}

void SftpChannel::flush() {
  while (channel_ && !outbound_.empty()) {
    // never more than the host's window: a write past it would wait on this thread
    uint32_t window = ssh_channel_window_size(channel_);
    if (window == 0) return;
    const std::string& packet = outbound_.front();
    size_t piece = std::min<size_t>(packet.size() - outbound_sent_, window);
    int sent = ssh_channel_write(channel_, packet.data() + outbound_sent_, static_cast<uint32_t>(piece));
    // a write fails as well on a channel the host closed first (a ForceCommand that ends at once)
    if (sent < 0)
      return fail_all(std::string(ssh_is_connected(ssh_channel_get_session(channel_)) ? kSftpClosedByHost
                                                                                      : kSshConnectionEnded));
    if (sent == 0) return;
    last_busy_ = ChannelClock::now();
    outbound_sent_ += static_cast<size_t>(sent);
    if (outbound_sent_ == packet.size()) {
      outbound_.pop_front();
      outbound_sent_ = 0;
    }
  }
}

void SftpChannel::release() {
  if (!channel_) return;
  ssh_remove_channel_callbacks(channel_, &callbacks_->table);
  ssh_channel_free(channel_);
  channel_ = nullptr;
  outbound_.clear();
  outbound_sent_ = 0;
  link_.channel_freed();
}

bool SftpChannel::tend(bool session_ended) {
  if (!channel_) return false;
  bool ended = session_ended || !ssh_is_connected(ssh_channel_get_session(channel_));
  // the host's answer to the subsystem is taken before its close, which came
  // after it: a host that took the subsystem and then closed failed to start SFTP
  if (requesting_ && !ended && !failed() && !ask_for_sftp()) return false;
  bool gone = ended || remote_closed_ || ssh_channel_is_closed(channel_);
  if (gone || failed()) {
    release();
    fail_all(std::string(ended ? kSshConnectionEnded : kSftpClosedByHost));
    return false;
  }
  if (requesting_) return true;
  pump();
  flush();
  return true;
}

void SftpChannel::ask_limits() {
  uint32_t id = next_id();
  std::vector<std::pair<uint32_t, std::string>> request;
  request.emplace_back(id, sftp_wire::Request(sftp_wire::kExtended, id).text(sftp_wire::kLimitsExtension).packet());
  auto reply = exchange(std::move(request));
  // a server that does not answer as it said it would keeps the plain length
  if (!reply || reply->front().type != sftp_wire::kExtendedReply) return;
  auto limits = sftp_wire::read_limits(reply->front().body);
  if (!limits) return;
  uint64_t length = limits->read == 0 ? kMostReadLength : std::min<uint64_t>(limits->read, kMostReadLength);
  read_length_ = static_cast<uint32_t>(std::max<uint64_t>(length, 1024));
}

Result<> SftpChannel::send(std::vector<std::pair<uint32_t, std::string>> requests) {
  std::vector<std::string> packets;
  packets.reserve(requests.size());
  {
    std::lock_guard held(lock_);
    if (!failure_.empty()) return fail(failure_);
    for (auto& [id, packet] : requests) {
      wanted_.insert(id);
      packets.push_back(std::move(packet));
    }
  }
  post_packets(std::move(packets), true);
  return {};
}

Result<std::vector<sftp_wire::Reply>> SftpChannel::exchange(std::vector<std::pair<uint32_t, std::string>> requests) {
  std::vector<uint32_t> ids;
  ids.reserve(requests.size());
  for (const auto& request : requests) ids.push_back(request.first);
  if (auto sent = send(std::move(requests)); !sent) return fail(sent.error());
  return collect(ids);
}

Result<sftp_wire::Reply> SftpChannel::take(uint32_t id) {
  auto replies = collect({id});
  if (!replies) return fail(replies.error());
  return std::move(replies->front());
}

void SftpChannel::forget(const std::vector<uint32_t>& ids) {
  std::lock_guard held(lock_);
  for (uint32_t id : ids) {
    wanted_.erase(id);
    replies_.erase(id);
  }
}

Result<std::vector<sftp_wire::Reply>> SftpChannel::collect(const std::vector<uint32_t>& ids) {
  auto all_here = [&] { return std::all_of(ids.begin(), ids.end(), [&](uint32_t id) { return replies_.contains(id); }); };
  auto settled = [&] { return !failure_.empty() || all_here(); };
  std::unique_lock held(lock_);
  const auto start = ChannelClock::now();
  const auto lined = wait_->in_line(start);
  auto verdict = ChannelWait::Verdict::Waits;
  bool judged_stall = false;
  while (!settled()) {
    auto now = ChannelClock::now();
    auto judged = wait_->judge(start, lined, limit_, line_limit_, now);
    if (answered_at_ > start) {
      // the host answered requests ahead of this one since: its time for
      // this one runs from there, and the wait behind ours is bounded as a wait in line
      auto from_answer = wait_->judge(answered_at_, lined_at_answer_, limit_, line_limit_, now);
      auto behind = now - start - from_answer.host;
      from_answer.host = judged.host;  // a session this slow still sends later callers elsewhere
      if (from_answer.verdict == ChannelWait::Verdict::Waits && behind >= line_limit_)
        from_answer.verdict = ChannelWait::Verdict::LineTooLong;
      else if (from_answer.verdict == ChannelWait::Verdict::Waits)
        from_answer.recheck = std::min(from_answer.recheck, now + (line_limit_ - behind));
      judged = from_answer;
    }
    if ((verdict = judged.verdict) != ChannelWait::Verdict::Waits) break;
    auto until = judged.recheck;
    if (!judged_stall && judged.host >= kSftpStallAfter) {
      // waiting for a channel of the host's few is no stall of this session
      judged_stall = true;
      if (!awaiting_turn_) stalled_ = true;
    } else if (!judged_stall) {
      until = std::min(until, now + (kSftpStallAfter - judged.host));
    }
    changed_.wait_until(held, until);
  }
  if (all_here()) {
    std::vector<sftp_wire::Reply> replies;
    replies.reserve(ids.size());
    for (uint32_t id : ids) {
      auto it = replies_.find(id);
      replies.push_back(std::move(it->second));
      replies_.erase(it);
    }
    return replies;
  }
  for (uint32_t id : ids) {
    wanted_.erase(id);
    replies_.erase(id);
  }
  if (failure_.empty()) {
    // a host that does not answer in time: this channel goes, and the
    // connection has to show that it still stands
    bool refused = awaiting_turn_ && wait_->refused();
    bool in_line = verdict == ChannelWait::Verdict::LineTooLong;
    failure_ = in_line ? waited_in_line_text(line_limit_) : refused ? std::string(kNoMoreSessions) : no_answer_text(limit_);
    changed_.notify_all();
    held.unlock();
    link_.post([](SshLink::Session) {});
    if (!refused && !in_line) link_.prove();
    held.lock();
  }
  return fail(failure_);
}

void SftpChannel::send_only(std::string packet) {
  std::vector<std::string> packets;
  packets.push_back(std::move(packet));
  post_packets(std::move(packets), false);
}

void SftpChannel::post_packets(std::vector<std::string> packets, bool answered) {
  link_.post([self = shared_from_this(), packets = std::move(packets), answered](SshLink::Session) mutable {
    // A request waits for a channel given away to come back; a packet nobody
    // answers was written for the channel it closes a handle on, and is
    // dropped with it.
    bool usable = answered ? self->channel_ || self->given_away_ || self->reopening_
                           : self->channel_ && !self->given_away_;
    if (!usable) return;
    for (std::string& packet : packets) self->held_.push_back(std::move(packet));
    self->pump();
  });
}

void SftpChannel::drop(std::string why) {
  {
    std::lock_guard held(lock_);
    if (failure_.empty()) failure_ = std::move(why);
    changed_.notify_all();
  }
  // the loop frees the channel on its next turn
  link_.post([](SshLink::Session) {});
}

}  // namespace ov
