#include "ssh/watch_shell.hpp"

#include <algorithm>
#include <sstream>

#include "base/text.hpp"
#include "core/random_token.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/state.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using ShellClock = std::chrono::steady_clock;

// A full listing at least this often, whatever the shell says (60 s at the
// watcher's pace).
constexpr int kFullListingEvery = 20;
constexpr auto kShellTick = 100ms;
// A shell that has not answered in this long is taken for one that stopped (a SIGSTOP, a host that
// froze it): it is ended on the host and the request goes to a new one, with the rest of its limit.
constexpr auto kShellPatience = 4s;
constexpr size_t kMostHeard = 16 * 1024 * 1024;
// the shell's first line, with its pid and its start (in ticks after boot) after it
constexpr std::string_view kShellReady = "ovwatch ";

constexpr std::string_view kShellEnded = "SSH 서버에서 서버 목록을 살피던 셸이 답하기 전에 끝났어요.";
constexpr std::string_view kShellTooTalkative = "SSH 서버에서 서버 목록을 살피던 셸의 답이 16MiB를 넘었어요.";

// Ends the shell on the host that said `who` in its first line, while that
// process (by its pid and start) is still there: its process group when it
// leads one (its listing's programs with it), else itself.
std::string end_shell_script(std::string_view who) {
  std::istringstream words{std::string(who)};
  std::string pid_word, start_word;
  words >> pid_word >> start_word;
  auto pid = parse_whole_number<uint32_t>(pid_word);
  auto start = parse_whole_number<uint64_t>(start_word);
  if (!pid || *pid <= 1 || !start || pid_word.starts_with('+') || start_word.starts_with('+')) return {};
  std::string p = std::to_string(*pid);
  return "IFS=' ' read -r _ _ _ _ g _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ s _ </proc/" + p + "/stat 2>/dev/null || exit 0\n" +
         "[ \"$s\" = " + std::to_string(*start) + " ] || exit 0\n" + "if [ \"$g\" = " + p + " ]; then kill -9 -" + p +
         "; else kill -9 " + p + "; fi\n";
}

// The shell on the host. A request is a line "<token> <kind> <word> <lines>
// ..." and that many lines (a script; the folders whose logs a listing
// tells of), its answer a line "<token> <what>", the output and a line
// "<token> end" after a line feed. A listing ends with "@logs" and, for
// each folder asked for, "<index> <inode> <size>" of its logs/latest.log
// (by ls, whose words 1 and 6 those are on every host's tools). What tells
// that no server started or ended, with the shell's own globs, tests and
// `read`s and no fork, looks only at the processes the listing looks at:
// the account's own (every one for root), not another account's nor the
// kernel's. Those named as the listing's servers are (java, also one an
// upgrade replaced; a Pumpkin), with the servers of the last listing (the
// pids after "same"), each by its number and its start, the same as at the
// last listing: other programs coming and going (a build, a cron job, the
// followers' own, the host's other accounts) change nothing, a start script
// that becomes its Java in place does, and a server whose number another
// took while the numbers wrapped round is another. A pass costs a look at
// each process of the host (a stat, the kernel's work) and a read of the
// account's own, however many the host starts a second.
constexpr std::string_view kShellBody = R"sh(IFS=' ' read -r _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ s _ </proc/$$/stat 2>/dev/null || s=
printf 'ovwatch %s %s\n' "$$" "$s"
# (v: what the last listing saw; none yet, so the first answer is one whatever the asker last heard)
v=- R=
# An account that may read every process's program (root) has every process as its own.
[ -e /proc/1/exe ] && R=1
# server P: the server process P, by its number and its start (in ticks after boot); one that ended
# and waits to be reaped runs no more
server() {
  IFS=' ' read -r l <"/proc/$1/stat" || return 0
  l=${l##*')'}
  set -- "$1" $l
  case ${2:-} in Z | X) return 0 ;; esac
  [ -z "${21:-}" ] || s="$s $1:${21}"
}
while IFS=' ' read -r t k n m r; do
  s= w= h=
  while [ "${m:-0}" -gt 0 ] && IFS= read -r c; do w="$w$c
"; m=$((m - 1)); done
  case $k in
  list)
    # (a look at each process, and a read of the account's own: the cost of a pass; the errors of
    # those that end under it are no news)
    for d in /proc/[0-9]*; do
      [ -n "$R" ] || [ -O "$d" ] || continue
      IFS= read -r c <"$d/comm" || continue
      case $c in java | [Pp]umpkin*) server "${d#/proc/}" ;; esac
    done 2>/dev/null
    # (no /proc: none, never the same)
    [ "$d" = '/proc/[0-9]*' ] || h=1
    for p in $r; do case "$s " in *" $p:"*) ;; *) server "$p" ;; esac; done 2>/dev/null
    if [ "$n" = same ] && [ -n "$h" ] && [ "$s" = "$v" ]; then
      printf '%s same\n' "$t"
    else
      v=$s
      printf '%s list\n' "$t"
      (
@LISTING@
        echo '@logs'
        set -f
        IFS='
'
        i=0
        for c in $w; do
          l=$(ls -lnid -- "$c/logs/latest.log" 2>/dev/null) && { IFS=' '; set -- $l; printf '%s %s %s\n' "$i" "$1" "$6"; }
          IFS='
'
          i=$((i + 1))
        done
      ) </dev/null
    fi ;;
  run)
    printf '%s run\n' "$t"
    ( eval "$w" ) </dev/null ;;
  *) printf '%s what\n' "$t" ;;
  esac
  printf '\n%s end\n' "$t"
done
)sh";

// The pids of the Java processes of a listing, as a request names them.
std::string java_pids(std::string_view listing) {
  std::string pids;
  bool in_procs = false;
  for (const std::string& raw : split_lines(listing)) {
    std::string line = trim(raw);
    if (line.starts_with('@')) {
      in_procs = line == "@procs";
      continue;
    }
    if (!in_procs) continue;
    if (auto pid = parse_whole_number<uint32_t>(line.substr(0, line.find(' ')))) pids += " " + std::to_string(*pid);
  }
  return pids;
}

std::string shell_script() {
  std::string script(kShellBody);
  constexpr std::string_view kListing = "@LISTING@";
  script.replace(script.find(kListing), kListing.size(), sessions_script());
  return script;
}

}  // namespace

struct WatchShell::Channel {
  std::shared_ptr<SshConnection> connection;
  std::mutex lock;
  std::condition_variable changed;
  bool ready = false;  // the shell said it is there
  bool ended = false;
  std::string why;     // the error it ended with
  bool stop = false;
  std::string who;     // what its first line said after kShellReady: its pid and start
  std::string to_send;
  std::string heard;   // what it printed and no answer took yet
};

namespace {

void serve(const std::shared_ptr<WatchShell::Channel>& channel, RemoteState& state) {
  static const std::string script = shell_script();
  auto streamed = ssh_stream(*channel->connection, script, kShellTick, [&](StreamTurn& turn) {
    if (state.stopping()) return false;
    std::lock_guard held(channel->lock);
    if (channel->stop) return false;
    channel->heard.append(turn.out);
    if (!channel->ready) {
      size_t at = channel->heard.find(kShellReady);
      size_t end = at == std::string::npos ? at : channel->heard.find('\n', at);
      if (end == std::string::npos) return channel->heard.size() < kMostHeard;
      channel->who = channel->heard.substr(at + kShellReady.size(), end - at - kShellReady.size());
      channel->heard.erase(0, end + 1);
      channel->ready = true;
    }
    if (channel->heard.size() > kMostHeard) {
      channel->why = kShellTooTalkative;
      return false;
    }
    turn.answer = std::exchange(channel->to_send, {});
    if (!turn.out.empty()) channel->changed.notify_all();
    return true;
  });
  std::lock_guard held(channel->lock);
  channel->ended = true;
  if (!streamed && channel->why.empty()) channel->why = streamed.error();
  channel->changed.notify_all();
}

}  // namespace

WatchShell::WatchShell(RemoteState& state, std::string host_id) : state_(state), host_(std::move(host_id)) {}

WatchShell::~WatchShell() { drop(); }

void WatchShell::drop(bool end_on_host) {
  if (!channel_) return;
  std::string ending;
  {
    std::lock_guard held(channel_->lock);
    channel_->stop = true;
    if (end_on_host && channel_->ready) ending = end_shell_script(channel_->who);
  }
  // on a channel of its own, beside the request that goes on to a new shell
  if (!ending.empty())
    state_.spawn([connection = channel_->connection, ending] { static_cast<void>(ssh_run(*connection, ending)); });
  channel_.reset();
}

Result<std::pair<std::string, std::string>> WatchShell::ask(std::string head, std::string body,
                                                            std::chrono::seconds limit) {
  const auto until = ShellClock::now() + limit;
  for (int attempt = 0;; ++attempt) {
    auto connection = ssh_connect(host_);
    if (!connection) return fail(connection.error());
    if (channel_) {
      std::unique_lock held(channel_->lock);
      bool gone = channel_->ended || channel_->connection != *connection;
      held.unlock();
      if (gone) drop();
    }
    if (!channel_) {
      if (state_.stopping()) return fail(std::string(kShellEnded));
      channel_ = std::make_shared<Channel>();
      channel_->connection = *connection;
      state_.spawn([channel = channel_, &state = state_] { serve(channel, state); });
    }
    std::shared_ptr<Channel> channel = channel_;
    const std::string token = "ovw" + random_token(8);
    const std::string start = token + " ", end = "\n" + token + " end\n";
    std::unique_lock held(channel->lock);
    channel->heard.clear();
    channel->to_send = start + head + "\n" + body;
    size_t at = std::string::npos, stop = std::string::npos;
    auto answered = [&] {
      if (channel->heard.starts_with(start)) {
        at = 0;
      } else {
        at = channel->heard.find("\n" + start);
        if (at == std::string::npos) return false;
        ++at;
      }
      size_t line_end = channel->heard.find('\n', at);
      stop = line_end == std::string::npos ? line_end : channel->heard.find(end, line_end);
      return stop != std::string::npos;
    };
    // the first shell asked has its patience, the one after it the rest of the limit
    auto patience = attempt == 0 ? std::min(until, ShellClock::now() + kShellPatience) : until;
    channel->changed.wait_until(held, patience, [&] { return answered() || channel->ended; });
    if (answered()) {
      size_t line_end = channel->heard.find('\n', at);
      std::string kind = channel->heard.substr(at + start.size(), line_end - at - start.size());
      std::string text = channel->heard.substr(line_end + 1, stop - line_end - 1);
      channel->heard.erase(0, stop + end.size());
      return std::pair{std::move(kind), std::move(text)};
    }
    bool ended = channel->ended;
    std::string why = channel->why;
    held.unlock();
    // one that does not answer is ended there: a stopped shell would stay on the host for good
    drop(!ended);
    if (!ended && (attempt >= 1 || ShellClock::now() >= until))
      return fail(no_answer_text(static_cast<uint64_t>(limit.count())));
    if (!ended) continue;
    if (!why.empty()) return fail(why);
    // its channel went to a call, or the shell ended: once more on a new one
    if (attempt >= 1 || ShellClock::now() >= until) return fail(std::string(kShellEnded));
  }
}

Result<WatchShell::Listing> WatchShell::list(const std::vector<std::pair<std::string, std::string>>& servers,
                                             bool fresh, const std::vector<std::string>& logs_of,
                                             std::chrono::seconds limit) {
  std::lock_guard one_at_a_time(asking_);
  bool may_be_same =
      !fresh && !last_listing_.empty() && servers == last_servers_ && since_full_ < kFullListingEvery;
  std::string folders;
  std::vector<size_t> asked;  // the index in logs_of of each folder sent
  for (size_t i = 0; i < logs_of.size(); ++i) {
    // a name with a line feed is no server's folder
    if (logs_of[i].empty() || logs_of[i].find('\n') != std::string::npos) continue;
    folders += logs_of[i] + "\n";
    asked.push_back(i);
  }
  std::string head = std::string("list ") + (may_be_same ? "same " : "full ") + std::to_string(asked.size()) +
                     (may_be_same ? java_pids(last_listing_) : std::string());
  auto answer = ask(std::move(head), std::move(folders), limit);
  if (!answer) return fail(answer.error());
  Listing listing;
  if (answer->first == "same" && may_be_same) {
    ++since_full_;
    listing.text = last_listing_;
    return listing;
  }
  if (answer->first != "list") return fail(std::string(kShellEnded));
  last_listing_ = std::move(answer->second);
  last_servers_ = servers;
  since_full_ = 0;
  listing.text = last_listing_;
  bool in_logs = false;
  for (const std::string& raw : split_lines(listing.text)) {
    std::string line = trim(raw);
    if (line.starts_with('@')) {
      in_logs = line == "@logs";
      continue;
    }
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (!in_logs || words.size() != 3 || words[0].starts_with('+') || words[2].starts_with('+')) continue;
    auto index = parse_whole_number<uint32_t>(words[0]);
    auto inode = parse_whole_number<uint64_t>(words[1]);
    auto size = parse_whole_number<uint64_t>(words[2]);
    if (index && inode && size && *index < asked.size()) listing.places[asked[*index]] = LogPlace{words[1], *size};
  }
  return listing;
}

Result<std::string> WatchShell::run(std::string_view script, std::chrono::seconds limit) {
  std::lock_guard one_at_a_time(asking_);
  std::string body(script);
  if (body.empty() || body.back() != '\n') body += '\n';
  auto lines = std::count(body.begin(), body.end(), '\n');
  auto answer = ask("run - " + std::to_string(lines), std::move(body), limit);
  if (!answer) return fail(answer.error());
  if (answer->first != "run") return fail(std::string(kShellEnded));
  return std::move(answer->second);
}

}  // namespace ov
