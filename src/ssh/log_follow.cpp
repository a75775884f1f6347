#include "ssh/log_follow.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "core/random_token.hpp"
#include "ssh/exec.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kHeadWord = "ovfollow ";
constexpr std::string_view kMissingWord = "ovmissing ";
constexpr std::string_view kDataWord = "ovdata ";
constexpr std::string_view kNextWord = "ovnext ";
constexpr std::string_view kTakenWord = "ovodd ";
constexpr std::string_view kGotWord = "ovgot ";
constexpr std::string_view kWaitWord = "ovwait ";
constexpr std::string_view kStreamWord = "ovstream ";
constexpr std::string_view kPlaceWord = "ovplace";
constexpr std::string_view kNoneWord = "ovnone";
// what a follower may ask to wait at most
constexpr uint32_t kLongestWaitSecs = 3600;
// The least time between two wakes of a follower: while its log keeps growing it reads what came at
// most this often, so a line still reaches the console within about this of being written.
constexpr auto kFollowRoundGap = std::chrono::milliseconds(150);
// the follower's looks in a second at that pace (a log moved aside is read until it was quiet this long)
constexpr int kRoundsASecond = 7;
// a piece is held until its count comes: the follower sends at most 1 MiB at once, and a piece told
// larger than a few times that is no follower's
constexpr uint64_t kPieceMost = 8 * 1024 * 1024;
// a line of the follower's own is short; what a login prints may be anything
constexpr size_t kRecordMost = 4096;
// A stream that fell still this long has the follower look whether its log was moved aside.
constexpr auto kStillStreamLook = std::chrono::seconds(1);
// the last lines of a first look are sought in this much of the file's end
constexpr uint64_t kLastLinesWindow = 256 * 1024;

// How a follower came to its file and offset.
enum class How { First, Same, Next, Gone, Cut };

struct Head {
  LogPlace place;
  How how = How::First;
};

// The words of a line, split at single spaces.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at <= line.size();) {
    size_t space = line.find(' ', at);
    if (space == std::string_view::npos) space = line.size();
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

std::optional<How> how_named(std::string_view word) {
  if (word == "first") return How::First;
  if (word == "same") return How::Same;
  if (word == "next") return How::Next;
  if (word == "gone") return How::Gone;
  if (word == "cut") return How::Cut;
  return std::nullopt;
}

std::optional<Head> parse_head(std::string_view line) {
  if (!line.starts_with(kHeadWord)) return std::nullopt;
  line.remove_prefix(kHeadWord.size());
  auto words = words_of(line);
  if (words.size() != 3 || words[0].empty()) return std::nullopt;
  auto offset = parse_whole_number<uint64_t>(words[1]);
  auto how = how_named(words[2]);
  if (!offset || !how || words[1].starts_with('+')) return std::nullopt;
  return Head{{std::string(words[0]), *offset}, *how};
}

// The follower on the host. It waits by reading its standard input, which
// ends when its channel goes (given away, dropped), and the follower then
// too; a write into a channel gone ends it as well. It never sleeps: the app
// wakes it (a line of the waker's byte count since the last wake), and it
// reads whatever came in one round. A file is read through a descriptor
// held open on it (pin), whose offset is always the next byte to send, so
// moving or cutting its name changes nothing of what is read: a little with
// the shell's own `read` (checked against the descriptor's offset: a NUL
// byte the shell drops has the piece read again by dd), much as one piece of
// a told length per dd, followed by how much of it was read: a piece that
// came short (the file cut under it) is filled with line feeds to its
// length, and the follower ends.
// x is the file that came after the one followed, once seen; c, ci, cs, cn
// what seek found beside the log.
constexpr std::string_view kFollowBody = R"sh(# the shell's lengths in bytes
LC_ALL=C
export LC_ALL
g= wv= said= busy= few=0 wr=0 moved= slow= now= big=1 wk=0 rn=0 odd= out=
# what the shell's read takes before a dd costs less: bash reads a file by the page, up to 1 MiB in
# one read, other shells a byte a call
cap=1536 lf='
'
[ -z "${BASH_VERSION:-}" ] || cap=1048576
# Where the follower is bash and the tail GNU's, a log that grows is sent as it comes by a tail of the
# pinned file (stream below), and nothing of the shell runs per line.
sc= sw= sf=0 ls=
if [ -n "${BASH_VERSION:-}" ] && [ -n "$t" ]; then case $(tail --version 2>/dev/null) in *GNU*) sc=1 ;; esac; fi
# the waker's tail and the stream go with the follower, whatever it was doing
trap 'kill $g $wv $sw 2>/dev/null; kill -TERM -$$ 2>/dev/null' EXIT
trap 'exit 0' PIPE
# A file's kind looked at before it is opened by name may change in between: a FIFO there would hold
# its reader for ever. What opens files runs under a time limit that ends the follower, and whatever
# of it still waits, its channel with it.
guard() {
  ( trap 'kill $s 2>/dev/null; exit 0' TERM; sleep 10 & s=$!; wait $s && kill -9 -$$ ) >/dev/null 2>&1 4<&- &
  g=$!
}
unguard() { kill $g 2>/dev/null; g=; }
# what is in the log's place instead of a file to follow, in $said
instead() {
  if [ -L "$d" ] || [ -L "$f" ]; then said=link
  elif [ -d "$f" ]; then said=dir
  elif [ -f "$f" ]; then said=unreadable
  elif [ -e "$f" ]; then said=other
  else said=gone
  fi
}
# A log still to come (a server starting) is waited for a while; what is there instead, or nothing,
# is then said once and looked at again every 2 s, the app being the clock.
n=0
while [ -L "$d" ] || [ -L "$f" ] || [ ! -f "$f" ] || [ ! -r "$f" ]; do
  n=$((n + 1))
  if [ "$n" -le 10 ]; then sleep 1; continue; fi
  [ -n "$said" ] || { instead; printf 'ovnone\novodd %s\n' "$said"; }
  printf 'ovwait 2\n'
  read -r wk <&4 || exit 0
done
same() { [ -z "$k" ] || [ "$(dd if="$1" bs=1 skip=$(($2 - ${#k} / 2)) count=$((${#k} / 2)) 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "$k" ]; }
seek() {
  c=$(stat -c '%i %s %n' -- "$d"/* 2>/dev/null | while read -r ci cs cn; do
    [ "$cn" != "$f" ] && [ "${cn%/*}" = "$d" ] && [ -f "$cn" ] && [ ! -L "$cn" ] || continue
    if [ -n "$1" ]; then [ "$ci" = "$1" ] || continue
    else
      # a packed file never holds the log's bytes as they were
      case $cn in *.gz | *.xz | *.bz2 | *.zst | *.lz4 | *.zip | *.Z) continue ;; esac
      [ "$cs" -ge "$o" ] 2>/dev/null && [ -n "$k" ] && same "$cn" "$o" || continue
    fi
    printf '%s %s %s\n' "$ci" "$cs" "$cn"; break
  done)
  ci=${c%% *} r=${c#* }; cs=${r%% *} cn=${r#* }
  [ -n "$c" ]
}
# the file that came after the one followed ($1), when no follower saw which: the first one beside the
# log written to since (by nanoseconds where stat tells them), else the log itself. A log moved aside
# bears a number in its name (a date, a count); a log of another writer (debug.log) and a packed one
# are never next.
after() {
  u=%.9Y; case $(stat -c "$u" -- / 2>/dev/null) in *[!0-9.]* | '' | *.*.*) u=%Y ;; *.*) ;; *) u=%Y ;; esac
  c=$(stat -L -c "$u" -- "$1" 2>/dev/null; stat -c "%i $u %n" -- "$d"/* 2>/dev/null)
  x=$(printf '%s\n' "$c" | { b= bm=; read -r m0 || exit
    # in whole seconds, a file of the same second may be one moved aside before: never next
    case $m0 in *.*) m0=${m0%.*}${m0#*.} ;; *) m0=${m0}999999999 ;; esac
    while read -r ci cm cn; do
      [ "$cn" != "$f" ] && [ "$ci" != "$j" ] && [ "${cn%/*}" = "$d" ] && [ -f "$cn" ] && [ ! -L "$cn" ] || continue
      case ${cn##*/} in *.gz | *.xz | *.bz2 | *.zst | *.lz4 | *.zip | *.Z) continue ;; *[0-9]*) ;; *) continue ;; esac
      case $cm in *.*) cm=${cm%.*}${cm#*.} ;; *) cm=${cm}000000000 ;; esac
      [ "$cm" -ge "$m0" ] 2>/dev/null && { [ -z "$bm" ] || [ "$cm" -lt "$bm" ]; } && b=$ci bm=$cm
    done
    printf '%s' "$b"; })
}
# the descriptor's offset (its first line on Linux)
at() {
  IFS=' 	' read -r u p </proc/$$/fdinfo/3 || p=
  [ "$u" = pos: ] || { p=; while read -r u v; do [ "$u" = pos: ] && p=$v; done </proc/$$/fdinfo/3; }
}
pin() {
  [ -f "$F" ] && [ ! -L "$F" ] || exit 0
  exec 3<"$F" || exit 0
  set -- $(stat -L -c '%i %s' /proc/$$/fd/3 2>/dev/null)
  [ "$1" = "$j" ] && [ "$2" -ge "$o" ] || exit 0
  dd bs=1 skip="$o" count=0 <&3 2>/dev/null
  unguard
  printf 'ovfollow %s %s %s\n' "$j" "$o" "$h"
  [ -z "$x" ] || printf 'ovnext %s\n' "$x"
  p=$o q=0 said= moved= wr=0 big=1 busy=
  # a tail that gave up (on a FIFO, a folder in the log's place) is started again
  streams || up || waker
}
# the log is sent by a stream now: the host can, and its streams did not keep ending by themselves
streams() { [ -n "$sc" ] && [ "$sf" -lt 3 ]; }
# A log that grows is sent as it comes, by a tail of the pinned file from the offset on: its bytes go
# straight to the channel, among records of ours and the tail's own messages that begin with "$t: "
# (its name here), and the shell waits until the app wakes it: the stream fell still (the log may
# have been moved aside), the tail said something (the log was cut) or ended, or two minutes passed.
# The tail opens the log by name (inotify watches nothing reached through /proc), so the stream counts
# only once its file is seen to be the pinned one. Stopped, it says where the stream ended ("ovend",
# after the tail's last byte), and the app says how much of it it took, where the shell reads on.
stream() {
  hush
  at; [ -n "$p" ] || exit 0
  printf 'ovstream %s\n' "$p"
  {
    exec 3<&-
    ( exec -a "$t" tail -c +$((p + 1)) --follow=name --retry -- "$f" 2>&1 </dev/null ) &
    c=$! e= n=0
    # (the app wakes the shell, which ends this, only once the check below said ovok or ovwrong)
    trap 'kill $c 2>/dev/null; e=1' TERM
    while [ -z "$e" ] && [ ! -e "/proc/$c/fd/3" ] && [ "$n" -lt 200 ] && kill -0 $c 2>/dev/null; do
      n=$((n + 1)); sleep 0.01
    done
    if [ -z "$e" ] && [ "/proc/$c/fd/3" -ef "/proc/$$/fd/3" ]; then printf '%s: ovok\n' "$t"
    else kill $c 2>/dev/null; printf '%s: ovwrong\n' "$t"
    fi
    r=129
    while [ "$r" -gt 128 ]; do wait $c; r=$?; [ "$r" -le 128 ] || kill -0 $c 2>/dev/null || break; done
    printf '%s: ovend\n' "$t"
  } 4<&- &
  sw=$!
  printf '%s: ovwait 120\n' "$t"
  while read -r wk <&4 || exit 0; do
    # (a tail that keeps ending or speaking, as one without inotify to use does, leaves the log to rounds)
    case $wk in gone | stop) sf=$((sf + 1)); break ;; esac
    [ "$f" -ef "/proc/$$/fd/3" ] && kill -0 "$sw" 2>/dev/null || break
    sf=0
    printf '%s: ovwait 120\n' "$t"
  done
  kill "$sw" 2>/dev/null; wait "$sw"; sw=
  printf 'ovplace\n'
  read -r c <&4 || exit 0
  case $c in '' | *[!0-9]*) exit 0 ;; esac
  # (on from where the stream began: the descriptor was not read meanwhile, and a log made
  # unreadable could not be opened again)
  [ "$c" -ge "$p" ] || exit 0
  dd bs=1 skip=$((c - p)) count=0 <&3 2>/dev/null
}
# (BusyBox's kill -0 of no pid at all succeeds)
up() { [ -n "$wv" ] && kill -0 "$wv" 2>/dev/null; }
# A tail that follows the log by name says on the channel's error stream when it grows or is
# replaced, which has the app wake the shell, so a quiet log costs the host no fork but a look every
# two minutes. It starts at the place when that is in the log, so nothing written before it looked goes
# unseen, and a line follows it there once it ended (killed, given up), for it to be started again. Its
# shell ends it with itself (its $! before the fork is the follower's).
# What is sent is read from the pinned descriptor alone.
waker() {
  if [ "$F" = "$f" ]; then wo=-c\ +$((p + 1)); else wo=-n\ 0; fi
  { b0=$!; trap '[ "$!" = "$b0" ] || kill "$!" 2>/dev/null; exit 0' TERM
    tail $wo -F -- "$f" </dev/null & wait $!; printf 'ovwaker\n'; } >&2 3<&- 4<&- &
  wv=$!
}
# While lines keep coming the follower reads them at the app's pace, and the waker, which would say so
# for every line, is ended; once they stop, it starts again from where they were read.
hush() { [ -z "$wv" ] || kill "$wv" 2>/dev/null; wv= wr=0; }
# where the last $l lines before byte $2 of the file $1 begin
back() {
  b=$(($2 > W ? $2 - W : 0))
  o=$(($2 - $(tail -c +$((b + 1)) -- "$1" | head -c $(($2 - b)) | tail -n "$l" | wc -c)))
}
# one piece of $1 bytes from the offset on
piece() {
  printf 'ovdata %s\n' "$1"
  dd bs="$1" count=1 <&3 2>/dev/null || exit 0
  s=$p; at; s=$((s + $1 - p))
  [ "$s" -gt 0 ] || s=0
  [ "$s" -eq 0 ] || dd if=/dev/zero bs="$s" count=1 2>/dev/null | tr '\0' '\n' || exit 0
  # what of the piece was read: a file cut under the read has its place now looked for in its copy
  printf 'ovgot %s\n' $(($1 - s))
  [ "$s" -eq 0 ] || exit 0
  got=$1 many=1
}
# what came, with the shell's read: up to $cap bytes (in other shells than bash, whole lines up to
# it and a line not ended yet)
small() {
  v= e=
  if [ -n "${BASH_VERSION:-}" ]; then IFS= read -r -N "$cap" v <&3 2>/dev/null; got=${#v}
  else
    while [ "$got" -lt "$cap" ] && IFS= read -r e <&3; do v="$v$e
"; got=$((got + ${#e} + 1)) e=; done
    [ -z "$e" ] || { v=$v$e; got=$((got + ${#e})); }
  fi
  [ "$got" -gt 0 ] || return 0
  # more than one line came
  case $v in *"$lf"?*) many=1 ;; esac
  s=$p; at
  [ -n "$p" ] || exit 0
  # sent with the wait that follows: one write
  if [ $((p - s)) -eq "$got" ]; then out="ovdata $got
${v}ovgot $got
"
  else
    # bytes the shell left out: the piece again, from a descriptor of its own at its start
    got=$((p - s))
    exec 3<"/proc/$$/fd/3" || exit 0
    dd bs=1 skip="$s" count=0 <&3 2>/dev/null
    p=$s; piece "$got"
  fi
  [ "$got" -lt "$cap" ] || now=1
}
# A look by size and name: the log grown (a piece of at most 1 MiB), cut (the follower ends, for the next
# one to look for its copy), moved aside or replaced.
look() {
  at
  # The log made unreadable to the account: nothing more of it is read through the descriptor held,
  # that is said once, and it is read on from there once it can be read again.
  if [ -f "$f" ] && [ ! -r "$f" ] && [ "$f" -ef /proc/$$/fd/3 ]; then
    moved=1 q=$((q + 1))
    [ -n "$said" ] || [ "$q" -lt "$z" ] || { said=unreadable; printf 'ovodd %s\n' "$said"; }
    return 0
  fi
  if [ "$said" = unreadable ] && [ "$f" -ef /proc/$$/fd/3 ]; then
    said= q=0
    printf 'ovfollow %s %s same\n' "$j" "$p"
  fi
  set -- $(stat -L -c '%s %i %Y' /proc/$$/fd/3 "$f" 2>/dev/null)
  [ -n "$p" ] && [ $# -ge 3 ] && [ "$1" -ge "$p" ] || exit 0
  if [ "$1" -gt "$p" ]; then
    n=$(($1 - p)); [ "$n" -le 1048576 ] || n=1048576
    piece "$n"; q=0
    [ "$n" -lt 1048576 ] || now=1
    return 0
  fi
  # a link in the log's place counts by its own inode, never by the file it leads to, which may lie
  # outside the folder
  [ "${5:-}" = "$j" ] || set -- "$1" "$2" "$3" "" "$(stat -c %i -- "$f" 2>/dev/null)"
  [ "${5:-}" != "$j" ] || { moved=; return 0; }
  # (a stream that stopped for this did not end by itself)
  moved=1 sf=0
  # the log seen moved aside: what came next is the first file written to since, which is the log
  # itself unless it was moved aside again before this look (or with none made after it)
  if [ -z "$x" ]; then after /proc/$$/fd/3; x=${x:-${5:-}}; [ -z "$x" ] || printf 'ovnext %s\n' "$x"; fi
  q=$((q + 1))
  # quiet for a second: seen so, or unchanged for as long by its time (a follower that had to give
  # its channel away again and again sees it so; a host without date has only the first)
  [ "$q" -ge "$z" ] || [ $(($(date +%s 2>/dev/null || echo 0) - $3)) -ge 2 ] && y=1 || y=
  # with no log in its place, only to the next file seen beside it
  if [ -n "$y" ] && [ -n "$x" ] && [ ! -L "$d" ] && [ ! -L "$f" ] &&
    { { [ -f "$f" ] && [ -r "$f" ]; } || { [ ! -e "$f" ] && seek "$x"; }; }; then
    guard
    h=next o=0 z=$w j=$x F=$f
    if [ "$5" = "$x" ]; then :
    elif seek "$x"; then F=$cn
    # what came next was no file (and was said so): the file there now is read from its start
    elif [ -n "$said" ]; then j=$5
    else h=gone j=$5
    fi
    x=; [ "$F" = "$f" ] || after "$F"
    pin; now=1; return 0
  fi
  # what took the log's place is no file to follow, or nothing did: said once, then looked at now
  # and then
  if [ -n "$y" ] && [ -z "$said" ]; then instead; printf 'ovodd %s\n' "$said"; fi
}
guard
set -- $(stat -c '%i %s' -- "$f" 2>/dev/null); [ $# -eq 2 ] || exit 0
j=$1 F=$f z=$w
# where the log was when its server was found (a): the last lines before it, in the file it was then
if [ -n "$a" ] && [ -n "$i" ]; then
  if [ "$1" = "$i" ] && [ "$2" -ge "$o" ]; then back "$f" "$o"; h=first x=
  elif seek "$i" && [ "$cs" -ge "$o" ]; then F=$cn j=$ci x=; back "$cn" "$o"; h=first; after "$F"
  else i=
  fi
fi
if [ -z "$i" ]; then
  back "$f" "$2"
  h=first x=
elif [ -n "$a" ]; then :
elif [ "$1" = "$i" ]; then
  if [ "$2" -ge "$o" ] && same "$f" "$o"; then h=same
  elif seek ''; then F=$cn j=$ci h=same z=1 x=$i
  else h=cut o=0 x=
  fi
elif seek "$i" && [ "$cs" -ge "$o" ] && same "$cn" "$o"; then
  F=$cn j=$ci h=same
  [ -n "$x" ] || after "$F"
else
  h=gone o=0
  [ -n "$x" ] && [ "$x" != "$1" ] && seek "$x" && F=$cn j=$ci
  x=
fi
pin
sum=0
while :; do
  got=0 many= now=
  # the log in its place, followed by a stream; once it stops, a look at what happened
  if [ -z "$ls" ] && [ -z "$said" ] && [ -z "$moved" ] && streams && [ "$f" -ef /proc/$$/fd/3 ]; then
    stream; ls=1 big=1 slow=; continue
  fi
  ls=
  # The log as it was, its name on the file read: what came, by the shell's read or, when much came,
  # by a look. News that brought nothing (a cut log) and a wait that ran out are looked at by size.
  if [ -z "$slow" ] && [ "$f" -ef /proc/$$/fd/3 ] && [ -r "$f" ]; then
    moved=
    if [ -n "$big" ] || [ "$said" = unreadable ]; then look
    else
      small
      [ "$got" -gt 0 ] || [ "$wk" -eq 0 ] || [ -n "$busy" ] || { odd=1; look; }
    fi
  else look
  fi
  slow=
  # the rest of what came goes at once; a round that brought much has the next one read by a look
  sum=$((sum + got))
  [ -z "$now" ] || { printf '%s' "$out"; out=; big=1; continue; }
  if [ "$sum" -ge "$cap" ]; then big=1; else big=; fi
  sum=0
  if [ -z "$said" ] && [ -z "$moved" ] && streams && [ "$f" -ef /proc/$$/fd/3 ]; then printf '%s' "$out"; out=; continue; fi
  # What comes next: a line now and then, the waker's word for the next one. Lines that come faster
  # than the app's pace (more than one a round): a look at that pace, with no waker speaking for each
  # line, until a few looks bring one line or none. Around a rotation as often, and now and then once
  # it is long quiet.
  if [ -n "$many" ]; then
    hush; busy=1 few=0 rn=0
  elif [ -n "$moved" ] && [ -z "$said" ] && [ "$q" -le $((4 * w)) ]; then rn=0
  elif [ -z "$moved" ] && [ -n "$busy" ] && [ "$few" -lt 2 ]; then few=$((few + 1)) rn=0
  else
    busy= few=0
    # a waker that ended is started again, and one that keeps ending only after a wait
    if up; then wr=0; elif [ "$wr" -lt 3 ]; then wr=$((wr + 1)); waker; fi
    if [ -n "$moved" ] || ! up; then rn=5
    # news that brought nothing (a waker that just ended, a cut): soon a look again
    elif [ -n "$odd" ]; then rn=1
    else rn=120
    fi
  fi
  odd=
  printf '%sovwait %s\n' "$out" "$rn"
  out=
  read -r wk <&4 || exit 0
  # the waker's bytes since the last wake: much of them is read in pieces
  case $wk in '' | *[!0-9]* | ?????????*) wk=0 ;; esac
  [ "$wk" -lt "$cap" ] || big=1
  [ "$rn" -eq 0 ] || [ "$wk" -gt 0 ] || slow=1 wr=0
done
)sh";

}  // namespace

std::string place_taken_text(std::string_view kind) {
  if (kind == "gone")
    return "여기서 서버 로그를 더 따라가지 않아요: logs/latest.log가 없어졌어요. 그 자리에 다시 파일이 생기면 이어서 "
           "보여드려요.";
  if (kind == "unreadable")
    return "여기서 서버 로그를 더 따라가지 않아요: logs/latest.log를 이 계정으로 읽을 수 없어요. 읽을 수 있게 되면 "
           "이어서 보여드려요.";
  std::string what = kind == "link" ? "링크가" : kind == "dir" ? "폴더가" : "일반 파일이 아닌 것이";
  return "여기서 서버 로그를 더 따라가지 않아요: logs/latest.log 자리에 " + what +
         " 생겼어요. 그 자리에 다시 파일이 생기면 이어서 보여드려요.";
}

std::string cannot_follow_text(std::string_view tools) {
  return "이 SSH 서버에는 콘솔 로그를 따라가는 데 필요한 " + std::string(tools) + "이(가) 없어서 콘솔을 보여줄 수 없어요.";
}

std::string LogFollower::script(std::string_view log, int last_lines) const {
  std::string_view folder = split_last_slash(log).first;
  std::string script = "f=" + shell_quote(log) + " d=" + shell_quote(folder.empty() ? "." : folder) +
                       " i=" + shell_quote(place_ ? place_->inode : "") +
                       " o=" + std::to_string(place_ ? place_->offset : 0) + " k=" + shell_quote(hex_of(mark_)) +
                       " x=" + shell_quote(next_) + " a=" + (joining_ ? "1" : "") + " l=" + std::to_string(last_lines) +
                       " W=" + std::to_string(kLastLinesWindow) + " w=" + std::to_string(kRoundsASecond) +
                       " t=" + shell_quote(stream_name_) + "\n";
  script += missing_tools_script("stat dd od tr tail head wc sleep");
  script += "if [ -n \"$m\" ]; then printf 'ovmissing%s\\n' \"$m\"; exit 0; fi\n";
  // The follower reads its channel on descriptor 4. Where the host has bash, the follower is bash,
  // whose read takes what came of a file in one call where dash and BusyBox's ash take a byte a call;
  // its text is a here-document (never a word that `ps` shows) under a mark of its own, and read whole
  // before it runs (its commands find their input at its end). It reads none of the account's files
  // (a ~/.bashrc that bash reads when it finds itself started over SSH, BASH_ENV's).
  std::string body = script.substr(0, script.find('\n') + 1) + std::string(kFollowBody);
  const std::string end = "ovfollow" + random_token(8);
  script += "exec 4<&0 </dev/null\n";
  script += "if [ -z \"${BASH_VERSION:-}\" ] && command -v bash >/dev/null 2>&1; then BASH_ENV= exec bash --norc "
            "--noprofile -s <<'" + end + "'\n{\n" + body + "\n}\n" + end + "\nfi\n";
  script += kFollowBody;
  return script;
}

void LogFollower::begin() {
  started_ = awaiting_ = false;
  stream_name_ = "ov" + random_token(8);
  streaming_ = stream_ok_ = stream_dropped_ = stream_waiting_ = stream_checked_ = place_asked_ = look_due_ = false;
  stream_word_.clear();
  stream_held_.clear();
  stream_buffer_.clear();
  waiting_ = wake_due_ = false;
  wake_at_.reset();
  woken_at_.reset();
  heard_ = 0;
  data_left_ = 0;
  piece_due_ = false;
  piece_.clear();
  record_.clear();
}

void LogFollower::take(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  while (!bytes.empty()) {
    if (streaming_) {
      std::string rest = take_stream(bytes, line);
      if (rest.empty()) return;
      take(rest, line);
      return;
    }
    if (data_left_ > 0) {
      std::string_view piece = bytes.substr(0, std::min<uint64_t>(data_left_, bytes.size()));
      bytes.remove_prefix(piece.size());
      data_left_ -= piece.size();
      piece_.append(piece);
      continue;
    }
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (record_.size() < kRecordMost) record_.append(piece.substr(0, kRecordMost - record_.size()));
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    take_record(std::exchange(record_, {}), line);
  }
}

std::string LogFollower::take_stream(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  stream_buffer_.append(bytes);
  const std::string mark = stream_name_ + ": ";
  std::string_view buffer = stream_buffer_;
  size_t at = 0;
  while (streaming_) {
    size_t hit = buffer.find(mark, at);
    if (hit == std::string_view::npos) {
      // all but an end that may begin a record are the log's
      size_t keep = std::min(mark.size() - 1, buffer.size() - at);
      while (keep > 0 && !buffer.ends_with(std::string_view(mark).substr(0, keep))) --keep;
      take_streamed(buffer.substr(at, buffer.size() - keep - at), line);
      at = buffer.size() - keep;
      break;
    }
    take_streamed(buffer.substr(at, hit - at), line);
    size_t end = buffer.find('\n', hit);
    // a tail stopped halfway through its word never ended that line: the next record begins it
    size_t next = buffer.find(mark, hit + mark.size());
    if (next != std::string_view::npos && (end == std::string_view::npos || next < end)) {
      take_stream_record(buffer.substr(hit + mark.size(), next - hit - mark.size()), line);
      at = next;
      continue;
    }
    if (end == std::string_view::npos) {
      at = hit;
      // no record of ours or the tail's is that long: the log's own bytes
      if (buffer.size() - hit > kRecordMost) {
        take_streamed(buffer.substr(hit, mark.size()), line);
        at = hit + mark.size();
        continue;
      }
      break;
    }
    take_stream_record(buffer.substr(hit + mark.size(), end - hit - mark.size()), line);
    at = end + 1;
  }
  std::string rest = streaming_ ? std::string() : std::string(buffer.substr(at));
  stream_buffer_.erase(0, streaming_ ? at : stream_buffer_.size());
  return rest;
}

void LogFollower::take_streamed(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  if (bytes.empty() || stream_dropped_) return;
  look_due_ = fresh_ = true;
  if (stream_ok_) {
    take_data(bytes, line);
    return;
  }
  // held until the tail is known to read the pinned file; a stream that sends much before that is
  // read again from the place
  if (stream_held_.size() + bytes.size() > kPieceMost) {
    drop_stream("stop");
    return;
  }
  stream_held_.append(bytes);
}

void LogFollower::drop_stream(std::string_view word) {
  stream_dropped_ = true;
  stream_held_.clear();
  if (stream_word_.empty()) stream_word_ = word;
}

void LogFollower::take_stream_record(std::string_view record, const std::function<void(std::string_view)>& line) {
  if (record == "ovok" || record == "ovwrong") stream_checked_ = true;
  if (record == "ovok") {
    if (stream_dropped_) return;
    stream_ok_ = true;
    take_data(std::exchange(stream_held_, {}), line);
  } else if (record == "ovwrong") {
    drop_stream("gone");
  } else if (record == "ovend") {
    // the shell asked for it, or the tail ended by itself
    streaming_ = false;
    stream_held_.clear();
    if (stream_word_.empty()) stream_word_ = "gone";
  } else if (record.starts_with(kWaitWord)) {
    stream_waiting_ = true;
    take_wait(record);
  } else {
    // The tail's own word: the log was cut under it (it would send the cut log from its start) or it
    // could not go on. Nothing more of it counts; a look finds what happened.
    drop_stream("stop");
  }
}

void LogFollower::take(StreamTurn& turn, const std::function<void(std::string_view)>& line,
                       std::chrono::steady_clock::time_point now) {
  take(turn.out, line);
  if (std::exchange(fresh_, false)) last_streamed_ = now;
  if (std::exchange(place_asked_, false) && place_) {
    turn.answer += std::to_string(place_->offset) + '\n';
    stream_word_.clear();
  }
  // The shell stops its stream on a word, and what stops it says where the stream ended only once
  // it checked its tail's file: a word before that would leave the shell waiting for an end never said.
  if (stream_waiting_ && (stream_checked_ || !streaming_)) {
    if (!wake_at_) wake_at_ = now + wait_for_;
    auto look_at = look_due_ ? last_streamed_ + kStillStreamLook : *wake_at_;
    if (stream_word_.empty() && now < *wake_at_ && now < look_at) {
      turn.again_by = std::min(*wake_at_, look_at);
    } else {
      stream_waiting_ = look_due_ = false;
      wake_at_.reset();
      turn.answer += (stream_word_.empty() ? std::string("0") : std::exchange(stream_word_, {})) + '\n';
    }
  }
  heard_ += turn.err;
  if (turn.err > 0) wake_due_ = true;
  if (!waiting_) return;
  if (!wake_at_) wake_at_ = now + wait_for_;
  if (!wake_due_ && now < *wake_at_) {
    turn.again_by = *wake_at_;
    return;
  }
  if (woken_at_ && now < *woken_at_ + kFollowRoundGap) {
    turn.again_by = *woken_at_ + kFollowRoundGap;
    return;
  }
  waiting_ = wake_due_ = false;
  wake_at_.reset();
  woken_at_ = now;
  turn.answer += std::to_string(std::exchange(heard_, 0)) + '\n';
}

void LogFollower::take_wait(std::string_view record) {
  std::string_view secs_text = record.substr(kWaitWord.size());
  auto secs = parse_whole_number<uint32_t>(secs_text);
  wait_for_ = std::chrono::seconds(secs && !secs_text.starts_with('+') ? std::min(*secs, kLongestWaitSecs) : 0);
  wake_at_.reset();
}

void LogFollower::join(LogPlace place) {
  if (place_) return;
  place_ = std::move(place);
  joining_ = true;
  mark_.clear();
  next_.clear();
}

void LogFollower::take_record(std::string_view record, const std::function<void(std::string_view)>& line) {
  // A piece counts once the follower says how much of it it read: bytes of a file cut under the read
  // never were the log's, and the place stays before them for the next follower to find in the copy.
  // A piece whose count never came (its channel gone) is read again by the next follower.
  if (std::exchange(piece_due_, false)) {
    std::string piece = std::exchange(piece_, {});
    if (record.starts_with(kGotWord)) {
      auto got = parse_whole_number<uint64_t>(record.substr(kGotWord.size()));
      if (got && *got <= piece.size() && !record.substr(kGotWord.size()).starts_with('+'))
        take_data(std::string_view(piece).substr(0, *got), line);
      return;
    }
  }
  // what a login's own start-up files print ahead of the follower's first word is no record
  if (record.starts_with(kMissingWord) && !started_) {
    started_ = true;
    missing_ = trim(record.substr(kMissingWord.size()));
    std::string tools;
    for (std::string_view tool : words_of(missing_)) {
      if (tool.empty()) continue;
      if (!tools.empty()) tools += ", ";
      tools += missing_tool_shown(tool);
    }
    if (!told_missing_) line(cannot_follow_text(tools));
    told_missing_ = true;
    return;
  }
  if (started_ && missing_.empty() && record.starts_with(kDataWord)) {
    data_left_ = parse_whole_number<uint64_t>(record.substr(kDataWord.size())).value_or(0);
    if (data_left_ > kPieceMost) data_left_ = 0;
    piece_due_ = true;
    return;
  }
  // a follower that found no log to follow yet waits for one, and may say what is there instead
  if (!started_ && missing_.empty() && record == kNoneWord) {
    awaiting_ = true;
    return;
  }
  if ((started_ || awaiting_) && missing_.empty() && record.starts_with(kWaitWord)) {
    waiting_ = true;
    take_wait(record);
    return;
  }
  if (started_ && missing_.empty() && place_ && record.starts_with(kStreamWord)) {
    // from here on the log as its tail sends it, from this offset; one that is not the place's is
    // stopped at once, and the shell reads on from the place
    auto from = parse_whole_number<uint64_t>(record.substr(kStreamWord.size()));
    streaming_ = true;
    stream_ok_ = stream_dropped_ = stream_checked_ = false;
    stream_word_.clear();
    stream_held_.clear();
    stream_buffer_.clear();
    if (!from || record.substr(kStreamWord.size()).starts_with('+') || *from != place_->offset) drop_stream("stop");
    return;
  }
  if (started_ && missing_.empty() && record == kPlaceWord) {
    place_asked_ = true;
    return;
  }
  if (started_ && missing_.empty() && record.starts_with(kNextWord)) {
    next_ = record.substr(kNextWord.size());
    return;
  }
  if ((started_ || awaiting_) && missing_.empty() && record.starts_with(kTakenWord)) {
    if (!partial_.empty()) line(std::exchange(partial_, {}));
    if (!told_taken_) line(place_taken_text(trim(record.substr(kTakenWord.size()))));
    told_taken_ = true;
    return;
  }
  auto head = parse_head(record);
  if (!head) return;
  started_ = true;
  awaiting_ = joining_ = false;
  told_taken_ = false;
  missing_.clear();
  told_missing_ = false;
  next_.clear();
  // the same bytes again (the file moved aside, a cut log's copy): the text goes on
  bool goes_on = head->how == How::Same && place_ && place_->offset == head->place.offset;
  if (!goes_on) {
    if (!partial_.empty()) line(std::exchange(partial_, {}));
    mark_.clear();
    if (place_ && !settled_ && head->how == How::Gone) line(kLogPartGone);
    if (place_ && !settled_ && head->how == How::Cut) line(kLogPartCut);
  }
  settled_ = false;
  place_ = std::move(head->place);
}

void LogFollower::take_data(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  place_->offset += bytes.size();
  mark_.append(bytes.substr(bytes.size() > kFollowedMarkBytes ? bytes.size() - kFollowedMarkBytes : 0));
  if (mark_.size() > kFollowedMarkBytes) mark_.erase(0, mark_.size() - kFollowedMarkBytes);
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (partial_.empty() && end != std::string_view::npos && piece.size() <= kFollowedLineCap) {
      line(piece);
    } else {
      partial_.append(piece);
      for (; partial_.size() > kFollowedLineCap; partial_.erase(0, kFollowedLineCap))
        line(std::string_view(partial_).substr(0, kFollowedLineCap));
      if (end != std::string_view::npos) line(std::exchange(partial_, {}));
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace ov
