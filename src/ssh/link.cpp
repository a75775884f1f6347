#include "ssh/link.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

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

constexpr auto kExitWaitLimit = 6s;  // for the sessions still saying goodbye
// Far above what a host allows on one login; the host's own limit is learnt
// when it first refuses a channel.
constexpr unsigned kMostChannels = 64;
constexpr int kMostReadsPerTurn = 256;
constexpr auto kLookEvery = 1s;  // how often the connection's silence is measured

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
  ssh_channel channel = nullptr;
  ssh_channel_callbacks_struct callbacks{};
  std::string out, err;
  int32_t status = -1;
  bool closed = false;
  bool too_large = false;
  std::atomic<bool> abandoned{false};
  bool streaming = false;  // standard output goes to `pending`, under `lock`
  std::string pending;

  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  RawCommand::End end = RawCommand::End::Closed;
  std::string error;
};

namespace {

int on_command_data(ssh_session, ssh_channel, void* data, uint32_t length, int is_stderr, void* user) {
  auto* command = static_cast<SshLink::Command*>(user);
  if (command->streaming && !is_stderr) {
    std::lock_guard held(command->lock);
    command->pending.append(static_cast<const char*>(data), length);
    command->done.notify_all();
    return static_cast<int>(length);
  }
  if (command->out.size() + command->err.size() + length > kCommandOutputLimit) {
    command->too_large = true;
    return static_cast<int>(length);
  }
  (is_stderr ? command->err : command->out).append(static_cast<const char*>(data), length);
  return static_cast<int>(length);
}

void on_command_status(ssh_session, ssh_channel, int status, void* user) {
  static_cast<SshLink::Command*>(user)->status = status;
}

void on_command_close(ssh_session, ssh_channel, void* user) { static_cast<SshLink::Command*>(user)->closed = true; }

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
    : session_(session), channel_budget_(kMostChannels), last_keep_alive_(LinkClock::now()) {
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

RawCommand SshLink::run_command(std::string text, std::optional<LinkClock::time_point> deadline) {
  auto command = std::make_shared<Command>();
  command->text = std::move(text);
  post([this, command](Session) { start_command(command); });
  std::unique_lock held(command->lock);
  bool finished = deadline ? command->done.wait_until(held, *deadline, [&] { return command->finished; })
                           : (command->done.wait(held, [&] { return command->finished; }), true);
  RawCommand result;
  if (!finished) {
    command->abandoned = true;
    held.unlock();
    wake();
    result.end = RawCommand::End::TimedOut;
    return result;
  }
  result.end = command->end;
  result.error = std::move(command->error);
  result.out = std::move(command->out);
  result.err = std::move(command->err);
  result.status = command->status;
  return result;
}

RawCommand SshLink::stream_command(std::string text, std::chrono::milliseconds tick,
                                  const std::function<bool(std::string_view)>& chunk) {
  auto command = std::make_shared<Command>();
  command->text = std::move(text);
  command->streaming = true;
  post([this, command](Session) { start_command(command); });
  std::unique_lock held(command->lock);
  while (true) {
    command->done.wait_for(held, tick, [&] { return command->finished || !command->pending.empty(); });
    std::string bytes = std::exchange(command->pending, {});
    bool finished = command->finished;
    held.unlock();
    bool more = chunk(bytes);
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
  return result;
}

void SshLink::start_command(const std::shared_ptr<Command>& command) {
  auto finish_failed = [command](std::string text) {
    std::lock_guard held(command->lock);
    command->end = RawCommand::End::Failed;
    command->error = std::move(text);
    command->finished = true;
    command->done.notify_all();
  };
  Opening opening;
  opening.abandoned = [command] { return command->abandoned.load(); };
  opening.failed = finish_failed;
  opening.opened = [this, command, finish_failed](Session, Channel channel) {
    command->channel = channel;
    command->callbacks.userdata = command.get();
    command->callbacks.channel_data_function = on_command_data;
    command->callbacks.channel_exit_status_function = on_command_status;
    command->callbacks.channel_close_function = on_command_close;
    ssh_callbacks_init(&command->callbacks);
    ssh_set_channel_callbacks(channel, &command->callbacks);
    if (ssh_channel_request_exec(channel, command->text.c_str()) == SSH_OK) {
      commands_.push_back(command);
      return;
    }
    std::string text = std::string(kCannotSendCommand) + ssh_get_error(session_);
    ssh_remove_channel_callbacks(channel, &command->callbacks);
    ssh_channel_free(channel);
    command->channel = nullptr;
    channel_freed();
    finish_failed(std::move(text));
  };
  open_channel(std::move(opening));
}

void SshLink::open_channel(Opening opening) {
  openings_.push_back(std::move(opening));
  open_waiting();
}

void SshLink::open_waiting() {
  while (!openings_.empty() && (ended_ || open_channels_ < channel_budget_)) {
    Opening opening = std::move(openings_.front());
    openings_.pop_front();
    if (opening.abandoned && opening.abandoned()) continue;
    if (ended_) {
      opening.failed(std::string(kCannotOpenChannel) + "the connection has ended");
      continue;
    }
    ssh_channel channel = ssh_channel_new(session_);
    if (!channel) {
      opening.failed(std::string(kCannotOpenChannel) + ssh_get_error(session_));
      continue;
    }
    if (ssh_channel_open_session(channel) == SSH_OK) {
      ++open_channels_;
      opening.opened(session_, channel);
      continue;
    }
    std::string why = ssh_get_error(session_);
    bool refused = ssh_get_error_code(session_) == SSH_REQUEST_DENIED && ssh_is_connected(session_);
    ssh_channel_free(channel);
    if (refused && open_channels_ > 0) {
      // the host's limit, counting ours: the next one opens when one of ours closes
      channel_budget_ = open_channels_;
      openings_.push_front(std::move(opening));
      return;
    }
    opening.failed(std::string(kCannotOpenChannel) + why);
  }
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

void SshLink::check_commands() {
  std::erase_if(commands_, [&](const std::shared_ptr<Command>& command) {
    bool gone = ended_ || command->closed || ssh_channel_is_closed(command->channel);
    if (!command->abandoned && !command->too_large && !gone) return false;
    // Dropping the channel closes it; the command itself is left to the host.
    ssh_remove_channel_callbacks(command->channel, &command->callbacks);
    ssh_channel_free(command->channel);
    command->channel = nullptr;
    channel_freed();
    std::lock_guard held(command->lock);
    if (command->too_large) {
      command->end = RawCommand::End::Failed;
      command->error = std::string(kOutputTooLarge);
      command->out.clear();
      command->err.clear();
    }
    command->finished = true;
    command->done.notify_all();
    return true;
  });
}

void SshLink::end_session() {
  if (ended_) return;
  ended_ = true;
  ssh_silent_disconnect(session_);
}

void SshLink::keep_alive() {
  int fd = ssh_get_fd(session_);
  auto quiet = fd >= 0 ? platform::tcp_quiet_for(fd) : std::nullopt;
  if (!quiet) return;
  auto now = LinkClock::now();
  // heard from the host since the last keep-alive went out
  if (*quiet < now - last_keep_alive_) unanswered_ = 0;
  if (*quiet >= kSilenceLimit) return end_session();
  if (*quiet < kKeepAliveEvery || now - last_keep_alive_ < kKeepAliveEvery) return;
  if (unanswered_ >= kKeepAliveMisses) return end_session();
  ssh_send_keepalive(session_);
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
    if (!ended_ && !ssh_is_connected(session_)) ended_ = true;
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
  ended_ = true;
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
