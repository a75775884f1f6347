#pragma once
// The one owner of a logged-in libssh session. A libssh session is not
// thread-safe, so every call on it runs on the link's own I/O thread: callers
// hand it work and wait. The thread also reads the output of running remote
// commands (each on a channel of its own, side by side), tends the SFTP
// channels and keeps the connection alive: a keep-alive after 20 s without a
// byte from the host, the session given up after 3 unanswered ones or 120 s
// of silence. A caller whose request went unanswered past its limit asks the
// connection to prove itself at once (prove()): a keep-alive that must be
// answered within kProofLimit, or the session is given up.
//
// A host allows only so many channels on one login (OpenSSH's MaxSessions,
// 10 by default, or as few as 1). Channels open in their callers' order;
// once the host refuses one while others of ours are open, that count is the
// budget and later openings wait for a channel to close, or for an idle SFTP
// session or a stream (a console's log follower) to give its channel back,
// instead of failing: that wait is the app's own line, and counts against no
// limit of the host's answers (ChannelWait). A refusal while none of ours is
// open (the host still counts sessions that are closing) is asked again a
// little later; only the first opening in line spends its caller's limit on
// it, those behind it stand in line. An opening waits until its caller gives
// up. A channel's request to run a command or start SFTP is sent without
// waiting on the I/O thread, its answer taken on a later turn: a host slow to
// start one program holds up no other channel.
//
// Internal to the ssh area: other areas use ssh/exec.hpp and ssh/sftp.hpp.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/result.hpp"

struct ssh_session_struct;
struct ssh_channel_struct;

namespace ov {

// Where the opening of a channel waits, and how long it has stood in the
// app's own line: behind channels of ours that hold every session the host
// allows, or behind the opening asked for ahead of it. A caller's limit
// measures the host's answer alone; its wait in line has a bound of its own.
class ChannelWait {
 public:
  using Clock = std::chrono::steady_clock;
  // InLine: the app's own line. Asked: the host is asked for it and has not
  // answered. Refused: the host refused it, the first in line, while none of
  // ours was open (its own count of sessions), and is asked again soon.
  // Opened: it has its channel.
  enum class State { InLine, Asked, Refused, Opened };
  ChannelWait() : since_(Clock::now()) {}
  void set(State state);
  State state() const;
  // The host refused it since it last stood in line or had a channel.
  bool refused() const;
  // All the time spent in line so far.
  Clock::duration in_line(Clock::time_point now) const;

  // A wait that began at `began`, when `in_line` read `lined`, judged at `now`
  // against `limit` of the host's time and `line_limit` in line.
  enum class Verdict { Waits, HostTimedOut, LineTooLong };
  struct Judged {
    Verdict verdict = Verdict::Waits;
    Clock::time_point recheck{};  // the soonest either limit can pass
    Clock::duration host{};       // the host's time so far
  };
  Judged judge(Clock::time_point began, Clock::duration lined, Clock::duration limit, Clock::duration line_limit,
               Clock::time_point now) const;

 private:
  mutable std::mutex lock_;
  State state_ = State::InLine;
  bool refused_ = false;
  Clock::time_point since_;
  Clock::duration lined_{};
};

// "... <n>초 동안 차례를 기다렸지만 ...": a wait in the app's own line for one of
// the host's sessions that passed its bound.
std::string waited_in_line_text(std::chrono::milliseconds limit);

// What one remote command left: its raw output and how it ended.
struct RawCommand {
  // Refused: the limit passed while the host refused its channel, or a
  // link that turns away reached the host's limit.
  // LineTooLong: it waited for its channel in the app's own line past its bound.
  // GaveWay: a stream handed its channel to an opening that waited for one.
  // LoginWaited: the login never said its Feed's `ready` (see below).
  enum class End { Closed, Failed, TimedOut, Refused, LineTooLong, GaveWay, LoginWaited } end = End::Closed;
  std::string out, err;  // bytes as sent
  int32_t status = -1;   // -1 when the host sent no exit status
  std::string error;     // the complete text for End::Failed
  bool ready = false;    // the Feed's `ready` came
};

// What a command reads on its standard input. Without a `ready`, nothing:
// its input is closed at once. With one, `script`, written only once the
// command's standard output said `ready` (what came before it, the login's
// own talk, is left out), and then the input is closed: a login script that
// reads its input never eats the script (a question it asks reads an empty
// line). A login that has not said `ready` within `patience` has its input
// closed: one that then ends was waiting for input (an `exec bash -i`) and
// ends LoginWaited; one that says `ready` later was slow, and runs again. A command
// that learns of its channel's end by its input ending (a follower) has it
// kept open after the script.
struct Feed {
  std::string ready;
  std::string script;
  std::chrono::milliseconds patience{0};
  bool keep_open = false;
};

inline constexpr size_t kCommandOutputLimit = 64ull * 1024 * 1024;
// How long a connection asked to prove itself has to answer.
inline constexpr std::chrono::seconds kProofLimit{5};
// How long a stream keeps its channel before it gives way to an opening
// that waits on the host's limit.
inline constexpr std::chrono::milliseconds kStreamTurn{200};

// "SSH 연결이 끊겼어요.": the session ended under a request or an opening.
extern const std::string_view kSshConnectionEnded;
// The host refused a channel for its limit of sessions on one login, and no
// channel of ours came free in time.
extern const std::string_view kNoMoreSessions;

// Sends a channel's exec (or, given `subsystem`, subsystem) request, or takes
// the host's answer to it, without waiting: SSH_AGAIN until the host answers.
// I/O thread only.
int request_without_waiting(ssh_session_struct* session, ssh_channel_struct* channel, const char* command,
                            const char* subsystem = nullptr);

// Run at exit before the crypto library is torn down: waits a little for the
// sessions still ending (background closes, dropped pool entries) so that
// none of them sends its goodbye through a library already gone.
void wait_for_ssh_links_at_exit();

class SshLink {
 public:
  using Session = ssh_session_struct*;
  using Channel = ssh_channel_struct*;
  using Work = std::function<void(Session)>;

  // A channel waiting for its turn to open. All of them run on the I/O thread.
  struct Opening {
    std::function<bool()> abandoned;                // the caller stopped waiting: never opened
    std::function<void(Session, Channel)> opened;   // the channel is open and now the callee's
    std::function<void(std::string)> failed;        // the complete text
    std::shared_ptr<ChannelWait> wait;              // told where it waits (none: nobody asks)
    // on a link that turns away: the host's limit is reached, it is not opened (none: it waits on)
    std::function<void()> turned_away;
  };

  // A channel the I/O thread looks after on every turn of its loop, and once
  // more when the session ends; tend() returns false once it is done.
  class Tended {
   public:
    virtual ~Tended() = default;
    virtual bool tend(bool session_ended) = 0;
    // Frees its channel for an opening that waits on the host's limit, when
    // nothing of it is under way; true when it did.
    virtual bool give_way(std::chrono::steady_clock::time_point) { return false; }
  };

  // Takes over a connected, logged-in session in blocking mode and starts
  // the I/O thread.
  static std::shared_ptr<SshLink> start(Session session);
  ~SshLink();
  SshLink(const SshLink&) = delete;
  SshLink& operator=(const SshLink&) = delete;

  // A link of streams alone (consoles' followers): an opening past the
  // host's limit is turned away (End::Refused) for another login to take,
  // and no stream gives its channel up. Call before the first opening.
  void turn_away_past_limit() { turn_away_ = true; }

  // The session has ended: the host closed it, the network failed, or it
  // stopped answering keep-alives.
  bool ended() const { return ended_.load(); }

  // Sends a keep-alive now (unless one is being waited for) and gives the
  // session up when nothing comes back from the host within kProofLimit.
  // Safe from any thread; returns at once.
  void prove();
  // Waits while a proof is under way, at most `most`; true when the session
  // still stands.
  bool wait_for_proof(std::chrono::milliseconds most);

  // Runs `work` on the I/O thread; returns at once.
  void post(Work work);

  // Runs `work` on the I/O thread and gives back its value. Never call it
  // from work that already runs there.
  template <class F>
  auto call(F work) -> std::invoke_result_t<F&, Session> {
    using R = std::invoke_result_t<F&, Session>;
    std::packaged_task<R(Session)> task(std::move(work));
    std::future<R> result = task.get_future();
    post([&task](Session s) { task(s); });
    return result.get();
  }

  // I/O thread only: queues a session channel's opening; tells the link that
  // an opened channel of ours was freed; tends a channel until it is done.
  void open_channel(Opening opening);
  void channel_freed();
  void tend(std::shared_ptr<Tended> channel);

  // Runs one command on a new channel until the channel closes or `limit`
  // of the host's time passes (none: no limit), its wait in the app's line
  // for a channel not counted; that wait ends at `line_limit`. At either the
  // channel is dropped and the command left to the host. Output past
  // kCommandOutputLimit fails it.
  RawCommand run_command(std::string command, std::optional<std::chrono::milliseconds> limit,
                         std::chrono::milliseconds line_limit, Feed feed = {});

  // One turn of a stream's caller: the standard output since the last turn,
  // how many bytes the error stream said since (they are not kept), what to
  // write to the command's standard input (once its Feed's script is in),
  // and by when the caller wants its next turn (none: `tick` from now).
  // False drops the channel and ends the call.
  struct Turn {
    std::string_view out;
    size_t err = 0;
    std::string answer;
    std::chrono::steady_clock::time_point again_by{};
    std::chrono::steady_clock::duration lined{};  // all its time in the app's line for a channel so far
  };
  using StreamTurn = std::function<bool(Turn&)>;

  // Runs one command with no limit and hands what it says to `turn` on the
  // caller's thread as it arrives, and at least every `tick`.
  // Once it held its channel for kStreamTurn with its input written, a stream gives it to an
  // opening that waits on the host's limit and ends with End::GaveWay: the
  // command is left to the host, and the caller starts where it stopped.
  RawCommand stream_command(std::string command, std::chrono::milliseconds tick, const StreamTurn& turn,
                            Feed feed = {});

 struct Command;  // one running command (link.cpp)

 private:
  explicit SshLink(Session session);
  void loop(std::stop_token stop);
  void wake();
  void start_command(const std::shared_ptr<Command>& command);
  // Asks (again) for the command to run; false when that failed and the command is finished.
  bool ask_to_run(Command& command);
  void open_waiting();
  void check_commands();
  void feed(Command& command);
  void restart(Command& command);
  void tend_channels();
  void keep_alive();
  void send_keep_alive();
  void judge_proof();
  bool ask_to_give_way();
  bool ask_a_stream_to_give_way(std::chrono::steady_clock::time_point now);
  void let_go_of(Command& command);
  void mark_ended();  // the session is over: openings and proofs are settled
  void settle_proof();

  Session session_;
  int wake_fd_ = -1;
  std::atomic<bool> ended_{false};
  std::atomic<bool> turn_away_{false};
  std::mutex lock_;  // guards work_ and proving_
  std::condition_variable proof_settled_;
  std::deque<Work> work_;
  bool proving_ = false;
  // I/O thread only
  std::vector<std::shared_ptr<Command>> commands_;
  std::deque<Opening> openings_;
  Channel asked_ = nullptr;  // the first opening's channel, asked for and not yet answered
  std::vector<std::shared_ptr<Tended>> tended_;
  unsigned open_channels_ = 0;
  unsigned channel_budget_;  // lowered when the host refuses a channel
  std::chrono::steady_clock::time_point ask_again_at_{};  // after a refusal with none of ours open
  std::chrono::milliseconds ask_again_after_;
  std::chrono::steady_clock::time_point last_keep_alive_;
  std::chrono::steady_clock::time_point proof_sent_{};
  std::chrono::steady_clock::time_point last_look_{};
  int unanswered_ = 0;
  std::jthread thread_;  // last: stops and joins first
};

}  // namespace ov
