/*
 * Builds SFTP request packets, sends them through an SftpChannel and turns the replies into
 * results or error texts. Each request takes a new id from the channel, and that id is how its
 * reply is found again. Session operations wait for their replies, while an open file can also
 * stream, with several reads or writes in flight whose replies are taken in the order of the file.
 * A file keeps its session alive through a shared pointer, and hold() and let_go() on the channel
 * enclose the time in which the server may have a handle open. The functions at the end start
 * sessions: one shared by the connection's callers behind a lock, or one of the caller's own that
 * first takes a slot.
 */
#include "ssh/sftp.hpp"

#include <algorithm>
#include <utility>

#include "ssh/connection.hpp"
#include "ssh/sftp_channel.hpp"
#include "ssh/sftp_wire.hpp"

namespace ov {
namespace {

using sftp_wire::Reply;
using sftp_wire::Request;

// Stands for a reply of an unexpected type that is no status either, and for a body that ends
// before its fields do.
constexpr std::string_view kBadReply = "Bad message";

std::string reply_error(const Reply& reply) {
  if (reply.type == sftp_wire::kStatus) return sftp_wire::status_text(sftp_wire::status_code(reply.body));
  return std::string(kBadReply);
}

// The type is compared first, since the body of another reply type does not start with a status
// code.
bool is_status(const Reply& reply, uint32_t code) {
  return reply.type == sftp_wire::kStatus && sftp_wire::status_code(reply.body) == code;
}

SftpAttributes attributes_of(const sftp_wire::Attributes& raw) {
  SftpAttributes a;
  a.size = raw.size;
  a.modified = raw.modified;
  a.permissions = raw.permissions;
  // The top bits of a POSIX mode give the kind of file: 0100644 & 0170000 is 0100000, a regular
  // file, and 0040755 gives 0040000, a folder. For another kind, such as a socket, or a mode of 0,
  // the three flags stay false.
  uint32_t kind = raw.permissions & 0170000;
  a.directory = kind == 0040000;
  a.link = kind == 0120000;
  a.regular = kind == 0100000;
  return a;
}

// One request, one reply.
Result<Reply> ask(SftpChannel& channel, uint32_t id, std::string packet) {
  std::vector<std::pair<uint32_t, std::string>> requests;
  requests.emplace_back(id, std::move(packet));
  auto replies = channel.exchange(std::move(requests));
  if (!replies) return fail(replies.error());
  // Relies on exchange() giving one reply for each request when it succeeds, so the front is
  // there.
  return std::move(replies->front());
}

// A request answered by a plain status.
// A reply that is a plain success.
Result<> ok_reply(const Reply& reply) {
  if (!is_status(reply, sftp_wire::kOk)) return fail(reply_error(reply));
  return {};
}

// A failed exchange and a refusal by the server both come back as the error text, so callers
// cannot tell them apart by type.
Result<> ask_status(SftpChannel& channel, uint32_t id, std::string packet) {
  auto reply = ask(channel, id, std::move(packet));
  if (!reply) return fail(reply.error());
  return ok_reply(*reply);
}

// A request answered by a handle.
Result<std::string> ask_handle(SftpChannel& channel, uint32_t id, std::string packet) {
  auto reply = ask(channel, id, std::move(packet));
  if (!reply) return fail(reply.error());
  if (reply->type != sftp_wire::kHandle) return fail(reply_error(*reply));
  sftp_wire::Fields fields(reply->body);
  std::string handle = fields.text();
  // Fields remembers a read past the end of the body, so one check after the reads is enough; the
  // text must not be used before it.
  if (!fields.ok()) return fail(std::string(kBadReply));
  return handle;
}

// `id` is filled for a caller that waits for the answer to the close; those that use send_only
// leave it out.
std::string close_packet(SftpChannel& channel, const std::string& handle, uint32_t* id = nullptr) {
  uint32_t number = channel.next_id();
  if (id) *id = number;
  return Request(sftp_wire::kClose, number).text(handle).packet();
}

// The first name of a NAME reply (a REALPATH answer).
Result<std::string> first_name(const Reply& reply) {
  if (reply.type != sftp_wire::kName) return fail(reply_error(reply));
  sftp_wire::Fields fields(reply.body);
  uint32_t count = fields.u32();
  std::string name = fields.text();
  // A count of 0 is refused as well, because then whatever was read as the name is not one.
  if (!fields.ok() || count == 0) return fail(std::string(kBadReply));
  return name;
}

}  // namespace

SftpHandle::SftpHandle(std::shared_ptr<SshLink> link, std::shared_ptr<SftpChannel> channel, FairSlots::Permit permit)
    : link_(std::move(link)), channel_(std::move(channel)), permit_(std::move(permit)) {}

SftpHandle::~SftpHandle() { close_sftp_later(*this); }

// Taking the channel out of the handle makes a second call harmless: it finds no channel and only
// releases the permit. The channel is dropped on the calling thread, the rest is left to the
// connection's loop.
void close_sftp_later(SftpHandle& handle) {
  std::shared_ptr<SftpChannel> channel = std::move(handle.channel_);
  if (!channel) return handle.permit_.release();
  channel->drop("the session is closed");
  // the slot is free once the loop has let the channel go
  auto permit = std::make_shared<FairSlots::Permit>(std::move(handle.permit_));
  // The task owns the channel and the permit and refers to nothing in the handle, which may be
  // destroyed before the task runs. Releasing the permit before tend() would let the next caller
  // open a channel while this one still counts on the host.
  handle.link_->post([channel, permit](SshLink::Session) {
    channel->tend(false);
    permit->release();
  });
}

// ssh_session asks this before it hands out the shared session again; a false answer makes it
// start a new one.
bool SftpHandle::usable() const { return !channel_->failed() && !channel_->stalled(); }

namespace {

Result<SftpAttributes> attributes_reply(const Reply& reply) {
  if (reply.type != sftp_wire::kAttrs) return fail(reply_error(reply));
  sftp_wire::Fields fields(reply.body);
  auto raw = sftp_wire::read_attributes(fields);
  if (!fields.ok()) return fail(std::string(kBadReply));
  return attributes_of(raw);
}

// The requests (id, packet), all in flight at once, each reply read by `take`.
template <class T, class Take>
std::vector<Result<T>> exchange_each(SftpChannel& channel, std::vector<std::pair<uint32_t, std::string>> requests,
                                     Take take) {
  // Counted before the requests are moved away, as the vector cannot be relied on afterwards.
  size_t count = requests.size();
  std::vector<Result<T>> out;
  out.reserve(count);
  auto replies = channel.exchange(std::move(requests));
  for (size_t i = 0; i < count; ++i) {
    // When the exchange fails as a whole, each request gets a copy of that error. The result
    // therefore has as many entries as there were requests, in their order, and callers can match
    // them by index: three paths on a lost channel give three errors.
    if (!replies) out.push_back(fail(replies.error()));
    else out.push_back(take((*replies)[i]));
  }
  return out;
}

// One request of `type` for each path, as exchange_each sends them.
template <class T, class Take>
std::vector<Result<T>> ask_each(SftpChannel& channel, sftp_wire::Type type, const std::vector<std::string>& paths,
                                Take take) {
  std::vector<std::pair<uint32_t, std::string>> requests;
  requests.reserve(paths.size());
  for (const std::string& path : paths) {
    uint32_t id = channel.next_id();
    requests.emplace_back(id, Request(type, id).text(path).packet());
  }
  return exchange_each<T>(channel, std::move(requests), take);
}

// A batch of one path. front() is valid even when the exchange failed, because exchange_each gives
// one entry per request either way.
Result<SftpAttributes> stat_on(SftpChannel& channel, std::string_view path, bool follow) {
  return std::move(ask_each<SftpAttributes>(channel, follow ? sftp_wire::kStat : sftp_wire::kLstat,
                                            {std::string(path)}, attributes_reply)
                       .front());
}

}  // namespace

Result<SftpAttributes> SftpHandle::stat(std::string_view path) { return stat_on(*channel_, path, true); }

Result<SftpAttributes> SftpHandle::lstat(std::string_view path) { return stat_on(*channel_, path, false); }

Result<std::vector<SftpEntry>> SftpHandle::list_dir(std::string_view path) {
  uint32_t id = channel_->next_id();
  // Held before the folder is opened, since its handle may exist on the server before the answer
  // is read. LetGo undoes this on every way out, and on the normal way only after the close packet
  // was sent.
  channel_->hold();
  struct LetGo {
    SftpChannel& channel;
    ~LetGo() { channel.let_go(); }
  } let_go{*channel_};
  auto handle = ask_handle(*channel_, id, Request(sftp_wire::kOpendir, id).text(path).packet());
  if (!handle) return fail(handle.error());
  std::vector<SftpEntry> entries;
  std::string error;
  // One READDIR reply carries only a part of the entries, so it is asked again until the server
  // answers end-of-file. What the server answers wrongly is kept in `error` instead of returned,
  // so that the handle is still closed below; a failed exchange returns at once.
  while (error.empty()) {
    id = channel_->next_id();
    auto reply = ask(*channel_, id, Request(sftp_wire::kReaddir, id).text(*handle).packet());
    if (!reply) return fail(reply.error());
    if (is_status(*reply, sftp_wire::kEof)) break;
    if (reply->type != sftp_wire::kName) {
      error = reply_error(*reply);
      break;
    }
    sftp_wire::Fields fields(reply->body);
    uint32_t count = fields.u32();
    // Testing fields.ok() on each round ends the loop at the first missing field, so a count
    // larger than the body holds does not keep it running.
    for (uint32_t i = 0; i < count && fields.ok(); ++i) {
      std::string name = fields.text();
      // Has to be read although it is not used: the attributes come right after it.
      fields.text();  // the long form, as `ls -l` writes it
      auto raw = sftp_wire::read_attributes(fields);
      if (fields.ok() && name != "." && name != "..") entries.push_back({std::move(name), attributes_of(raw)});
    }
    if (!fields.ok()) error = std::string(kBadReply);
  }
  // Nobody waits for this answer; the listing is already complete or has failed.
  channel_->send_only(close_packet(*channel_, *handle));
  if (!error.empty()) return fail(error);
  return entries;
}

// The shared way behind the three open calls. `mode` reaches the server only when the flags
// include creating; open_read passes 0 for it.
Result<SftpFile> SftpHandle::open_with(std::string_view path, uint32_t flags, uint32_t mode) {
  uint32_t id = channel_->next_id();
  Request request(sftp_wire::kOpen, id);
  request.text(path).u32(flags);
  if (flags & sftp_wire::kOpenCreate) request.mode(mode);
  else request.no_attributes();
  // held from the asking on: the handle may be open on the server before its answer is read
  channel_->hold();
  auto handle = ask_handle(*channel_, id, request.packet());
  if (!handle) {
    channel_->let_go();
    return fail(handle.error());
  }
  // On success the hold passes to the file, which gives it back in close() or in its destructor.
  // shared_from_this() needs the session to be owned by a shared_ptr, as start_sftp_session makes
  // it.
  return SftpFile(shared_from_this(), std::move(*handle));
}

Result<SftpFile> SftpHandle::open_read(std::string_view path) { return open_with(path, sftp_wire::kOpenRead, 0); }

Result<SftpFile> SftpHandle::open_write(std::string_view path, uint32_t mode) {
  return open_with(path, sftp_wire::kOpenWrite | sftp_wire::kOpenCreate | sftp_wire::kOpenTruncate, mode);
}

// With the exclusive flag in place of the truncating one, a name that exists makes the open fail
// and leaves its content alone.
Result<SftpFile> SftpHandle::open_new(std::string_view path, uint32_t mode) {
  return open_with(path, sftp_wire::kOpenWrite | sftp_wire::kOpenCreate | sftp_wire::kOpenExclusive, mode);
}

Result<> SftpHandle::mkdir(std::string_view path, uint32_t mode) {
  uint32_t id = channel_->next_id();
  return ask_status(*channel_, id, Request(sftp_wire::kMkdir, id).text(path).mode(mode).packet());
}

Result<> SftpHandle::rename(std::string_view from, std::string_view to) {
  uint32_t id = channel_->next_id();
  return ask_status(*channel_, id, Request(sftp_wire::kRename, id).text(from).text(to).packet());
}

std::vector<Result<>> SftpHandle::renames(const std::vector<std::pair<std::string, std::string>>& pairs, bool replace) {
  constexpr std::string_view kPosixRename = "posix-rename@openssh.com";
  std::vector<std::pair<uint32_t, std::string>> requests;
  requests.reserve(pairs.size());
  for (const auto& [from, to] : pairs) {
    uint32_t id = channel_->next_id();
    Request request(replace ? sftp_wire::kExtended : sftp_wire::kRename, id);
    // An extended request names its extension first; the two paths follow in the same order as in
    // a plain rename.
    if (replace) request.text(kPosixRename);
    requests.emplace_back(id, request.text(from).text(to).packet());
  }
  // Entry i of the result belongs to pair i, and one refused rename does not stop the others.
  return exchange_each<void>(*channel_, std::move(requests), ok_reply);
}

Result<> SftpHandle::remove(std::string_view path) {
  uint32_t id = channel_->next_id();
  return ask_status(*channel_, id, Request(sftp_wire::kRemove, id).text(path).packet());
}

Result<> SftpHandle::rmdir(std::string_view path) {
  uint32_t id = channel_->next_id();
  return ask_status(*channel_, id, Request(sftp_wire::kRmdir, id).text(path).packet());
}

std::vector<Result<std::string>> SftpHandle::realpaths(const std::vector<std::string>& paths) {
  return ask_each<std::string>(*channel_, sftp_wire::kRealpath, paths, first_name);
}

std::vector<Result<SftpAttributes>> SftpHandle::lstats(const std::vector<std::string>& paths) {
  return ask_each<SftpAttributes>(*channel_, sftp_wire::kLstat, paths, attributes_reply);
}

Result<sftp_wire::Space> SftpHandle::space(std::string_view path) {
  uint32_t id = channel_->next_id();
  auto reply =
      ask(*channel_, id, Request(sftp_wire::kExtended, id).text(sftp_wire::kStatvfsExtension).text(path).packet());
  if (!reply) return fail(reply.error());
  // The answer to an extension has a reply type of its own. A server that lacks the extension
  // sends a status instead, whose text becomes the error.
  if (reply->type != sftp_wire::kExtendedReply) return fail(reply_error(*reply));
  auto space = sftp_wire::read_space(reply->body);
  if (!space) return fail(std::string(kBadReply));
  return *space;
}

Result<std::string> SftpHandle::realpath(std::string_view path) {
  return std::move(realpaths({std::string(path)}).front());
}

// The source is left with open_ false, so its destructor sends no close for a handle that now
// belongs to this file and does not let the channel go a second time.
SftpFile::SftpFile(SftpFile&& other) noexcept
    : owner_(std::move(other.owner_)),
      handle_(std::move(other.handle_)),
      offset_(other.offset_),
      open_(std::exchange(other.open_, false)),
      unanswered_(std::move(other.unanswered_)),
      unanswered_bytes_(std::exchange(other.unanswered_bytes_, 0)),
      pace_(other.pace_),
      write_failure_(std::move(other.write_failure_)) {}

// Does nothing after close() or a move. Otherwise it waits for nothing: answers to outstanding
// writes are given up, the close is sent without reading its reply, and a failed write goes
// unreported. Whoever needs to know that the data arrived has to call close().
SftpFile::~SftpFile() {
  if (!open_ || !owner_) return;
  SftpChannel& channel = *owner_->channel_;
  std::vector<uint32_t> ids;
  for (const Unanswered& write : unanswered_) ids.push_back(write.id);
  channel.forget(ids);
  channel.send_only(close_packet(channel, handle_));
  channel.let_go();
}

// Asks for the whole range at once in chunks and joins the replies up to the first short one, so
// the result can be shorter than `max` before the end of the file. With 600 KiB asked, the chunks
// are 255, 255 and 90 KiB; if the second brings only 100 KiB, 355 KiB are returned and the third
// reply is discarded.
Result<std::string> SftpFile::read(size_t max) {
  if (!open_) return fail("the file is closed");
  SftpChannel& channel = *owner_->channel_;
  std::vector<std::pair<uint32_t, std::string>> requests;
  std::vector<uint32_t> asked;
  for (size_t at = 0; at < max; at += kSftpWriteChunk) {
    auto length = static_cast<uint32_t>(std::min(max - at, kSftpWriteChunk));
    uint32_t id = channel.next_id();
    requests.emplace_back(id, Request(sftp_wire::kRead, id).text(handle_).u64(offset_ + at).u32(length).packet());
    asked.push_back(length);
  }
  auto replies = channel.exchange(std::move(requests));
  if (!replies) return fail(replies.error());
  std::string data;
  data.reserve(max);
  for (size_t i = 0; i < replies->size(); ++i) {
    const Reply& reply = (*replies)[i];
    if (is_status(reply, sftp_wire::kEof)) break;
    if (reply.type != sftp_wire::kData) return fail(reply_error(reply));
    sftp_wire::Fields fields(reply.body);
    std::string_view piece = fields.text_view();
    // More bytes than asked would run into the range of the next chunk.
    if (!fields.ok() || piece.size() > asked[i]) return fail(std::string(kBadReply));
    data += piece;
    offset_ += piece.size();
    // a short piece: what the later requests gave starts elsewhere, so it is asked again
    if (piece.size() < asked[i]) break;
  }
  return data;
}

// Keeps a window of reads in flight: `next` is where the next new request starts, offset_ is the
// end of what the sink has accepted. The front of `asked` is always the piece that starts at
// offset_, which is what keeps the output in order.
Result<> SftpFile::read_to_end(const std::function<Result<>(std::string_view)>& sink,
                               std::optional<uint64_t> expected) {
  if (!open_) return fail("the file is closed");
  SftpChannel& channel = *owner_->channel_;
  const uint32_t length = channel.read_length();
  // At least one request, or the loop would ask nothing and return without having read.
  const size_t most_in_flight = std::max<size_t>(1, kSftpReadAhead / length);
  struct Asked {
    uint32_t id;
    uint64_t offset;
    uint32_t length;
  };
  std::deque<Asked> asked;  // in the file's order
  uint64_t next = offset_;
  // asked up to the expected end (and once past it, to see the end or
  // growth); further only once data came from past it
  uint64_t ask_until = expected ? std::max(*expected, offset_) : UINT64_MAX;
  auto read_request = [&](uint64_t at, uint32_t count) {
    uint32_t id = channel.next_id();
    return std::pair(id, Request(sftp_wire::kRead, id).text(handle_).u64(at).u32(count).packet());
  };
  // Tells the channel that the outstanding replies are no longer wanted. offset_ stays behind the
  // last piece the sink accepted.
  auto give_up = [&](std::string why) -> Result<> {
    std::vector<uint32_t> ids;
    for (const Asked& a : asked) ids.push_back(a.id);
    channel.forget(ids);
    return fail(std::move(why));
  };
  bool ended = false;
  for (;;) {
    std::vector<std::pair<uint32_t, std::string>> requests;
    // With 600 KiB expected and a length of 255 KiB, this asks 255, 255 and 90 KiB, then one full
    // length at 600 KiB. That last one moves `next` past ask_until and stops the asking; it
    // normally meets the end of the file.
    while (!ended && asked.size() + requests.size() < most_in_flight && next <= ask_until) {
      uint32_t count = length;
      if (next < ask_until) count = static_cast<uint32_t>(std::min<uint64_t>(count, ask_until - next));
      auto request = read_request(next, count);
      // Recorded before the send, so that give_up also forgets these ids when the send fails.
      asked.push_back({request.first, next, count});
      requests.push_back(std::move(request));
      next += count;
    }
    if (!requests.empty())
      if (auto sent = channel.send(std::move(requests)); !sent) return give_up(sent.error());
    // Reached only after an end-of-file reply, since the request past ask_until is otherwise
    // answered with data and lifts the limit. A file that turns out shorter than `expected` also
    // ends here, with success.
    if (asked.empty()) return {};
    Asked front = asked.front();
    asked.pop_front();
    auto reply = channel.take(front.id);
    if (!reply) return give_up(reply.error());
    if (is_status(*reply, sftp_wire::kEof)) {
      // what was asked past the end ends there too
      ended = true;
      std::vector<uint32_t> later;
      for (const Asked& a : asked) later.push_back(a.id);
      channel.forget(later);
      asked.clear();
      continue;
    }
    if (reply->type != sftp_wire::kData) return give_up(reply_error(*reply));
    sftp_wire::Fields fields(reply->body);
    std::string_view piece = fields.text_view();
    if (!fields.ok() || piece.size() > front.length) return give_up(std::string(kBadReply));
    // An empty piece would count as a short one and have the same stretch asked again without end;
    // the end of the file is told by a status.
    if (piece.empty()) return give_up(std::string(kBadReply));
    if (auto taken = sink(piece); !taken) return give_up(taken.error());
    offset_ += piece.size();
    if (offset_ > ask_until) ask_until = UINT64_MAX;  // the file is larger than it was
    if (piece.size() < front.length) {
      // a short piece: the rest of that stretch is asked again, ahead of the later ones
      auto request = read_request(offset_, static_cast<uint32_t>(front.length - piece.size()));
      // If 255 KiB were asked at offset 0 and 100 KiB came, 155 KiB are asked at 100 KiB. The
      // request goes to the front because the later ones in flight start after that stretch.
      asked.push_front({request.first, offset_, front.length - static_cast<uint32_t>(piece.size())});
      std::vector<std::pair<uint32_t, std::string>> again;
      again.push_back(std::move(request));
      if (auto sent = channel.send(std::move(again)); !sent) return give_up(sent.error());
    }
  }
}

// Sets the limit to one and a half times what is answered in the quickest round trip seen. With a
// quickest trip of 10 ms and 4 MiB answered in 40 ms, a trip carries 1 MiB and the limit becomes
// 1.5 MiB. quickest_ only ever falls.
void WritePace::answered(size_t bytes, Clock::time_point sent, Clock::time_point now) {
  quickest_ = std::min(quickest_, now - sent);
  // The first stretch starts when its write was sent, not when it was answered, so that it covers
  // the time the bytes took.
  if (since_ == Clock::time_point{}) since_ = sent;
  bytes_since_ += bytes;
  // a rate over a few round trips, not over one answer's burst
  auto over = now - since_;
  // The 2 ms floor matters on very fast links, where four trips are too short to measure; it also
  // keeps the divisor below above zero.
  if (over < std::max<Clock::duration>(4 * quickest_, std::chrono::milliseconds(2))) return;
  double per_trip = static_cast<double>(bytes_since_) * static_cast<double>(quickest_.count()) /
                    static_cast<double>(over.count());
  limit_ = std::clamp(static_cast<size_t>(1.5 * per_trip), kSftpLeastWriteAhead, kSftpWriteAhead);
  since_ = now;
  bytes_since_ = 0;
}

Result<> SftpFile::write(std::string_view data) {
  if (auto sent = send(data); !sent) return sent;
  return settle();
}

// Sends the pieces with their offsets and then waits only as far as the pace demands. Once a write
// has failed, nothing more is sent and each later call returns that first error.
Result<> SftpFile::send(std::string_view data) {
  if (!open_) return fail("the file is closed");
  if (!write_failure_.empty()) return fail(write_failure_);
  SftpChannel& channel = *owner_->channel_;
  std::vector<std::pair<uint32_t, std::string>> requests;
  for (size_t at = 0; at < data.size(); at += kSftpWriteChunk) {
    std::string_view piece = data.substr(at, kSftpWriteChunk);
    uint32_t id = channel.next_id();
    requests.emplace_back(id, Request(sftp_wire::kWrite, id).text(handle_).u64(offset_ + at).text(piece).packet());
    // Noted before the send, so the id is settled or forgotten later even if sending fails.
    unanswered_.push_back({id, piece.size(), WritePace::Clock::now()});
    unanswered_bytes_ += piece.size();
  }
  // Counts what was handed over, not what the host confirmed.
  offset_ += data.size();
  // After the send, the oldest answers are awaited until the rest fits the limit. With the first
  // limit of 1 MiB, five full chunks make 1275 KiB, so at least one answer is awaited, which
  // leaves 1020 KiB.
  if (!requests.empty())
    if (auto sent = channel.send(std::move(requests)); !sent) write_failure_ = sent.error();
  while (write_failure_.empty() && unanswered_bytes_ > pace_.limit()) answer_oldest();
  if (!write_failure_.empty()) return fail(write_failure_);
  return {};
}

// Needs at least one unanswered write. send() ensures it because a byte count above the limit
// means the queue is not empty; settle() checks the queue itself.
void SftpFile::answer_oldest() {
  SftpChannel& channel = *owner_->channel_;
  Unanswered oldest = unanswered_.front();
  unanswered_.pop_front();
  unanswered_bytes_ -= oldest.bytes;
  // after a failure the rest is let go: the first failure is the one told
  if (!write_failure_.empty()) return channel.forget({oldest.id});
  auto reply = channel.take(oldest.id);
  if (reply) pace_.answered(oldest.bytes, oldest.sent, WritePace::Clock::now());
  if (!reply) write_failure_ = reply.error();
  else if (!is_status(*reply, sftp_wire::kOk)) write_failure_ = reply_error(*reply);
}

Result<> SftpFile::settle() {
  while (!unanswered_.empty()) answer_oldest();
  // The failure is never cleared, so settling again reports it again.
  if (!write_failure_.empty()) return fail(write_failure_);
  return {};
}

// A second call succeeds without doing anything. The close is sent even when a write failed, so
// the server's handle is not left open, but the write's error is the one returned.
Result<> SftpFile::close() {
  if (!open_) return {};
  auto settled = settle();
  // Cleared before the wait, so the destructor does not close the handle or let the channel go
  // once more, whatever the answer is.
  open_ = false;
  SftpChannel& channel = *owner_->channel_;
  uint32_t id = 0;
  std::string packet = close_packet(channel, handle_, &id);
  auto closed = ask_status(channel, id, std::move(packet));
  channel.let_go();
  if (!settled) return settled;
  return closed;
}

Result<std::shared_ptr<SftpHandle>> start_sftp_session(SshConnection& connection, FairSlots::Permit permit) {
  // Both limits are read once here; a later change of the connection's values applies to sessions
  // started after it.
  auto channel = SftpChannel::open(*connection.handle, connection.sftp_request_limit.load(),
                                  connection.line_wait_limit.load());
  if (!channel) return fail(channel.error());  // the permit goes back here
  // The constructor is private and this function is a friend, which std::make_shared is not.
  return std::shared_ptr<SftpHandle>(new SftpHandle(connection.handle, std::move(*channel), std::move(permit)));
}

Result<std::shared_ptr<SftpHandle>> ssh_session(SshConnection& connection) {
  // Held while a new session starts, so callers that arrive meanwhile wait for it instead of
  // opening a second one.
  std::lock_guard held(connection.shared_sftp_lock);
  // a session that failed or hangs on a request is left to those who hold it
  if (connection.shared_sftp && connection.shared_sftp->usable()) return connection.shared_sftp;
  // Gives up only the connection's reference; the channel closes when the last holder lets go.
  connection.shared_sftp.reset();
  // its own single slot: the shared session never takes one of the four
  auto own = FairSlots::make(1);
  auto started = start_sftp_session(connection, own->acquire());
  if (!started) return started;
  connection.shared_sftp = *started;
  return started;
}

Result<std::shared_ptr<SftpHandle>> ssh_open_sftp(SshConnection& connection) {
  return start_sftp_session(connection, connection.sftp_slots->acquire());
}

void ssh_drop_session(SshConnection& connection) {
  // Declared outside the locked block, so that if this is the last reference the session's
  // destructor runs after the lock is released.
  std::shared_ptr<SftpHandle> dropped;
  {
    std::lock_guard held(connection.shared_sftp_lock);
    dropped = std::move(connection.shared_sftp);
  }
}

}  // namespace ov
