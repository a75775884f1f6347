#include "servers/folder_copy.hpp"
#include "files/relative_path.hpp"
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
#include "core/messages.hpp"
#include "core/working_folders.hpp"
#include "platform/local_tree.hpp"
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

// Only a link to a file inside the folder being copied is copied: a link to
// a folder could copy a whole disk or loop forever, and a link that leads
// out of the folder would carry a file of this computer into the copy. The
// file it leads to, below the folder and with no link on the way, or nothing.
std::optional<std::string> linked_file_inside(const fs::path& root, const std::string& relative) {
  std::error_code ec;
  fs::path target = fs::canonical(root / relative, ec);
  if (ec || !is_within(target, root)) return std::nullopt;
  if (!fs::is_regular_file(fs::status(target, ec)) || ec) return std::nullopt;
  std::string inside = target.lexically_relative(root).string();
  if (inside.empty() || inside == "." || inside.starts_with("..")) return std::nullopt;
  return inside;
}

struct CopyJob {
  std::string relative;       // below both the source and the copy
  std::optional<std::string> linked;  // the file a copied link leads to, below the source
};

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Creates the folders on one walk down the source and a matching one down
// the copy, each holding one descriptor whatever the depth, and lists the
// files to copy. Both walks end at their tops.
Result<> plan_copy(const fs::path& root, platform::DeepWalk& source, platform::DeepWalk& target,
                   const std::optional<FileId>& skip, std::vector<CopyJob>& jobs) {
  std::string here;
  for (;;) {
    if (auto child = source.next()) {
      struct stat st {};
      if (::fstatat(source.folder(), child->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (files::is_app_working_name(*child)) continue;
      std::string relative = joined(here, *child);
      if (S_ISREG(st.st_mode)) {
        jobs.push_back({std::move(relative), std::nullopt});
      } else if (S_ISLNK(st.st_mode)) {
        if (auto linked = linked_file_inside(root, relative)) jobs.push_back({std::move(relative), std::move(linked)});
      } else if (S_ISDIR(st.st_mode)) {
        if (skip && FileId{st.st_dev, st.st_ino} == *skip) continue;
        if (::mkdirat(target.folder(), child->c_str(), 0777) != 0 && errno != EEXIST) return fail(msg::failure_reason(errno));
        if (auto entered = source.enter(*child); !entered) return fail(msg::failure_reason(entered.error()));
        if (auto entered = target.enter(*child); !entered) return fail(msg::failure_reason(entered.error()));
        here = std::move(relative);
      }
      continue;
    }
    if (source.depth() == 0) return {};
    if (auto left = source.leave(); !left) return fail(msg::failure_reason(left.error()));
    if (auto left = target.leave(); !left) return fail(msg::failure_reason(left.error()));
    size_t slash = here.rfind('/');
    here.resize(slash == std::string::npos ? 0 : slash);
  }
}

Result<> copy_one(int from_root, int to_root, const CopyJob& job) {
  // a FIFO put in a planned file's place is never waited on, and a link put
  // on the way to a linked file since the plan is never followed out
  struct stat st {};
  auto opened = platform::open_file_beneath(from_root, job.linked ? *job.linked : job.relative, &st);
  if (!opened) return fail(msg::failure_reason(opened.error()));
  auto out = platform::open_beneath(to_root, job.relative, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (!out) return fail(msg::failure_reason(out.error()));
  auto copied = platform::copy_file_bytes(opened->get(), out->get());
  ::fchmod(out->get(), st.st_mode & 07777);  // a replaced file takes the source's mode
  int code = copied ? 0 : copied.error();
  if (::close(out->release()) != 0 && code == 0) code = errno;
  if (code != 0) return fail(msg::failure_reason(code));
  return {};
}

}  // namespace

Result<> copy_server_folder(const fs::path& from, const fs::path& to, const CopyProgress& progress) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  fs::path root = fs::canonical(from, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  auto source = platform::DeepWalk::open(AT_FDCWD, root.native());
  if (!source) return fail(msg::failure_reason(source.error()));
  auto target = platform::DeepWalk::open(AT_FDCWD, to.native(), false);
  if (!target) return fail(msg::failure_reason(target.error()));
  std::vector<CopyJob> jobs;
  if (auto planned = plan_copy(root, *source, *target, file_id_of(to), jobs); !planned) return planned;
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
      auto done = copy_one(source->folder(), target->folder(), jobs[i]);
      std::lock_guard lock(report_lock);
      if (!done) {
        if (!failed.exchange(true)) first_error = std::string(kCannotCopyServer) + done.error();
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
