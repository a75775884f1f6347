/*
 * Fetches a file over HTTP into a working file, then renames it to its target. One shared routine
 * does the transfer for both public downloads; the one for server software adds cancellation,
 * progress events and a check before the rename. The working file belongs to a local object, so an
 * early return at any stage removes it through the destructor. Cancel requests go into a
 * mutex-guarded set of ids, which may be filled from another thread while the read loop consults
 * it.
 */
#include "core/downloads.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "core/checksums.hpp"
#include "core/event_hub.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/part_file.hpp"
#include "core/url_rules.hpp"
#include "json/json.hpp"
#include "records/download.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr std::string_view kEvent = "server-download";

// The download table: ids whose download is to stop. Held only for one
// lookup or one change, never around I/O.
std::mutex marks_lock;
// std::less<> allows lookups by string_view without building a std::string.
std::set<std::string, std::less<>> marks;

// The file a download is received into, under a working name of its own
// beside its target: what is there under any other name (a user's
// "server.part", another download of the same file) is never touched.
// Removed unless it was moved into place. Its errors are the system's text,
// a full disk in the app's words.
class ReceivedFile {
 public:
  explicit ReceivedFile(fs::path target) : target_(std::move(target)) {}
  ~ReceivedFile() {
    close();
    // `created_` is true only between a successful create and the rename, so a name this object
    // does not own is never unlinked.
    if (created_) ::unlink(path_.c_str());
  }
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;

  Result<> create() {
    fd_ = create_working_part(target_, path_);
    if (fd_ < 0) return fail(msg::failure_reason(errno));
    created_ = true;
    return {};
  }

  Result<> write(const char* data, size_t length) {
    // write may take only part of the data: if 40000 of 65536 bytes go out, the next turn sends
    // the other 25536.
    while (length > 0) {
      ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(msg::failure_reason(errno));
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
    return {};
  }

  Result<> close() {
    if (fd_ < 0) return {};
    int status = ::close(fd_);
    // Cleared even when close fails, because Linux has released the descriptor by then and closing
    // the number again could hit a file another thread has just opened. A further call does
    // nothing.
    fd_ = -1;
    if (status != 0) return fail(msg::failure_reason(errno));
    return {};
  }

  // Whole on the disk and closed: only then may it take its name.
  Result<> close_synced() {
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file. errno is saved because close may change it.
    if (fd_ >= 0 && ::fsync(fd_) != 0) {
      int error = errno;
      close();
      return fail(msg::failure_reason(error));
    }
    return close();
  }

  Result<> move_into_place() {
    std::error_code ec;
    // rename replaces an existing target in one step, but only within one file system, which is
    // why the working file lies beside the target.
    fs::rename(path_, target_, ec);
    if (ec) return fail(msg::failure_reason(ec.value()));
    created_ = false;
    return {};
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
};

struct Hooks {
  std::function<bool()> cancelled;  // asked before every read
  std::function<void()> on_cancel;
  DownloadProgress progress;
};

// The steps both routines share, up to a closed temporary file.
Result<> fetch(const http::Client& client, std::string_view url, ReceivedFile& part, const Hooks& hooks) {
  if (auto allowed = check_download_url(url); !allowed) return allowed;
  auto response = client.get(std::string(url));
  if (!response) return fail("다운로드 요청에 실패했어요: ", response.error().message);
  uint16_t status = response->status();
  // Only a success is a file: a redirect answer at the redirect limit is not.
  if (status < 200 || status > 299)
    return fail("다운로드 서버가 파일을 제공하지 않았어요: ", http::status_text(status, response->url()));
  std::optional<uint64_t> total = response->content_length();
  // Created only after a success status, so a refused request makes no file at all.
  if (auto created = part.create(); !created) return fail("다운로드 파일을 생성할 수 없어요: ", created.error());

  std::vector<char> buffer(kPiece);
  uint64_t received = 0;
  for (;;) {
    // A cancel is noticed between reads, so a read already waiting on the network finishes first.
    if (hooks.cancelled && hooks.cancelled()) {
      // Closed before the hook runs, because the hook unlinks the file and then announces the
      // cancel; a listener that looks finds it already gone.
      part.close();
      if (hooks.on_cancel) hooks.on_cancel();
      return fail(std::string(kDownloadCancelled));
    }
    auto got = response->read(buffer);
    if (!got) return fail("파일 다운로드 중 문제가 생겼어요: ", got.error().message);
    if (*got == 0) break;
    if (auto written = part.write(buffer.data(), *got); !written)
      return fail("파일을 저장할 수 없어요: ", written.error());
    received += *got;
    if (hooks.progress) hooks.progress(received, total);
  }
  if (auto closed = part.close_synced(); !closed) return fail("파일을 저장할 수 없어요: ", closed.error());
  return {};
}

// Every stated digest must match, and a single one is enough to skip the check of the file's kind:
// with only `md5` given, neither the jar nor the executable check runs. `core` matters only when
// no digest is stated.
Result<> check_finished(const fs::path& file, const DownloadSpec& spec, std::string_view core) {
  if (spec.sha256)
    if (auto ok = verify_sha256(file, *spec.sha256); !ok) return ok;
  if (spec.sha1)
    if (auto ok = verify_sha1(file, *spec.sha1); !ok) return ok;
  if (spec.md5)
    if (auto ok = verify_md5(file, *spec.md5); !ok) return ok;
  if (spec.sha256 || spec.sha1 || spec.md5) return {};
  return core == "Pumpkin" ? check_downloaded_exe(file) : check_downloaded_jar(file);
}

Result<> finish(ReceivedFile& part) {
  if (auto moved = part.move_into_place(); !moved)
    return fail("다운로드 파일을 완성할 수 없어요: ", moved.error());
  return {};
}

}  // namespace

Result<> download_with_progress(EventHub& events, const http::Client& client, const DownloadSpec& spec,
                                const fs::path& target, std::string_view core, std::string_view version,
                                std::string_view operation_id) {
  ReceivedFile part(target);
  Hooks hooks;
  // With an empty id both hooks stay unset, and the loop in fetch skips its cancel test.
  if (!operation_id.empty()) {
    // The hooks capture locals and parameters by reference; this holds because they are used only
    // during the fetch call below.
    hooks.cancelled = [&] { return download_cancelled(operation_id); };
    hooks.on_cancel = [&] {
      ::unlink(part.path().c_str());
      events.emit(kEvent, json::to_compact(ServerDownloadStage{"cancelled", std::string(core),
                                                                     std::string(version)}));
    };
  }
  // One record serves all the events; only its two numbers change from piece to piece.
  ServerDownloadProgress piece{"downloading", std::string(core), std::string(version)};
  hooks.progress = [&](uint64_t received, std::optional<uint64_t> total) {
    piece.received = received;
    piece.total = total;
    events.emit(kEvent, json::to_compact(piece));
  };
  if (auto fetched = fetch(client, spec.url, part, hooks); !fetched) return fetched;
  // Checked under the working name, so a file that fails never replaces an existing target.
  if (auto checked = check_finished(part.path(), spec, core); !checked) return checked;
  return finish(part);
}

Result<> download_file(const http::Client& client, std::string_view url, const fs::path& target,
                       const DownloadProgress& progress) {
  ReceivedFile part(target);
  Hooks hooks;
  hooks.progress = progress;
  if (auto fetched = fetch(client, url, part, hooks); !fetched) return fetched;
  return finish(part);
}

Result<> cancel_create_download(std::string operation_id) {
  // Only the test trims: " a " is stored with its spaces and does not stop a download with the id
  // "a". A mark set before its download starts also counts, and stops it before the first read.
  if (trim(operation_id).empty()) return fail("취소할 다운로드를 찾을 수 없어요.");
  std::lock_guard lock(marks_lock);
  marks.insert(std::move(operation_id));
  return {};
}

void clear_download_cancel(std::string_view operation_id) {
  std::lock_guard lock(marks_lock);
  // Clearing an id that has no mark does nothing.
  if (auto it = marks.find(operation_id); it != marks.end()) marks.erase(it);
}

bool download_cancelled(std::string_view operation_id) {
  std::lock_guard lock(marks_lock);
  return marks.contains(operation_id);
}

}  // namespace ov
