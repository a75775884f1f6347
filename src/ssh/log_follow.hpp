#pragma once
// Following a server's log on its host in pieces that may end at any time:
// a host that allows few sessions at once takes the follower's channel for
// other calls, a link goes silent, the console's task ends and a new one
// begins. Each follower on the host starts at the byte where the last one
// stopped, in the file it was reading, so no line is shown twice or lost.
//
//   LogFollower follower;                      // kept while the app runs
//   while (wanted) {
//     follower.begin();
//     ssh_stream(conn, follower.script(log, 200), tick,
//                [&](StreamTurn& turn) { follower.take(turn, show); return wanted; });
//   }
//
// The follower on the host reads a file by a descriptor held open on it, by
// offset, and sends what it read in pieces of a told length: the log; the file it
// was before a rotation moved it aside, to its last byte once it has been
// quiet for a second, then the file that came after it from its first; a
// log cut in place (`copytruncate`) from the copy left beside it, then the
// cut log from its start. What could not be read (the old file is gone, a
// cut log's copy is not there) is told as one line of ours between the lines.
// The follower never sleeps: it waits for a line on its standard input
// (which ends when its channel goes, and the follower with it), and the app
// is its clock. Where the host has bash and GNU's tail, the log in its place
// is sent as it grows by a tail of the pinned file that follows its name
// (`--follow=name`), its bytes straight into the channel among records of
// ours that begin with the tail's name (which begins its own messages too:
// once it says the log was cut, which it would read again from its start,
// or that the name went to another file or none, nothing more of it counts,
// and what happened is read as below): no shell runs per line, and a line
// reaches the console as soon as the tail sees it. The app wakes the shell
// to look when the stream fell still for a second (the log may have been
// moved aside: the tail reads the file it opened), when the tail said
// something (the log was cut, moved aside, removed, made unreadable or
// a folder put in its place, quiet or not) or ended, and every two minutes;
// the shell then stops the tail, the app says how much of the stream it
// took, and the shell reads on from there as below. Elsewhere, while its log is quiet it
// forks nothing: its sh waits, and a `tail -F` of the log (its waker, under
// a shell of its own that says so on the error stream when the tail ends,
// for it to be started again) sends what it sees to the channel's error
// stream. Those bytes have the app wake the follower, and the app wakes it
// when the seconds it asked for have passed: it looks for itself every two
// minutes. (BusyBox's tail looks once a second, within its own process.) A
// wake reads whatever came in one round, and while lines keep coming the
// waker, which would speak for every line, is ended and the app wakes the
// follower at most once every 150 ms, until a few rounds bring nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

struct StreamTurn;

// Where a follower stopped: the file (its inode on the host) and how many of
// its bytes were passed on.
struct LogPlace {
  std::string inode;
  uint64_t offset = 0;
  bool operator==(const LogPlace&) const = default;
};

// A line longer than this is passed on in pieces of it: a log without line
// feeds must not grow the buffer without end.
inline constexpr size_t kFollowedLineCap = 1024 * 1024;
// The bytes before its place a follower is sent, to know the file it left
// again (and a cut log's copy) by its content.
inline constexpr size_t kFollowedMarkBytes = 32;

// Lines of our own among the log's lines.
inline constexpr std::string_view kLogPartGone =
    "여기서 서버 로그의 일부를 읽지 못했어요: 로그가 바뀌기 전 파일이 SSH 서버에 남아 있지 않아요.";
inline constexpr std::string_view kLogPartCut =
    "여기서 서버 로그의 일부를 읽지 못했어요: 로그가 잘렸는데, 잘리기 전 내용의 사본을 SSH 서버에서 찾지 못했어요.";
// What became of the log's place while it was followed, or when following
// began, by the follower's word for it ("link", "dir", "gone": no file
// there, "unreadable": a file the account cannot read, anything else: no
// plain file): why the console follows no more.
std::string place_taken_text(std::string_view kind);
// "이 SSH 서버에는 콘솔 로그를 따라가는 데 필요한 <tools>이(가) 없어서 콘솔을 보여줄 수 없어요."
std::string cannot_follow_text(std::string_view tools);

// Cuts what followers print into lines and keeps the place they reached.
class LogFollower {
 public:
  // Shell text for the next follower of `log`: it waits for the log to be a
  // plain file it can read and no link (nor its folder one), saying "ovnone"
  // and "ovodd <kind>" once after 10 s and then looking every 2 s ("ovwait
  // 2"), then prints "ovfollow <inode> <offset> <how>" for each file it
  // reads, from the place on (with none yet, from the start of the log's
  // last `last_lines` lines), "ovdata <n>" before n bytes of it and "ovgot <m>" after them, the m
  // first of which it read (fewer: the file was cut under the read),
  // "ovnext <inode>" once it knows the file that came after it, and
  // "ovodd <kind>" once what took the log's place is no plain file it can
  // read (it then waits for one), and "ovwait <secs>" when it waits to be
  // woken ("0": as soon as the app's pace allows, whatever its waker
  // says); "ovstream <offset>" before the log's bytes from that offset as its tail sends
  // them, among "<name>: <record>" lines, until "<name>: ovend", and then
  // "ovplace", for the count of the stream's bytes taken. It ends
  // when its file was cut (the next one looks for the copy) or its channel
  // went. A place joined and not yet followed: from the start of the last
  // `last_lines` lines before it. A host without the tools it needs gets
  // "ovmissing <tools>" instead. What opens files on the host runs
  // under a time limit of 10 s that ends the follower (a file turned into a
  // FIFO between the look at its kind and the open).
  std::string script(std::string_view log, int last_lines) const;

  // A follower starts: its first line says where.
  void begin();
  // Bytes of the follower's output; `line` gets each whole line without its
  // line feed, and our own lines where part of the log could not be read. A
  // file that does not go on from where the last one stopped first ends the
  // line that one left unfinished.
  void take(std::string_view bytes, const std::function<void(std::string_view)>& line);
  // A turn of the follower's stream: its bytes as above, and the line that
  // wakes it once it waits and its log changed (its waker said something on
  // the error stream) or the seconds it asked for are over, but never within
  // 150 ms of the last: the count of the waker's bytes since that one, for it
  // to read much at once. The turn asks to come again when a wake is due.
  void take(StreamTurn& turn, const std::function<void(std::string_view)>& line,
            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Where the log was when its server was found running: the console begins
  // there (and with the lines before it), not where the log is once the
  // first follower starts, so nothing written in between is lost. Nothing
  // once a follower said where it reads.
  void join(LogPlace place);
  // The server stopped while this was followed to where it is: a log that is
  // gone when following begins again (the server rotated it on its start)
  // held nothing more of what was shown, as far as anyone can tell.
  void settle() { settled_ = true; }

  // Where the next follower starts; none until a follower said where it was.
  const std::optional<LogPlace>& place() const { return place_; }
  // The current follower said where it reads (or what the host lacks).
  bool started() const { return started_; }
  // The tools the host lacks, as the last follower said; empty when it had all.
  const std::string& missing() const { return missing_; }

 private:
  void take_record(std::string_view record, const std::function<void(std::string_view)>& line);
  void take_data(std::string_view bytes, const std::function<void(std::string_view)>& line);
  // The stream's bytes: the log's, records of the follower's and the tail's own words; what follows
  // its end is the follower's again.
  std::string take_stream(std::string_view bytes, const std::function<void(std::string_view)>& line);
  void take_streamed(std::string_view bytes, const std::function<void(std::string_view)>& line);
  void take_stream_record(std::string_view record, const std::function<void(std::string_view)>& line);
  void drop_stream(std::string_view word);
  // "ovwait <secs>": how long the follower waits, at most
  void take_wait(std::string_view record);
  std::optional<LogPlace> place_;
  std::string mark_;       // the last bytes before the place (at most kFollowedMarkBytes)
  std::string next_;       // the inode of the file that came after the place's, when known
  bool started_ = false;   // the current follower said where it reads
  bool awaiting_ = false;  // or that it has no log to follow yet
  uint64_t data_left_ = 0; // of the piece under way
  bool piece_due_ = false;  // a piece came (or comes), and how much of it was read is told next
  std::string piece_;       // its bytes until then
  bool settled_ = false;
  std::string missing_;
  bool told_missing_ = false;
  bool told_taken_ = false;  // until a follower reads a file again
  bool joining_ = false;     // place_ is where the log was when its server was found
  bool waiting_ = false;     // the follower waits to be woken
  bool wake_due_ = false;    // its log changed since it last looked
  uint64_t heard_ = 0;       // the waker's bytes since the last wake
  std::chrono::seconds wait_for_{0};
  std::optional<std::chrono::steady_clock::time_point> wake_at_;
  std::optional<std::chrono::steady_clock::time_point> woken_at_;  // the last wake
  std::string record_;     // a line of the follower's own, until its line feed
  std::string stream_name_;   // the current follower's tail's name, which begins its records in a stream
  bool streaming_ = false;    // the follower's output is its tail's stream
  bool stream_ok_ = false;    // its tail reads the file pinned
  bool stream_dropped_ = false;  // nothing more of the stream counts (the tail said something, a wrong file)
  bool stream_waiting_ = false;  // the shell waits for a word during a stream
  bool stream_checked_ = false;  // its tail's file was checked ("ovok", "ovwrong"): it can be stopped
  bool look_due_ = false;     // the stream sent something since the shell last looked
  bool fresh_ = false;        // and in the turn under way
  bool place_asked_ = false;  // the shell asks how much of its stream was taken
  std::string stream_word_;   // what the waiting shell is told: "stop", "gone"
  std::string stream_held_;   // the stream's bytes until its tail's file is known
  std::string stream_buffer_; // the stream's bytes that may begin a record
  std::chrono::steady_clock::time_point last_streamed_{};
  std::string partial_;    // a line of the log not yet ended
};

}  // namespace ov
