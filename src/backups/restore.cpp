#include "backups/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <optional>

#include "backups/backup_store.hpp"
#include "backups/restore_journal.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/whole_file.hpp"
#include "platform/local_tree.hpp"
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
// name, a drive, a ".." anywhere, or the restore's own working folder.
std::optional<std::vector<std::string>> restore_parts(const std::string& name) {
  auto parts = entry_parts(name, DotDot::Refuse);
  if (!parts) return std::nullopt;
  if (parts->empty() || parts->front() == kRestoringFolder) return std::nullopt;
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
  auto not_backed_up = [](std::string_view name, bool) {
    return name == kRestoringFolder || name == kInFolderBackups || name == kInFolderTrash;
  };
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
  // a second entry of one name never replaces the first
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  permissions ? (permissions & 0777) : 0644);
  if (fd < 0) {
    write_error = os_error(errno);
    return fail(*write_error);
  }
  auto copied = read([&](std::string_view chunk) -> Result<> {
    if (int code = write_all(fd, chunk)) {
      write_error = os_error(code);
      return fail(*write_error);
    }
    return {};
  });
  if (::close(fd) != 0 && copied) {
    write_error = os_error(errno);
    return fail(*write_error);
  }
  return copied;
}

// Unpacks every restorable entry under `into`; the reader checks each
// entry's CRC as its last bytes come.
Result<> unpack_into(const fs::path& archive, const fs::path& into) {
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return fail(ec.message());
  bool entry_failed = false;
  auto walked = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader& read) -> Result<> {
    if (!restorable(entry)) return {};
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
    if (made) return fail(made.message());
    std::optional<std::string> write_error;
    auto written = write_entry_file(target, entry.permissions, read, write_error);
    if (!written) {
      if (write_error) return fail(path_text(relative) + "을(를) 되돌릴 수 없어요: " + *write_error);
      return fail("백업을 읽을 수 없어요: ", written.error());
    }
    entry_failed = false;
    return {};
  });
  if (!walked && !entry_failed) return fail("백업을 읽을 수 없어요: ", walked.error());
  return walked;
}

// Everything written so far on the volume holding `on` reaches the disk.
void sync_volume(const fs::path& on) {
  int fd = ::open(on.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace

void set_restore_step_hook(RestoreStepHook hook) { restore_step_hook.store(hook); }

Result<BackupFile> restore_backup_file(const fs::path& server_folder, const fs::path& backups_folder,
                                       const fs::path& journal_folder, std::string_view name) {
  recover_restores(server_folder, journal_folder);
  auto archive = resolve_backup_file(backups_folder, name);
  if (!archive) return fail(archive.error());
  int probe = ::open(archive->c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return fail("백업을 열 수 없어요: ", os_error(errno));
  ::close(probe);

  uint64_t unpacked = 0;
  auto scanned = walk_zip(*archive, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    if (restorable(entry) && !entry.is_dir) unpacked += entry.size;
    return {};
  });
  if (!scanned) return fail("백업이 깨졌어요: ", scanned.error());
  if (auto room = check_room(server_folder, backups_folder, unpacked); !room) return fail(room.error());

  auto safety = create_backup_zip(server_folder, kNoteBeforeRestore, backups_folder, false);
  if (!safety) return fail(safety.error());

  auto swap = RestoreSwap::begin(server_folder, journal_folder);
  if (!swap) return fail(swap.error());
  if (auto staged = unpack_into(*archive, swap->staging()); !staged) {
    swap->drop();
    return fail(staged.error());
  }
  int step = 0;
  if (!step_reached(step)) return fail("stopped");
  // the staging and the safety backup, on each volume
  ::syncfs(swap->stamp_fd());
  sync_volume(backups_folder);

  bool stopped = false;
  if (auto swapped = swap->swap_in([&] { return step_reached(step); }, stopped); !swapped)
    return fail(swapped.error());
  if (stopped || !step_reached(step)) return fail("stopped");

  // committed: the staging and the old copy go (the safety backup holds it)
  swap->drop();
  return *safety;
}

}  // namespace ov
