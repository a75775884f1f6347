#include "servers/folder_copy.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fault.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov {

std::optional<FileId> file_id_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

namespace {

enum class Kind { Folder, File, Other };

// The kind of an entry, a link read through. Only a link to a file inside
// the folder being copied is copied: a link to a folder could copy a whole
// disk or loop forever, and a link that leads out of the folder would carry
// a file of this computer into the copy.
Kind kind_of(const fs::directory_entry& entry, const fs::path& root) {
  std::error_code ec;
  fs::file_status own = entry.symlink_status(ec);
  if (ec) return Kind::Other;
  if (fs::is_symlink(own)) {
    fs::path target = fs::canonical(entry.path(), ec);
    if (ec || !is_within(target, root)) return Kind::Other;
    return fs::is_regular_file(fs::status(target, ec)) && !ec ? Kind::File : Kind::Other;
  }
  if (fs::is_directory(own)) return Kind::Folder;
  if (fs::is_regular_file(own)) return Kind::File;
  return Kind::Other;
}

bool skipped_folder(const fs::directory_entry& entry, const std::optional<FileId>& skip) {
  if (entry.path().filename() == kInFolderBackups || entry.path().filename() == kRestoringFolder) return true;
  return skip && file_id_of(entry.path()) == skip;
}

struct CopyJob {
  fs::path from, to;
};

// Creates the folders depth-first and lists the files to copy.
Result<> plan_copy(const fs::path& root, const fs::path& from, const fs::path& to,
                   const std::optional<FileId>& skip, std::vector<CopyJob>& jobs) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return fail(ec.message());
  fs::directory_iterator it(from, ec), end;
  if (ec) return fail(ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;  // an entry that cannot be read ends this listing quietly
    switch (kind_of(*it, root)) {
      case Kind::Folder:
        if (skipped_folder(*it, skip)) break;
        if (auto planned = plan_copy(root, it->path(), to / it->path().filename(), skip, jobs); !planned)
          return planned;
        break;
      case Kind::File: jobs.push_back({it->path(), to / it->path().filename()}); break;
      case Kind::Other: break;
    }
  }
  return {};
}

Result<> copy_one(const CopyJob& job) {
  // a FIFO put in a planned file's place is never waited on
  struct stat st {};
  auto opened = platform::open_file_at(AT_FDCWD, job.from.c_str(), true, &st);
  if (!opened) return fail(os_error(opened.error()));
  int in = opened->release();
  int out = ::open(job.to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int code = errno;
    ::close(in);
    return fail(os_error(code));
  }
  int code = 0;
  bool in_kernel = true;
  for (;;) {
    ssize_t n;
    if (in_kernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
    } else {
      static thread_local std::vector<char> buffer(1 << 20);
      n = ::read(in, buffer.data(), buffer.size());
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          n = -1;
          break;
        }
        done += w;
      }
    }
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      break;
    }
  }
  ::fchmod(out, st.st_mode & 07777);  // a replaced file takes the source's mode
  if (::close(out) != 0 && code == 0) code = errno;
  ::close(in);
  if (code != 0) return fail(os_error(code));
  return {};
}

}  // namespace

Result<> copy_server_folder(const fs::path& from, const fs::path& to, const CopyProgress& progress) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return fail(ec.message());
  fs::path root = fs::canonical(from, ec);
  if (ec) return fail(ec.message());
  std::vector<CopyJob> jobs;
  if (auto planned = plan_copy(root, from, to, file_id_of(to), jobs); !planned) return planned;
  if (progress.planned) progress.planned(jobs.size());

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex report_lock;
  std::string first_error;
  auto work = [&] {
    for (;;) {
      if (failed.load()) return;
      size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      auto done = copy_one(jobs[i]);
      std::lock_guard lock(report_lock);
      if (!done) {
        if (!failed.exchange(true)) first_error = "서버 파일을 복제할 수 없어요: " + done.error();
        return;
      }
      if (progress.copied && !failed.load()) progress.copied();
    }
  };
  // Small files cost a few system calls each; several threads keep the disk busy.
  size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads = std::min(threads, std::max<size_t>(1, jobs.size() / 64));
  {
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) pool.push_back(start_thread([&](std::stop_token) { work(); }));
    work();
  }
  if (failed.load()) return fail(first_error);
  return {};
}

}  // namespace ov
