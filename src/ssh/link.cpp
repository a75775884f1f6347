#include "ssh/link.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "base/internal_fault.hpp"
#include "core/fault.hpp"
#include "platform/tcp.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using LinkClock = std::chrono::steady_clock;

constexpr auto kKeepAliveEvery = 20s;
constexpr int kKeepAliveMisses = 3;
constexpr auto kSilenceLimit = 120s;

constexpr std::string_view kCannotOpenChannel = "SSH 채널을 열 수 없어요: ";
constexpr std::string_view kCannotSendCommand = "명령을 보낼 수 없어요: ";
constexpr std::string_view kOutputTooLarge = "SSH 서버의 명령 출력이 64MiB를 넘어서 멈췄어요.";
constexpr std::string_view kChannelNotOpened = "SSH 서버가 채널을 열어 주지 않았어요.";
constexpr std::string_view kCommandCutOff = "SSH 연결이 끊겨서 명령이 어떻게 끝났는지 알 수 없어요.";

constexpr auto kExitWaitLimit = 6s;  // for the sessions still saying goodbye
// Far above what a host allows on one login; the host's own limit is learnt
// when it first refuses a channel.
constexpr unsigned kMostChannels = 64;
// A login that says `ready` only after its input was closed was slow: its
// command goes again, with twice the patience, as often as this.
constexpr int kMostLateLogins = 3;
// What a login reads of its input before it says `ready` (a question of its
// start-up file): an empty line, as if Enter was pressed; to the sh that
// comes after, it is an empty line too.
constexpr std::string_view kAnswerForTheLogin = "\n";
constexpr int kMostReadsPerTurn = 256;
constexpr auto kLookEvery = 1s;  // how often the connection's silence is measured
// A host that refused a channel while none of ours was open is asked again
// after this, doubled on each refusal up to a second: the sessions it still
// counts are closing.
constexpr auto kFirstAskAgain = 25ms;
constexpr auto kLastAskAgain = 1000ms;

// Sessions whose I/O thread has not finished yet.
struct LiveLinks {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
  bool crypto_gone = false;  // set at exit once waiting is over
};
LiveLinks& live_links() {
  static auto* links = new LiveLinks;  // never destroyed: threads may outlive exit
  return *links;
}

}  // namespace

const std::string_view kSshConnectionEnded = "SSH 연결이 끊겼어요.";
const std::string_view kNoMoreSessions =
    "SSH 서버가 한 번에 여는 세션 수를 더 허락하지 않아요. 서버의 sshd_config에서 MaxSessions를 늘리거나 잠시 뒤 다시 "
    "해주세요.";

void ChannelWait::set(State state) {
  std::lock_guard held(lock_);
  if (state == State::Refused) refused_ = true;
  else if (state != State::Asked) refused_ = false;
  if (state == state_) return;
  auto now = Clock::now();
  if (state_ == State::InLine) lined_ += now - since_;
  state_ = state;
  since_ = now;
}

ChannelWait::State ChannelWait::state() const {
  std::lock_guard held(lock_);
  return state_;
}

bool ChannelWait::refused() const {
  std::lock_guard held(lock_);
  return refused_;
}

ChannelWait::Clock::duration ChannelWait::in_line(Clock::time_point now) const {
  std::lock_guard held(lock_);
  return lined_ + (state_ == State::InLine ? std::max(now - since_, Clock::duration{}) : Clock::duration{});
}

ChannelWait::Judged ChannelWait::judge(Clock::time_point began, Clock::duration lined, Clock::duration limit,
                                       Clock::duration line_limit, Clock::time_point now) const {
  Clock::duration line = in_line(now) - lined;
  Judged judged;
  judged.host = now - began - line;
  if (judged.host >= limit) judged.verdict = Verdict::HostTimedOut;
  else if (line >= line_limit) judged.verdict = Verdict::LineTooLong;
  // only one of the two clocks runs at a time
  else judged.recheck = now + std::min(limit - judged.host, line_limit - line);
  return judged;
}

std::string waited_in_line_text(std::chrono::milliseconds limit) {
  auto secs = std::max<int64_t>(1, (limit.count() + 999) / 1000);
  std::string span = secs % 60 == 0 ? std::to_string(secs / 60) + "분" : std::to_string(secs) + "초";
  return "SSH 서버가 한 로그인에 허락하는 세션을 이 앱의 다른 작업이 모두 쓰고 있어서, " + span +
         " 동안 차례를 기다렸지만 오지 않았어요. 다른 작업이 끝난 뒤 다시 해주세요.";
}

void wait_for_ssh_links_at_exit() {
  LiveLinks& links = live_links();
  std::unique_lock held(links.lock);
  links.changed.wait_for(held, kExitWaitLimit, [&] { return links.count == 0; });
  links.crypto_gone = true;
}

// One remote command on its channel; written by the I/O thread, read by the
// waiting caller once `finished` is set under `lock`.
struct SshLink::Command {
  std::string text;
  Feed feed;
  size_t fed = 0;             // bytes of feed.script written
  bool awaiting = false;      // feed.ready has not come yet
  bool fed_all = false;       // and the input closed, unless kept open
  LinkClock::time_point ready_by{};
  // input closed before `ready` came: a login that waits for input (another
  // shell reading it) ends, a slow one says `ready` later
  bool eof_early = false;
  bool late = false;  // `ready` came after eof_early: the script never reached it
  int retries = 0;
  std::string ahead;          // standard output before feed.ready: as much as may hold its start
  bool ready = false;
  bool requesting = false;  // its exec request is sent and not yet answered
  ssh_channel channel = nullptr;
  ssh_channel_callbacks_struct callbacks{};
  std::string out, err;
  int32_t status = -1;
  bool closed = false;
  bool too_large = false;
  std::atomic<bool> abandoned{false};
  std::shared_ptr<ChannelWait> wait = std::make_shared<ChannelWait>();
  bool streaming = false;  // standard output goes to `pending`, under `lock`
  std::string pending;
  size_t err_heard = 0;  // the bytes a stream's error stream said, under `lock`
  std::string said;        // a stream's caller's answers, still to be written (I/O thread)
  std::chrono::steady_clock::time_point opened_at{};

  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  RawCommand::End end = RawCommand::End::Closed;
  std::string error;
};

namespace {

// libssh's session type is named whole: ov's ssh_session (the SFTP opener)
// may be in sight where units are built together.
int on_command_data(::ssh_session, ssh_channel, void* data, uint32_t length, int is_stderr, void* user) {
  auto* command = static_cast<SshLink::Command*>(user);
  std::string_view bytes(static_cast<const char*>(data), length);
  std::string after_ready;
  if (command->awaiting && !is_stderr) {
    // the login's talk is dropped as it comes; only a piece that may hold the start of `ready` stays
    const std::string& ready = command->feed.ready;
    command->ahead.append(bytes);
    size_t at = command->ahead.find(ready);
    if (at == std::string::npos) {
      if (command->ahead.size() >= ready.size()) command->ahead.erase(0, command->ahead.size() - ready.size() + 1);
      return static_cast<int>(length);
    }
    command->awaiting = false;
    command->ready = true;
    if (command->eof_early) {
      // a slow login is run again with more patience; nothing of the script ran
      auto now = LinkClock::now();
      command->late = true;
      command->feed.patience = std::max(command->feed.patience,
                                        2 * std::chrono::duration_cast<std::chrono::milliseconds>(now - command->opened_at));
      return static_cast<int>(length);
    }
    after_ready = command->ahead.substr(at + ready.size());
    command->ahead.clear();
    bytes = after_ready;
  }
  if (command->streaming) {
    std::lock_guard held(command->lock);
    // a stream's error stream only tells that something happened: it is never kept
    if (is_stderr) command->err_heard += length;
    else command->pending.append(bytes);
    command->done.notify_all();
    return static_cast<int>(length);
  }
  if (command->out.size() + command->err.size() + bytes.size() > kCommandOutputLimit) {
    command->too_large = true;
    return static_cast<int>(length);
  }
  (is_stderr ? command->err : command->out).append(bytes);
  return static_cast<int>(length);
}

void on_command_status(::ssh_session, ssh_channel, int status, void* user) {
  static_cast<SshLink::Command*>(user)->status = status;
}

void on_command_close(::ssh_session, ssh_channel, void* user) { static_cast<SshLink::Command*>(user)->closed = true; }

void finish(SshLink::Command& command, RawCommand::End end, std::string error = {}) {
  std::lock_guard held(command.lock);
  command.end = end;
  command.error = std::move(error);
  command.finished = true;
  command.done.notify_all();
}

}  // namespace

std::shared_ptr<SshLink> SshLink::start(Session session) {
  std::shared_ptr<SshLink> link(new SshLink(session));
  {
    std::lock_guard held(live_links().lock);
    ++live_links().count;
  }
  link->thread_ = start_thread([raw = link.get()](std::stop_token stop) { raw->loop(stop); });
  return link;
}

SshLink::SshLink(Session session)
    : session_(session),
      channel_budget_(kMostChannels),
      ask_again_after_(kFirstAskAgain),
      last_keep_alive_(LinkClock::now()) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) fault("eventfd failed");
}

SshLink::~SshLink() {
  thread_.request_stop();
  wake();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  ::close(wake_fd_);
}

void SshLink::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void SshLink::post(Work work) {
  {
    std::lock_guard held(lock_);
    work_.push_back(std::move(work));
  }
  wake();
}

RawCommand SshLink::run_command(std::string text, std::optional<std::chrono::milliseconds> limit,
                                std::chrono::milliseconds line_limit, Feed feed) {
  auto command = std::make_shared<Command>();
  command->text = std::move(text);
  command->feed = std::move(feed);
  const auto began = LinkClock::now();
  post([this, command](Session) { start_command(command); });
  std::unique_lock held(command->lock);
  auto verdict = ChannelWait::Verdict::Waits;
  while (!command->finished) {
    if (!limit) {
      // no limit of the host's time: the line's alone
      auto line = command->wait->in_line(LinkClock::now());
      if (line >= line_limit) {
        verdict = ChannelWait::Verdict::LineTooLong;
        break;
      }
      command->done.wait_for(held, line_limit - line);
      continue;
    }
    auto judged = command->wait->judge(began, {}, *limit, line_limit, LinkClock::now());
    if ((verdict = judged.verdict) != ChannelWait::Verdict::Waits) break;
    command->done.wait_until(held, judged.recheck);
  }
  RawCommand result;
  if (!command->finished) {
    command->abandoned = true;
    bool refused = command->wait->refused();
    held.unlock();
    wake();
    result.end = verdict == ChannelWait::Verdict::LineTooLong ? RawCommand::End::LineTooLong
                 : refused                                     ? RawCommand::End::Refused
                                                               : RawCommand::End::TimedOut;
    return result;
  }
  result.end = command->end;
  result.error = std::move(command->error);
  result.out = std::move(command->out);
  result.err = std::move(command->err);
  result.status = command->status;
  result.ready = command->ready;
  return result;
}

RawCommand SshLink::stream_command(std::string text, std::chrono::milliseconds tick, const StreamTurn& turn,
                                  Feed feed) {
  auto command = std::make_shared<Command>();
  command->text = std::move(text);
  command->feed = std::move(feed);
  command->streaming = true;
  post([this, command](Session) { start_command(command); });
  std::unique_lock held(command->lock);
  LinkClock::time_point again_by{};
  while (true) {
    auto until = LinkClock::now() + tick;
    if (again_by != LinkClock::time_point{}) until = std::min(until, again_by);
    command->done.wait_until(held, until,
                             [&] { return command->finished || !command->pending.empty() || command->err_heard > 0; });
    std::string bytes = std::exchange(command->pending, {});
    Turn said{bytes, std::exchange(command->err_heard, 0), {}, {}, command->wait->in_line(LinkClock::now())};
    bool finished = command->finished;
    held.unlock();
    bool more = turn(said);
    again_by = said.again_by;
    if (!said.answer.empty() && more && !finished)
      post([this, command, answer = std::move(said.answer)](Session) {
        command->said.append(answer);
        this->feed(*command);
      });
    held.lock();
    if (finished) break;
    if (!more) {
      command->abandoned = true;
      held.unlock();
      wake();
      return RawCommand{};
    }
  }
  RawCommand result;
  result.end = command->end;
  result.error = std::move(command->error);
  result.status = command->status;
  result.ready = command->ready;
  return result;
}

void SshLink::start_command(const std::shared_ptr<Command>& command) {
  Opening opening;
  opening.abandoned = [command] { return command->abandoned.load(); };
  opening.failed = [command](std::string text) { finish(*command, RawCommand::End::Failed, std::move(text)); };
  opening.wait = command->wait;
  opening.turned_away = [command] { finish(*command, RawCommand::End::Refused); };
  opening.opened = [this, command](Session, Channel channel) {
    command->channel = channel;
    command->callbacks.userdata = command.get();
    command->callbacks.channel_data_function = on_command_data;
    command->callbacks.channel_exit_status_function = on_command_status;
    command->callbacks.channel_close_function = on_command_close;
    ssh_callbacks_init(&command->callbacks);
    ssh_set_channel_callbacks(channel, &command->callbacks);
    // awaited before the request goes: the login's first output may come in
    // with the request's reply, and be read while the request is answered
    command->awaiting = !command->feed.ready.empty();
    command->requesting = true;
    commands_.push_back(command);
    if (!ask_to_run(*command)) commands_.pop_back();
  };
  open_channel(std::move(opening));
}

int request_without_waiting(SshLink::Session session, SshLink::Channel channel, const char* command,
                            const char* subsystem) {
  // the host's answer is taken on a later turn: a host slow to start one
  // channel's program holds up no other channel, nor the line
  ssh_set_blocking(session, 0);
  int rc = subsystem ? ssh_channel_request_subsystem(channel, subsystem) : ssh_channel_request_exec(channel, command);
  ssh_set_blocking(session, 1);
  return rc == SSH_AGAIN && !ssh_is_connected(session) ? SSH_ERROR : rc;
}

bool SshLink::ask_to_run(Command& command) {
  int rc = request_without_waiting(session_, command.channel, command.text.c_str(), nullptr);
  if (rc == SSH_AGAIN) return true;
  if (rc != SSH_OK) {
    std::string text = std::string(kCannotSendCommand) + ssh_get_error(session_);
    let_go_of(command);
    finish(command, RawCommand::End::Failed, std::move(text));
    return false;
  }
  command.requesting = false;
  command.opened_at = LinkClock::now();
  command.ready_by = command.opened_at + command.feed.patience;
  if (command.awaiting)
    static_cast<void>(ssh_channel_write(command.channel, kAnswerForTheLogin.data(), kAnswerForTheLogin.size()));
  feed(command);
  return true;
}

void SshLink::open_channel(Opening opening) {
  // opened later in this turn of the loop, never from within a tended channel's turn
  if (opening.wait) opening.wait->set(ChannelWait::State::InLine);
  openings_.push_back(std::move(opening));
}

void SshLink::open_waiting() {
  auto all_wait = [&](ChannelWait::State state) {
    for (Opening& waiting : openings_)
      if (waiting.wait) waiting.wait->set(state);
  };
  // the host refused the first one: those behind it wait for it, in the app's own line
  auto first_refused = [&] {
    all_wait(ChannelWait::State::InLine);
    if (openings_.front().wait) openings_.front().wait->set(ChannelWait::State::Refused);
  };
  // every opening queued now waits for a channel of ours to close: the app's own line
  auto all_refused = [&] {
    if (turn_away_) {
      // another login takes them
      std::deque<Opening> waiting;
      waiting.swap(openings_);
      for (Opening& opening : waiting)
        if (opening.turned_away) opening.turned_away();
        else openings_.push_back(std::move(opening));
    }
    all_wait(ChannelWait::State::InLine);
  };
  while (!openings_.empty()) {
    auto take = [&] {
      Opening opening = std::move(openings_.front());
      openings_.pop_front();
      return opening;
    };
    bool abandoned = openings_.front().abandoned && openings_.front().abandoned();
    if (ended_) {
      if (asked_) ssh_channel_free(std::exchange(asked_, nullptr));
      if (abandoned) take();
      else take().failed(std::string(kCannotOpenChannel) + std::string(kSshConnectionEnded));
      continue;
    }
    // a channel asked for stays ours until the host answers, even for a
    // caller that left: the host would count it as open
    if (abandoned && !asked_) {
      take();
      continue;
    }
    if (!asked_) {
      if (LinkClock::now() < ask_again_at_) {
        // the host still counts sessions that are closing: asked again soon, on this login too
        first_refused();
        return;
      }
      if (open_channels_ >= channel_budget_ && (turn_away_ || !ask_to_give_way())) {
        if (channel_budget_ < kMostChannels) all_refused();
        else all_wait(ChannelWait::State::InLine);
        if (!openings_.empty()) return;
        continue;
      }
      asked_ = ssh_channel_new(session_);
      if (!asked_) {
        take().failed(std::string(kCannotOpenChannel) + std::string(kChannelNotOpened));
        continue;
      }
      // the host's time from here; those behind it stand in line
      if (openings_.front().wait) openings_.front().wait->set(ChannelWait::State::Asked);
    }
    // asked without waiting here: a silent host holds up nothing else
    ssh_set_blocking(session_, 0);
    int rc = ssh_channel_open_session(asked_);
    ssh_set_blocking(session_, 1);
    if (rc == SSH_AGAIN && ssh_is_connected(session_)) return;
    ssh_channel channel = std::exchange(asked_, nullptr);
    if (rc == SSH_OK) {
      ++open_channels_;
      ask_again_after_ = kFirstAskAgain;
      if (abandoned) {
        take();
        ssh_channel_free(channel);
        channel_freed();
      } else {
        Opening opening = take();
        if (opening.wait) opening.wait->set(ChannelWait::State::Opened);
        opening.opened(session_, channel);
        // the rest wait behind a channel of ours now
        all_wait(ChannelWait::State::InLine);
      }
      continue;
    }
    bool connected = ssh_is_connected(session_);
    bool refused = ssh_get_error_code(session_) == SSH_REQUEST_DENIED && connected;
    ssh_channel_free(channel);
    if (!connected) {
      mark_ended();
      continue;  // fails it with the others
    }
    if (!refused) {
      if (abandoned) take();
      else take().failed(std::string(kCannotOpenChannel) + std::string(kChannelNotOpened));
      continue;
    }
    if (abandoned) {
      take();
      continue;
    }
    if (open_channels_ > 0) {
      // the host's limit, counting ours: the next one opens when one of ours closes or gives way
      channel_budget_ = open_channels_;
      all_refused();
    } else {
      ask_again_at_ = LinkClock::now() + ask_again_after_;
      ask_again_after_ = std::min<std::chrono::milliseconds>(2 * ask_again_after_, kLastAskAgain);
      first_refused();
    }
    return;
  }
}

bool SshLink::ask_to_give_way() {
  auto now = LinkClock::now();
  // an idle SFTP session first: a stream always has something to say
  for (const std::shared_ptr<Tended>& channel : tended_)
    if (channel->give_way(now)) return true;
  return ask_a_stream_to_give_way(now);
}

bool SshLink::ask_a_stream_to_give_way(LinkClock::time_point now) {
  auto it = std::find_if(commands_.begin(), commands_.end(), [&](const std::shared_ptr<Command>& command) {
    return command->streaming && !command->abandoned && !command->closed && command->fed_all &&
           now - command->opened_at >= kStreamTurn;
  });
  if (it == commands_.end()) return false;
  std::shared_ptr<Command> command = *it;
  commands_.erase(it);
  // what it had taken is its caller's; the rest is asked for again from there
  let_go_of(*command);
  std::lock_guard held(command->lock);
  command->end = RawCommand::End::GaveWay;
  command->finished = true;
  command->done.notify_all();
  return true;
}

void SshLink::let_go_of(Command& command) {
  ssh_remove_channel_callbacks(command.channel, &command.callbacks);
  ssh_channel_free(command.channel);
  command.channel = nullptr;
  channel_freed();
}

void SshLink::channel_freed() {
  if (open_channels_ > 0) --open_channels_;
  // a host whose own sessions held the refused slots is asked afresh once all of ours are gone
  if (open_channels_ == 0) channel_budget_ = kMostChannels;
}

void SshLink::tend(std::shared_ptr<Tended> channel) { tended_.push_back(std::move(channel)); }

void SshLink::tend_channels() {
  std::erase_if(tended_, [&](const std::shared_ptr<Tended>& channel) { return !channel->tend(ended_); });
}

// A command whose login came too late for its script, as it was before its first channel.
void SshLink::restart(Command& command) {
  command.fed = 0;
  command.awaiting = command.fed_all = command.ready = false;
  command.eof_early = command.late = command.requesting = false;
  command.ahead.clear();
  command.said.clear();
  command.out.clear();
  command.err.clear();
  command.status = -1;
  command.closed = command.too_large = false;
}

namespace {

// Writes `bytes` from `at` on as far as the host's window lets it: a write
// past it would wait on the I/O thread. True once all are written.
bool write_in_window(ssh_channel channel, const std::string& bytes, size_t& at) {
  while (at < bytes.size()) {
    uint32_t window = ssh_channel_window_size(channel);
    if (window == 0) return false;
    size_t piece = std::min<size_t>(bytes.size() - at, window);
    int sent = ssh_channel_write(channel, bytes.data() + at, static_cast<uint32_t>(piece));
    if (sent <= 0) return false;  // a channel that went is found by check_commands
    at += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

void SshLink::feed(Command& command) {
  if (command.requesting || command.awaiting || command.eof_early || !command.channel) return;
  if (!command.fed_all) {
    if (!write_in_window(command.channel, command.feed.script, command.fed)) return;
    if (!command.feed.keep_open) ssh_channel_send_eof(command.channel);
    command.fed_all = true;
    // a stream's turn on its channel counts from here
    command.opened_at = LinkClock::now();
  }
  // what a stream's caller answers goes after the script, into the input kept open
  if (command.said.empty() || !command.feed.keep_open) return;
  size_t written = 0;
  write_in_window(command.channel, command.said, written);
  command.said.erase(0, written);
}

void SshLink::check_commands() {
  auto now = LinkClock::now();
  std::erase_if(commands_, [&](const std::shared_ptr<Command>& command) {
    bool closed = command->closed || (!ended_ && ssh_channel_is_closed(command->channel));
    // a channel closed before its command was taken ran nothing, and ends so
    if (command->requesting && !command->abandoned && !closed && !ended_) {
      if (!ask_to_run(*command)) return true;
      if (command->requesting) return false;
    }
    if (!command->requesting && command->awaiting && !command->eof_early && !closed && !ended_ && now >= command->ready_by) {
      // what waits for input is told there is none
      ssh_channel_send_eof(command->channel);
      command->eof_early = true;
    }
    bool late = command->late;
    bool waited = (command->eof_early && !command->ready && closed) || (late && command->retries >= kMostLateLogins);
    if (late && !waited && !command->abandoned && !ended_) {
      let_go_of(*command);
      command->retries++;
      restart(*command);
      start_command(command);
      return true;
    }
    if (!command->abandoned && !command->too_large && !closed && !ended_ && !waited) {
      feed(*command);
      return false;
    }
    // Dropping the channel closes it; the command itself is left to the host.
    let_go_of(*command);
    std::lock_guard held(command->lock);
    if (waited && !command->abandoned) {
      command->end = RawCommand::End::LoginWaited;
      command->out.clear();
      command->err.clear();
    } else if (command->too_large || (!closed && !command->abandoned)) {
      // a command cut off with its session: what it printed so far is no answer
      command->end = RawCommand::End::Failed;
      command->error = std::string(command->too_large ? kOutputTooLarge : kCommandCutOff);
      command->out.clear();
      command->err.clear();
    }
    command->finished = true;
    command->done.notify_all();
    return true;
  });
}

// The session itself goes when the loop ends: disconnecting frees every
// channel, and the channels of commands and SFTP sessions are let go first.
void SshLink::mark_ended() {
  ended_ = true;
  // nothing said to a host that is gone may wait for it
  ssh_set_blocking(session_, 0);
  settle_proof();
}

void SshLink::settle_proof() {
  proof_sent_ = {};
  std::lock_guard held(lock_);
  proving_ = false;
  proof_settled_.notify_all();
}

void SshLink::prove() {
  {
    std::lock_guard held(lock_);
    if (proving_ || ended_) return;
    proving_ = true;
  }
  post([this](Session) {
    if (ended_) return;
    send_keep_alive();
    proof_sent_ = LinkClock::now();
    last_keep_alive_ = proof_sent_;
  });
}

bool SshLink::wait_for_proof(std::chrono::milliseconds most) {
  std::unique_lock held(lock_);
  proof_settled_.wait_for(held, most, [&] { return !proving_; });
  return !ended_;
}

void SshLink::judge_proof() {
  if (proof_sent_ == LinkClock::time_point{}) return;
  auto now = LinkClock::now();
  int fd = ssh_get_fd(session_);
  auto quiet = fd >= 0 ? platform::tcp_quiet_for(fd) : std::nullopt;
  // a system that cannot tell leaves the proof to the usual keep-alives
  bool answered = !quiet || *quiet < now - proof_sent_;
  if (!answered && now - proof_sent_ < kProofLimit) return;
  if (!answered) return mark_ended();
  settle_proof();
}

void SshLink::send_keep_alive() {
  // Without waiting for the answer: in blocking mode the library waits for
  // it up to the step limit, holding up every channel. Its one slot for a
  // global request keeps the last answer until the next call, which then only
  // clears it: a second call sends, unless the first did (the slot is pending
  // then, and the second sends nothing).
  ssh_set_blocking(session_, 0);
  ssh_send_keepalive(session_);
  ssh_send_keepalive(session_);
  ssh_set_blocking(session_, 1);
}

void SshLink::keep_alive() {
  int fd = ssh_get_fd(session_);
  auto quiet = fd >= 0 ? platform::tcp_quiet_for(fd) : std::nullopt;
  if (!quiet) return;
  auto now = LinkClock::now();
  // heard from the host since the last keep-alive went out
  if (*quiet < now - last_keep_alive_) unanswered_ = 0;
  if (*quiet >= kSilenceLimit) return mark_ended();
  if (*quiet < kKeepAliveEvery || now - last_keep_alive_ < kKeepAliveEvery) return;
  if (unanswered_ >= kKeepAliveMisses) return mark_ended();
  send_keep_alive();
  last_keep_alive_ = now;
  ++unanswered_;
}

void SshLink::loop(std::stop_token stop) {
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, session_);
  auto run_work = [&] {
    std::deque<Work> work;
    {
      std::lock_guard held(lock_);
      work.swap(work_);
    }
    for (Work& item : work) item(session_);
    return !work.empty();
  };
  while (!stop.stop_requested()) {
    run_work();
    if (!ended_ && !ssh_is_connected(session_)) mark_ended();
    if (!ended_) judge_proof();
    if (!ended_ && LinkClock::now() - last_look_ >= kLookEvery) {
      last_look_ = LinkClock::now();
      keep_alive();
    }
    check_commands();
    tend_channels();
    open_waiting();

    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {ended_ ? -1 : ssh_get_fd(session_), POLLIN, 0}};
    int wait_ms = commands_.empty() && tended_.empty() && openings_.empty() ? 1000 : 20;
    {
      std::lock_guard held(lock_);
      if (!work_.empty()) wait_ms = 0;
    }
    ::poll(fds, 2, wait_ms);
    if (fds[0].revents) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
    // the library takes a few KiB from the socket per call: what the socket
    // holds is taken now, not one piece per turn of the loop
    if (!ended_) {
      int reads = fds[1].revents ? kMostReadsPerTurn : 1;
      while (reads-- > 0 && ssh_event_dopoll(event, 0) == SSH_OK) {
      }
    }
  }
  // What is still queued (the close of SFTP sessions) runs before the end.
  while (run_work()) {
  }
  mark_ended();
  open_waiting();
  check_commands();
  tend_channels();
  ssh_event_remove_session(event, session_);
  ssh_event_free(event);
  LiveLinks& links = live_links();
  std::lock_guard held(links.lock);
  // Past the exit wait the crypto library may be gone: the session is left
  // to the process's end.
  if (!links.crypto_gone) {
    ssh_disconnect(session_);
    ssh_free(session_);
  }
  --links.count;
  links.changed.notify_all();
}

}  // namespace ov
