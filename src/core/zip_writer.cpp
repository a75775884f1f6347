#include "core/zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "base/internal_fault.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/fault.hpp"
#include "core/messages.hpp"
#include "core/workers.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr size_t kZipBlock = size_t{1} << 20;
constexpr size_t kDeflateWindow = 32 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kUtf8Names = 0x0800;

// A name is marked UTF-8 only when it is: other bytes go in as they are,
// unmarked, so that a name comes back exactly as the file system spells it.
uint16_t name_flags(std::string_view name) { return is_valid_utf8(name) ? kUtf8Names : 0; }
constexpr uint16_t kMadeByUnix = (3 << 8) | 45;

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// MS-DOS date and time words of a UTC instant (1980 at the earliest).
std::pair<uint16_t, uint16_t> dos_stamp(time_t at) {
  std::tm tm{};
  gmtime_r(&at, &tm);
  if (tm.tm_year < 80) return {0, (1 << 5) | 1};
  uint16_t time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  uint16_t date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return {time, date};
}

// One block of a large file, read straight into memory that was never
// cleared: a zero-fill of every block cost as much as reading it.
struct Block {
  explicit Block(size_t capacity) : bytes(std::make_unique_for_overwrite<unsigned char[]>(capacity)) {}
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  const unsigned char* data() const { return bytes.get(); }
};

// A file's or a block's compressed bytes, made by a worker.
struct Piece {
  size_t source = 0;
  bool first = true, last = true;
  bool folder = false;
  // Blocks of a large file: the bytes, and the block before (its tail is
  // the dictionary). Small files are read by the worker itself.
  std::shared_ptr<const Block> input, previous;
  std::string out;
  uint32_t crc = 0;
  uint64_t read = 0;
  bool vanished = false;
  bool done = false;
};

// Bytes compressed already (region chunks, jars, images) are stored as they
// are: deflate spends most of its time on them and makes them no smaller.
// Each 4 KiB is judged by how often its bytes repeat: those whose bytes
// repeat no more than 1.25 times as often as random bytes do are stored,
// which costs at most a few percent where a byte-wise code could still gain.
constexpr size_t kJudged = 4096;

bool looks_compressed(const unsigned char* data, size_t n) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < n; ++i) ++counts[data[i]];
  uint64_t repeats = 0;
  for (uint32_t c : counts) repeats += uint64_t{c} * c;
  // random bytes repeat n * n / 256 times
  return repeats * 256 * 4 < uint64_t{n} * n * 5;
}

class Deflater {
 public:
  explicit Deflater(int level) : level_(level), current_(level) {
    if (deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) fault("zlib deflateInit2 failed");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void reset() {
    deflateReset(&z_);
    // a stream just reset has no block to end: the level changes at once
    if (current_ != level_ && deflateParams(&z_, level_, Z_DEFAULT_STRATEGY) != Z_OK) fault("zlib deflateParams failed");
    current_ = level_;
  }
  void dictionary(const Block& before) {
    size_t n = std::min(kDeflateWindow, before.size);
    deflateSetDictionary(&z_, before.data() + before.size - n, static_cast<uInt>(n));
  }
  // Appends the compressed form of `n` bytes, runs that look compressed
  // stored; Z_SYNC_FLUSH ends on a byte boundary so that the next block's
  // stream can follow it directly.
  void push(std::string& out, const unsigned char* data, size_t n, int flush) {
    size_t at = 0;
    bool stored = n > 0 && looks_compressed(data, std::min(kJudged, n));
    while (at < n) {
      size_t end = at + std::min(kJudged, n - at);
      bool next = stored;
      while (end < n) {
        size_t part = std::min(kJudged, n - end);
        next = looks_compressed(data + end, part);
        if (next != stored) break;
        end += part;
      }
      use_level(out, stored ? 0 : level_);
      deflate_into(out, data + at, end - at, Z_NO_FLUSH);
      at = end;
      stored = next;
    }
    if (flush != Z_NO_FLUSH) deflate_into(out, nullptr, 0, flush);
  }

 private:
  Bytef* room(size_t size) {
    if (size > scratch_size_) {
      scratch_ = std::make_unique_for_overwrite<Bytef[]>(size);
      scratch_size_ = size;
    }
    return scratch_.get();
  }

  void deflate_into(std::string& out, const unsigned char* data, size_t n, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
      // into the worker's own buffer, kept between pieces, then only the
      // bytes made are copied out
      size_t size = deflateBound(&z_, z_.avail_in) + 64;
      z_.next_out = room(size);
      z_.avail_out = static_cast<uInt>(size);
      int status = deflate(&z_, flush);
      out.append(reinterpret_cast<const char*>(scratch_.get()), size - z_.avail_out);
      if (status == Z_STREAM_ERROR) fault("zlib deflate failed");
      if (flush == Z_FINISH ? status == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return;
    }
  }

  // Ends the block so far at its own level, then goes on at `level`.
  void use_level(std::string& out, int level) {
    if (level == current_) return;
    z_.next_in = nullptr;
    z_.avail_in = 0;
    for (;;) {
      size_t size = std::max<size_t>(scratch_size_, 256 * 1024);
      z_.next_out = room(size);
      z_.avail_out = static_cast<uInt>(size);
      int status = deflateParams(&z_, level, Z_DEFAULT_STRATEGY);
      size_t made = size - z_.avail_out;
      out.append(reinterpret_cast<const char*>(scratch_.get()), made);
      if (status == Z_OK) break;
      // more of the block than the room held: the rest goes out next time
      if (status != Z_BUF_ERROR || made == 0) fault("zlib deflateParams failed");
    }
    current_ = level;
  }

  z_stream z_{};
  int level_, current_;
  std::unique_ptr<Bytef[]> scratch_;
  size_t scratch_size_ = 0;
};

// Reads up to `want` bytes; fewer only at the end of the file.
ssize_t read_full(int fd, unsigned char* into, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, into + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

enum class Opened { Ok, Vanished, Failed };

// A listed file opened again for reading: gone, or no longer a regular
// file (a link or a pipe put in its place), counts as vanished; so does
// one that cannot be opened when `skip_unopenable` says so. `code` is the
// errno value of a failure.
Opened open_listed(int root_fd, const std::string& relative, bool skip_unopenable, int& fd, int& code) {
  fd = -1;
  auto opened = platform::open_file_beneath(root_fd, relative);
  if (!opened) {
    code = opened.error();
    bool gone = platform::gone_since_listed(code) || platform::not_a_file(code);
    return gone || skip_unopenable ? Opened::Vanished : Opened::Failed;
  }
  fd = opened->release();
  return Opened::Ok;
}

// The archive file with a write buffer; a header already on disk is
// patched in place.
class Output {
 public:
  Output(int fd, std::string cannot_write) : fd_(fd), cannot_write_(std::move(cannot_write)) {}
  uint64_t offset() const { return flushed_ + buffer_.size(); }
  // What a failed write is told after; the central directory's own sentence comes from its caller.
  void told_after(std::string sentence) { cannot_write_ = std::move(sentence); }

  Result<> write(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() >= kZipBlock ? flush() : Result<>{};
  }

  Result<> flush() {
    if (int code = write_all(fd_, buffer_)) return fail(cannot_write_, msg::failure_reason(code));
    flushed_ += buffer_.size();
    buffer_.clear();
    return {};
  }

  Result<> patch(uint64_t at, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      uint64_t where = at + i;
      if (where >= flushed_) {
        buffer_[where - flushed_] = bytes[i];
        continue;
      }
      // the part already on disk, up to the buffer's start
      size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size() - i, flushed_ - where));
      if (::pwrite(fd_, bytes.data() + i, n, static_cast<off_t>(where)) != static_cast<ssize_t>(n))
        return fail(cannot_write_, msg::failure_reason(errno ? errno : EIO));
      i += n - 1;
    }
    return {};
  }

 private:
  int fd_;
  std::string cannot_write_;
  std::string buffer_;
  uint64_t flushed_ = 0;
};

class ParallelZip {
 public:
  ParallelZip(int out_fd, int root_fd, const fs::path& root, const std::vector<ZipSource>& sources,
              const ZipWriteOptions& options)
      : out_(out_fd, options.cannot_write), root_fd_(root_fd), root_(root), sources_(sources), options_(options) {
    workers_ = options.workers ? options.workers : available_processors().value_or(4);
    max_in_flight_ = options.most_in_flight ? options.most_in_flight : 2 * static_cast<size_t>(workers_);
    // more workers than pieces in flight would only hold memory
    workers_ = static_cast<unsigned>(std::min<size_t>(workers_, max_in_flight_));
    std::tie(dos_time_, dos_date_) = dos_stamp(options.entry_time);
  }

  Result<ZipWritten> run() {
    if (auto fits = check_sources(); !fits) return fail(fits.error());
    {
      std::vector<std::jthread> threads;
      for (unsigned i = 0; i < workers_; ++i) threads.push_back(start_thread([this](std::stop_token) { work(); }));
      threads.push_back(start_thread([this](std::stop_token) { dispatch(); }));
      Result<> written = write_in_order();
      {
        std::lock_guard lock(lock_);
        if (!written && !failure_) failure_ = written.error();
        closing_ = true;
      }
      wake_all();
    }
    if (failure_) return fail(*failure_);
    result_.vanished.insert(result_.vanished.end(), vanished_early_.begin(), vanished_early_.end());
    out_.told_after("");
    if (auto ended = finish(); !ended) return fail(options_.cannot_finish, ended.error());
    result_.bytes = out_.offset();
    return std::move(result_);
  }

 private:
  struct Entry {
    uint64_t header_at = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0;
    bool zip64 = false;  // Zip64 sizes in the local header
    uint16_t method = 8;
  };

  std::string cannot_read(const std::string& relative, int code) const {
    if (options_.cannot_read) return options_.cannot_read(relative, code);
    return path_text(root_ / relative) + ": " + msg::failure_reason(code);
  }

  // What can be known before a byte is written: names used once, and no
  // file too large for the entries allowed.
  Result<> check_sources() const {
    std::unordered_set<std::string_view> names;
    names.reserve(sources_.size());
    for (const ZipSource& source : sources_) {
      if (!names.insert(source.name).second) return fail("duplicate entry name: " + source.name);
      // an entry's name length is a 16-bit field
      if (source.name.size() > 0xFFFF) return fail(cannot_read(source.relative, ENAMETOOLONG));
      if (!options_.zip64 && !source.folder && source_size(source) > kPlainZipLimit)
        return fail(cannot_read(source.relative, EFBIG));
    }
    return {};
  }

  static uint64_t source_size(const ZipSource& source) { return source.bytes ? source.bytes->size() : source.size; }

  void stop_with(std::string error) {
    {
      std::lock_guard lock(lock_);
      if (!failure_) failure_ = std::move(error);
    }
    wake_all();
  }

  void wake_all() {
    work_ready_.notify_all();
    room_.notify_all();
    piece_done_.notify_all();
  }

  bool stopping() {
    std::lock_guard lock(lock_);
    return failure_ || closing_;
  }

  // Waits until another piece may be in flight; false when the work stops.
  bool reserve() {
    std::unique_lock lock(lock_);
    room_.wait(lock, [&] { return failure_ || closing_ || in_flight_ < max_in_flight_; });
    if (failure_ || closing_) return false;
    ++in_flight_;
    return true;
  }

  void publish(std::unique_ptr<Piece> piece, bool to_workers) {
    {
      std::lock_guard lock(lock_);
      if (to_workers) work_queue_.push_back(piece.get());
      ordered_.push_back(std::move(piece));
    }
    if (to_workers) work_ready_.notify_one();
    else piece_done_.notify_one();
  }

  // The walk order, cut into pieces; large files are read here, in
  // sequence, so that every block's dictionary is the bytes the block
  // before it really compressed.
  void dispatch() {
    for (size_t i = 0; i < sources_.size() && !stopping(); ++i) {
      const ZipSource& source = sources_[i];
      auto piece = std::make_unique<Piece>();
      piece->source = i;
      if (source.folder) {
        piece->folder = true;
        piece->done = true;
        publish(std::move(piece), false);
        continue;
      }
      if (source.bytes || source.size <= kZipBlock) {
        if (!reserve()) break;
        publish(std::move(piece), true);
        continue;
      }
      if (!dispatch_blocks(i)) break;
    }
    {
      std::lock_guard lock(lock_);
      dispatched_ = true;
    }
    wake_all();
  }

  bool dispatch_blocks(size_t index) {
    const ZipSource& source = sources_[index];
    int fd = -1, code = 0;
    switch (open_listed(root_fd_, source.relative, options_.skip_unopenable, fd, code)) {
      case Opened::Vanished: {
        std::lock_guard lock(lock_);
        vanished_early_.push_back(source.relative);
        return true;
      }
      case Opened::Failed:
        stop_with(cannot_read(source.relative, code));
        return false;
      case Opened::Ok:
        break;
    }
    std::shared_ptr<const Block> previous;
    uint64_t offset = 0;
    bool first = true;
    for (;;) {
      if (!reserve()) break;
      size_t want = static_cast<size_t>(std::min<uint64_t>(kZipBlock, source.size - offset));
      auto block = std::make_shared<Block>(want);
      ssize_t n = want ? read_full(fd, block->bytes.get(), want) : 0;
      if (n < 0) {
        int error = errno;
        ::close(fd);
        stop_with(cannot_read(source.relative, error));
        return false;
      }
      block->size = static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
      auto piece = std::make_unique<Piece>();
      piece->source = index;
      piece->first = first;
      // a file that shrank since the walk ends where its bytes end
      piece->last = offset >= source.size || static_cast<size_t>(n) < want;
      piece->previous = previous;
      piece->input = block;
      bool last = piece->last;
      publish(std::move(piece), true);
      if (last) break;
      previous = std::move(block);
      first = false;
    }
    ::close(fd);
    return true;
  }

  void work() {
    Deflater deflater(options_.level);
    for (;;) {
      Piece* piece = nullptr;
      {
        std::unique_lock lock(lock_);
        work_ready_.wait(lock, [&] { return !work_queue_.empty() || closing_ || dispatched_; });
        if (work_queue_.empty()) return;
        piece = work_queue_.front();
        work_queue_.pop_front();
      }
      try {
        if (piece->input) compress_block(deflater, *piece);
        else compress_file(deflater, *piece);
      } catch (const std::exception& e) {
        stop_with(e.what());
      }
      {
        std::lock_guard lock(lock_);
        piece->done = true;
      }
      piece_done_.notify_one();
    }
  }

  void compress_block(Deflater& deflater, Piece& piece) {
    const Block& input = *piece.input;
    piece.read = input.size;
    piece.crc = static_cast<uint32_t>(crc32_z(0, input.data(), input.size));
    if (piece.first && piece.last && input.size == 0) return;  // stored, no bytes
    deflater.reset();
    if (piece.previous) deflater.dictionary(*piece.previous);
    deflater.push(piece.out, input.data(), input.size, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
  }

  void compress_bytes(Deflater& deflater, Piece& piece, const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    piece.read = bytes.size();
    piece.crc = static_cast<uint32_t>(crc32_z(0, data, bytes.size()));
    if (bytes.empty()) return;
    deflater.reset();
    deflater.push(piece.out, data, bytes.size(), Z_FINISH);
  }

  void compress_file(Deflater& deflater, Piece& piece) {
    const ZipSource& source = sources_[piece.source];
    if (source.bytes) return compress_bytes(deflater, piece, *source.bytes);
    piece.crc = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
    if (source.size == 0) return;  // empty when listed: the entry holds no bytes
    int fd = -1, code = 0;
    switch (open_listed(root_fd_, source.relative, options_.skip_unopenable, fd, code)) {
      case Opened::Vanished:
        piece.vanished = true;
        return;
      case Opened::Failed:
        stop_with(cannot_read(source.relative, code));
        return;
      case Opened::Ok:
        break;
    }
    deflater.reset();
    std::vector<unsigned char> chunk(kReadChunk);
    uLong crc = crc32_z(0, nullptr, 0);
    while (piece.read < source.size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, source.size - piece.read));
      ssize_t n = read_full(fd, chunk.data(), want);
      if (n < 0) {
        int error = errno;
        ::close(fd);
        stop_with(cannot_read(source.relative, error));
        return;
      }
      if (n == 0) break;
      crc = crc32_z(crc, chunk.data(), static_cast<size_t>(n));
      deflater.push(piece.out, chunk.data(), static_cast<size_t>(n), Z_NO_FLUSH);
      piece.read += static_cast<uint64_t>(n);
      if (static_cast<size_t>(n) < want) break;
    }
    ::close(fd);
    piece.crc = static_cast<uint32_t>(crc);
    if (piece.read == 0) {
      piece.out.clear();
      return;
    }
    deflater.push(piece.out, nullptr, 0, Z_FINISH);
  }

  Result<> write_in_order() {
    for (;;) {
      std::unique_ptr<Piece> piece;
      {
        std::unique_lock lock(lock_);
        piece_done_.wait(lock, [&] {
          return failure_ || (!ordered_.empty() && ordered_.front()->done) || (dispatched_ && ordered_.empty());
        });
        if (failure_ || ordered_.empty()) return {};
        piece = std::move(ordered_.front());
        ordered_.pop_front();
        if (!piece->folder) --in_flight_;
      }
      if (!piece->folder) room_.notify_one();
      if (auto written = write_piece(*piece); !written) return written;
    }
  }

  std::string local_header(const ZipSource& source, const Entry& entry) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, entry.zip64 ? 45 : 20);
    put16(h, name_flags(source.name));
    put16(h, entry.method);
    put16(h, dos_time_);
    put16(h, dos_date_);
    put32(h, entry.crc);
    put32(h, entry.zip64 ? kMax32 : static_cast<uint32_t>(entry.compressed));
    put32(h, entry.zip64 ? kMax32 : static_cast<uint32_t>(entry.size));
    put16(h, static_cast<uint32_t>(source.name.size()));
    put16(h, entry.zip64 ? 20 : 0);
    h += source.name;
    if (entry.zip64) {
      put16(h, 0x0001);
      put16(h, 16);
      put64(h, entry.size);
      put64(h, entry.compressed);
    }
    return h;
  }

  void add_central(const ZipSource& source, const Entry& entry) {
    bool big_size = entry.zip64 || entry.size >= kMax32 || entry.compressed >= kMax32;
    bool big_offset = entry.header_at >= kMax32;
    std::string extra;
    if (big_size || big_offset) {
      std::string fields;
      if (big_size) {
        put64(fields, entry.size);
        put64(fields, entry.compressed);
      }
      if (big_offset) put64(fields, entry.header_at);
      put16(extra, 0x0001);
      put16(extra, static_cast<uint32_t>(fields.size()));
      extra += fields;
    }
    mode_t type = source.folder ? S_IFDIR : S_IFREG;
    uint32_t external = (static_cast<uint32_t>(type | (source.mode & 07777)) << 16) | (source.folder ? 0x10 : 0);
    std::string& c = central_;
    put32(c, 0x02014b50);
    put16(c, kMadeByUnix);
    put16(c, extra.empty() ? 20 : 45);
    put16(c, name_flags(source.name));
    put16(c, entry.method);
    put16(c, dos_time_);
    put16(c, dos_date_);
    put32(c, entry.crc);
    put32(c, big_size ? kMax32 : static_cast<uint32_t>(entry.compressed));
    put32(c, big_size ? kMax32 : static_cast<uint32_t>(entry.size));
    put16(c, static_cast<uint32_t>(source.name.size()));
    put16(c, static_cast<uint32_t>(extra.size()));
    put16(c, 0);  // comment
    put16(c, 0);  // disk
    put16(c, 0);  // internal attributes
    put32(c, external);
    put32(c, big_offset ? kMax32 : static_cast<uint32_t>(entry.header_at));
    c += source.name;
    c += extra;
    ++entries_;
  }

  Result<> write_piece(const Piece& piece) {
    const ZipSource& source = sources_[piece.source];
    if (piece.vanished) {
      result_.vanished.push_back(source.relative);
      return {};
    }
    if (piece.folder) {
      Entry folder;
      folder.method = 0;
      folder.header_at = out_.offset();
      if (auto w = out_.write(local_header(source, folder)); !w) return w;
      add_central(source, folder);
      return {};
    }
    if (piece.first) {
      entry_ = Entry{};
      entry_.header_at = out_.offset();
      if (piece.last) {
        // known whole: the header is written once, with its final values
        entry_.method = piece.read == 0 ? 0 : 8;
        entry_.crc = piece.crc;
        entry_.size = piece.read;
        entry_.compressed = piece.out.size();
      } else {
        entry_.zip64 = options_.zip64 && source.size >= options_.zip64_sizes_from;
      }
      if (auto w = out_.write(local_header(source, entry_)); !w) return w;
      if (piece.last) {
        if (auto w = out_.write(piece.out); !w) return w;
        add_central(source, entry_);
        return {};
      }
    }
    if (auto w = out_.write(piece.out); !w) return w;
    entry_.crc = piece.first ? piece.crc
                             : static_cast<uint32_t>(crc32_combine(entry_.crc, piece.crc,
                                                                   static_cast<z_off_t>(piece.read)));
    entry_.size += piece.read;
    entry_.compressed += piece.out.size();
    if (!piece.last) return {};
    // deflate grows what does not compress: a file just under the limit can
    // pass it once compressed
    if (!options_.zip64 && (entry_.compressed > kPlainZipLimit || entry_.size > kPlainZipLimit))
      return fail(cannot_read(source.relative, EFBIG));
    std::string sizes;
    put32(sizes, entry_.crc);
    if (entry_.zip64) {
      if (auto p = out_.patch(entry_.header_at + 14, sizes); !p) return p;
      std::string wide;
      put64(wide, entry_.size);
      put64(wide, entry_.compressed);
      if (auto p = out_.patch(entry_.header_at + 30 + source.name.size() + 4, wide); !p) return p;
    } else {
      put32(sizes, static_cast<uint32_t>(entry_.compressed));
      put32(sizes, static_cast<uint32_t>(entry_.size));
      if (auto p = out_.patch(entry_.header_at + 14, sizes); !p) return p;
    }
    add_central(source, entry_);
    return {};
  }

  Result<> finish() {
    uint64_t central_at = out_.offset();
    if (auto w = out_.write(central_); !w) return w;
    uint64_t central_size = central_.size();
    bool zip64 = entries_ >= 0xFFFF || central_at >= kMax32 || central_size >= kMax32;
    std::string end;
    if (zip64) {
      uint64_t record_at = out_.offset();
      put32(end, 0x06064b50);
      put64(end, 44);
      put16(end, kMadeByUnix);
      put16(end, 45);
      put32(end, 0);
      put32(end, 0);
      put64(end, entries_);
      put64(end, entries_);
      put64(end, central_size);
      put64(end, central_at);
      put32(end, 0x07064b50);
      put32(end, 0);
      put64(end, record_at);
      put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, zip64 ? 0xFFFF : static_cast<uint32_t>(entries_));
    put16(end, zip64 ? 0xFFFF : static_cast<uint32_t>(entries_));
    put32(end, zip64 ? kMax32 : static_cast<uint32_t>(central_size));
    put32(end, zip64 ? kMax32 : static_cast<uint32_t>(central_at));
    put16(end, 0);
    if (auto w = out_.write(end); !w) return w;
    return out_.flush();
  }

  Output out_;
  int root_fd_;
  const fs::path& root_;
  const std::vector<ZipSource>& sources_;
  unsigned workers_ = 1;
  size_t max_in_flight_ = 2;
  const ZipWriteOptions& options_;
  uint16_t dos_time_ = 0, dos_date_ = 0;

  std::mutex lock_;
  // one each for the workers, the dispatcher and the writing thread, so that
  // a finished piece wakes only who waits for it
  std::condition_variable work_ready_, room_, piece_done_;
  std::deque<std::unique_ptr<Piece>> ordered_;  // archive order, written from the front
  std::deque<Piece*> work_queue_;               // waiting for a worker
  size_t in_flight_ = 0;
  bool dispatched_ = false;
  bool closing_ = false;
  std::optional<std::string> failure_;
  std::vector<std::string> vanished_early_;  // large files found gone by the dispatcher

  // the writing thread's own
  Entry entry_;
  std::string central_;
  uint64_t entries_ = 0;
  ZipWritten result_;
};

}  // namespace

Result<ZipWritten> write_zip(int out_fd, int root_fd, const fs::path& root, const std::vector<ZipSource>& sources,
                             const ZipWriteOptions& options) {
  ParallelZip zip(out_fd, root_fd, root, sources, options);
  return zip.run();
}

}  // namespace ov
