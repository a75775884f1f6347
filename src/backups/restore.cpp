#include "backups/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include "backups/backup_store.hpp"
#include "backups/left_out_links.hpp"
#include "backups/restore_journal.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/workers.hpp"
#include "platform/local_tree.hpp"
#include "files/relative_path.hpp"
#include "servers/folder_copy.hpp"
#include "servers/zip_entries.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::atomic<RestoreStepHook> restore_step_hook{nullptr};

// Room kept free beyond what the files take: folders, the journal, the
// archive's central directory.
constexpr uint64_t kRoomMargin = uint64_t{16} << 20;

bool present(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool step_reached(int& step) {
  ++step;
  RestoreStepHook hook = restore_step_hook.load();
  return !hook || hook(step);
}

// The entry's components inside the server folder; none for an absolute
// name, a drive, a ".." anywhere, or a name of the app's own work at any
// depth (a restore's working folder, the older layout's folders an old
// backup may hold): those stay out of the server folder.
std::optional<std::vector<std::string>> restore_parts(const std::string& name) {
  auto parts = entry_parts(name, DotDot::Refuse);
  if (!parts || parts->empty()) return std::nullopt;
  for (const std::string& part : *parts)
    if (files::is_app_working_name(part)) return std::nullopt;
  return parts;
}

bool restorable(const ZipEntryInfo& entry) {
  return !entry.is_link && !entry.is_other && restore_parts(entry.name).has_value();
}

// What the safety backup can take at most: the bytes of the files it walks;
// nothing when the walk stopped at its bound.
std::optional<uint64_t> folder_bytes(const fs::path& folder) {
  // the server folder as its path leads, a link there followed
  platform::UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto not_backed_up = [](std::string_view name, bool) { return left_out_by_name(name); };
  auto tally = platform::tally_tree_at(top.get(), ".", not_backed_up);
  if (!tally.complete) return std::nullopt;
  return tally.bytes;
}

std::optional<uint64_t> free_bytes(const fs::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::optional<dev_t> device_of(fs::path path) {
  // a backups folder not made yet lies on its nearest existing parent's volume
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (!path.has_relative_path()) return std::nullopt;
    path = path.parent_path();
  }
}

Result<> check_room(const fs::path& server, const fs::path& backups, uint64_t unpacked) {
  auto safety_bytes = folder_bytes(server);
  auto server_dev = device_of(server), backups_dev = device_of(backups);
  auto server_free = free_bytes(server);
  if (!safety_bytes || !server_dev || !backups_dev || !server_free) return {};  // cannot tell: let the writes say
  uint64_t safety = *safety_bytes;
  if (*server_dev == *backups_dev) {
    if (*server_free < unpacked + safety + kRoomMargin) return fail(std::string(kNoRoomToRestore));
    return {};
  }
  fs::path existing = backups;
  while (!present(existing) && existing.has_relative_path()) existing = existing.parent_path();
  auto backups_free = free_bytes(existing);
  if (*server_free < unpacked + kRoomMargin || (backups_free && *backups_free < safety + kRoomMargin))
    return fail(std::string(kNoRoomToRestore));
  return {};
}

Result<> write_entry_file(const fs::path& target, unsigned permissions, const ZipDataReader& read,
                          std::optional<std::string>& write_error) {
  auto failed = [&](int code) {
    write_error = msg::failure_reason(code);
    return fail(*write_error);
  };
  // Into the staging, which holds only what the archive brought: a later
  // entry of one name takes the place of the earlier (the plan leaves all
  // but the last out, unless the archive named too much to plan).
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  mode_t mode = permissions ? (permissions & 0777) : 0644;
  int fd = ::open(target.c_str(), flags, mode);
  struct stat st {};
  if (fd < 0 && errno == EEXIST && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::unlink(target.c_str()) == 0)
    fd = ::open(target.c_str(), flags, mode);
  if (fd < 0) return failed(errno);
  auto copied = read([&](std::string_view chunk) -> Result<> {
    if (int code = write_all(fd, chunk)) return failed(code);
    return {};
  });
  if (::close(fd) != 0 && copied) return failed(errno);
  return copied;
}

// Who unpacks which entry. The files are spread over the workers by size,
// each worker reading the archive through a reader of its own. Of a file
// named twice the last entry comes in (as an archive import takes it), and
// a folder entry naming a file's path is left out; an archive naming a file
// with entries below it is refused before anything is made. One that named
// too much to be planned is unpacked by one worker in archive order.
struct UnpackPlan {
  std::vector<uint8_t> worker_of;  // by position - 1; kLeftOut for what does not come in
  size_t workers = 1;
  uint64_t bytes = 0;  // the files' unpacked sizes as stated
};
constexpr uint8_t kLeftOut = 0xFF;

// Each reader keeps the archive's names; past this many names held by all
// readers together, fewer workers share the entries.
constexpr size_t kNamesHeld = 2'000'000;
constexpr size_t kMostWorkers = 8;

struct PlannedEntry {
  std::string path;  // its components joined by "/"
  uint64_t position = 0, size = 0;
  bool is_dir = false;
};

bool names_clash(std::vector<PlannedEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const PlannedEntry& a, const PlannedEntry& b) { return path_before(a.path, b.path); });
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    const PlannedEntry &a = entries[i], &b = entries[i + 1];
    if (a.is_dir && b.is_dir) continue;
    if (a.path == b.path) return true;
    // a file with a path inside it
    if (!a.is_dir && b.path.size() > a.path.size() && b.path.starts_with(a.path) && b.path[a.path.size()] == '/')
      return true;
  }
  return false;
}

Result<UnpackPlan> plan_unpack(const fs::path& archive, std::optional<unsigned> processors) {
  UnpackPlan plan;
  std::vector<PlannedEntry> entries;
  std::vector<LandingEntry> landing;
  uint64_t positions = 0;
  bool all_held = true;
  auto scanned = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    positions = entry.position;
    if (!restorable(entry)) return {};
    if (!entry.is_dir) plan.bytes += entry.size;
    if (entries.size() >= kNamesHeld / 2) {  // one worker, whatever the rest
      all_held = false;
      return {};
    }
    std::string path = files::join_parts(*restore_parts(entry.name));
    entries.push_back({path, entry.position, entry.size, entry.is_dir});
    // named by its path in a refusal: the names are held once less
    landing.push_back({std::move(path), entry.is_dir, entry.position, {}});
    return {};
  });
  if (!scanned) return fail("백업이 깨졌어요: ", scanned.error());
  plan.worker_of.assign(positions, 0);
  if (all_held) {
    LandingPlan landed = plan_landing(std::move(landing), true, true);
    if (landed.clash) return fail(landing_clash_text(*landed.clash));
    for (uint64_t position : landed.skipped) plan.worker_of[position - 1] = kLeftOut;
    std::erase_if(entries, [&](const PlannedEntry& e) { return landed.skipped.contains(e.position); });
  }
  auto files = static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](auto& e) { return !e.is_dir; }));
  size_t workers = std::min({static_cast<size_t>(processors.value_or(1)), kMostWorkers, files,
                             kNamesHeld / std::max<size_t>(positions, 1)});
  if (workers < 2 || names_clash(entries)) return plan;
  // the largest first, each to the worker with the fewest bytes so far
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.size > b.size; });
  std::vector<uint64_t> load(workers, 0);
  for (const PlannedEntry& entry : entries) {
    size_t least = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[least] += entry.size + 4096;  // a file costs its creation as well
    plan.worker_of[entry.position - 1] = static_cast<uint8_t>(least);
  }
  plan.workers = workers;
  return plan;
}

// How one worker's share ended: the failing entry's position, and whether it
// only stopped because another worker failed.
struct ShareOutcome {
  Result<> result;
  uint64_t at = 0;
  bool stopped = false;
};

// Unpacks the restorable entries planned for worker `me` under `into`; the
// reader checks each entry's CRC as its last bytes come.
ShareOutcome unpack_share(const fs::path& archive, const fs::path& into, const UnpackPlan& plan, size_t me,
                          std::atomic<bool>& failed) {
  ShareOutcome outcome;
  bool entry_failed = false;
  auto walked = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader& read) -> Result<> {
    outcome.at = entry.position;
    if (failed.load(std::memory_order_relaxed)) {
      outcome.stopped = true;
      return fail("stopped");
    }
    if (entry.position > plan.worker_of.size()) return fail("the archive changed while it was read");
    if (!restorable(entry) || plan.worker_of[entry.position - 1] != me) return {};
    auto parts = *restore_parts(entry.name);
    fs::path relative;
    for (const std::string& part : parts) relative /= part;
    fs::path target = into / relative;
    std::error_code made;
    if (entry.is_dir) {
      fs::create_directories(target, made);
      return {};
    }
    entry_failed = true;
    fs::create_directories(target.parent_path(), made);
    if (made) return fail(path_text(relative) + "을(를) 되돌릴 수 없어요: " + msg::failure_reason(made.value()));
    std::optional<std::string> write_error;
    auto written = write_entry_file(target, entry.permissions, read, write_error);
    if (!written) {
      if (write_error) return fail(path_text(relative) + "을(를) 되돌릴 수 없어요: " + *write_error);
      return fail("백업을 읽을 수 없어요: ", written.error());
    }
    entry_failed = false;
    return {};
  });
  if (walked || outcome.stopped) {
    outcome.result = walked;
    return outcome;
  }
  failed.store(true);
  outcome.result = entry_failed ? walked : fail("백업을 읽을 수 없어요: ", walked.error());
  return outcome;
}

// Unpacks every restorable entry under `into` as planned; of several
// failures, the one of the earliest entry is told.
Result<> unpack_into(const fs::path& archive, const fs::path& into, const UnpackPlan& plan) {
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return fail(msg::kCannotPutBack, msg::failure_reason(ec.value()));
  std::atomic<bool> failed{false};
  std::vector<size_t> workers(plan.workers);
  for (size_t i = 0; i < workers.size(); ++i) workers[i] = i;
  auto outcomes = parallel_map(
      std::move(workers), [&](size_t me) { return unpack_share(archive, into, plan, me, failed); },
      static_cast<unsigned>(plan.workers));
  const ShareOutcome* first = nullptr;
  for (const auto& outcome : outcomes) {
    if (!outcome) return fail("백업을 읽을 수 없어요: ", "a worker stopped unexpectedly");
    if (outcome->result || outcome->stopped) continue;
    if (!first || outcome->at < first->at) first = &*outcome;
  }
  if (first) return first->result;
  return {};
}

// Everything written so far on the volume holding the folder `on` reaches
// the disk.
Result<> sync_volume(const fs::path& on) {
  platform::UniqueFd fd(::open(on.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(msg::failure_reason(errno));
  if (auto synced = platform::sync_folders({fd.get()}); !synced) return fail(msg::failure_reason(synced.error()));
  return {};
}

// A restore that went through, whose copy of the old items could not go.
std::string restore_left_behind(std::string_view folder, std::string_view why) {
  return "되돌리기는 끝났지만 되돌리기 전 파일을 담은 작업 폴더를 지우지 못해 서버 폴더에 남았어요. 다음에 앱을 시작할 때 "
         "지워요: " + std::string(folder) + " (" + std::string(why) + ")";
}

}  // namespace

void set_restore_step_hook(RestoreStepHook hook) { restore_step_hook.store(hook); }

Result<BackupFile> restore_backup_file(const fs::path& server_folder, const fs::path& backups_folder,
                                       const fs::path& journal_folder, std::string_view name,
                                       std::vector<LeftOutLink>* safety_links, std::string* left_behind) {
  recover_restores(server_folder, journal_folder);
  auto archive = resolve_backup_file(backups_folder, name);
  if (!archive) return fail(archive.error());
  int probe = ::open(archive->c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return fail("백업을 열 수 없어요: ", msg::failure_reason(errno));
  ::close(probe);

  // every refusal of the archive before the safety backup is made
  auto plan = plan_unpack(*archive, available_processors());
  if (!plan) return fail(plan.error());
  if (auto room = check_room(server_folder, backups_folder, plan->bytes); !room) return fail(room.error());

  // The safety backup is made while the archive unpacks beside the server:
  // it reads what the restore leaves alone until the swap (the backup skips
  // the staging), and each keeps to threads of its own.
  std::optional<Result<BackupFile>> safety;
  std::optional<Result<RestoreSwap>> swap;
  Result<> staged;
  {
    std::jthread backing_up = start_thread([&](std::stop_token) {
      std::vector<std::string> left_out;
      safety.emplace(create_backup_zip(server_folder, kNoteBeforeRestore, backups_folder, false, &left_out));
      // looked at now: the swap puts the archive's items where links were
      if (safety_links && *safety) *safety_links = left_out_links(server_folder, left_out);
    });
    swap.emplace(RestoreSwap::begin(server_folder, journal_folder));
    if (*swap) staged = unpack_into(*archive, (*swap)->staging(), *plan);
  }
  // of several failures, the safety backup's is told: it came first
  Result<> failed = staged;
  if (!safety) failed = fail("백업 파일을 생성할 수 없어요: ", "the backup stopped unexpectedly");
  else if (!*safety) failed = fail(safety->error());
  else if (!*swap) failed = fail(msg::kCannotPutBack, swap->error());
  // the staging and the safety backup on the disk, each on its volume,
  // before anything takes a place in the server folder
  if (failed)
    if (auto synced = platform::sync_tree_at((*swap)->stamp_fd(), "new"); !synced)
      failed = fail(msg::kCannotPutBack, msg::failure_reason(synced.error()));
  if (failed)
    if (auto synced = sync_volume(backups_folder); !synced) {
      // a safety backup not known to be on the disk is none: it goes again
      std::string text = std::string(msg::kCannotBackUp) + synced.error();
      fs::path made = backups_folder / (*safety)->fileName;
      if (::unlink(made.c_str()) != 0 && errno != ENOENT)
        text += " " + msg::copy_left_at(path_text(made), msg::failure_reason(errno));
      else if (safety_links)
        safety_links->clear();  // of a backup that is no more
      failed = fail(text);
    }
  if (!failed) {
    if (*swap) (void)(*swap)->drop();  // what stays goes at the next start
    return fail(failed.error());
  }
  int step = 0;
  if (!step_reached(step)) return fail("stopped");

  bool stopped = false;
  if (auto swapped = (*swap)->swap_in([&] { return step_reached(step); }, stopped); !swapped)
    return fail(swapped.error());
  if (stopped || !step_reached(step)) return fail("stopped");

  // committed: the staging and the old copy go (the safety backup holds it)
  if (auto dropped = (*swap)->drop(); !dropped && left_behind)
    *left_behind = restore_left_behind(path_text((*swap)->working_folder()), dropped.error());
  return std::move(**safety);
}

}  // namespace ov
