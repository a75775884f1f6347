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
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/text.hpp"
#include "core/whole_file.hpp"
#include "platform/local_tree.hpp"
#include "servers/folder_copy.hpp"
#include "servers/zip_entries.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::atomic<RestoreStepHook> restore_step_hook{nullptr};

constexpr std::string_view kCommitMark = "commit";
// Room kept free beyond what the files take: folders, the journal, the
// archive's central directory.
constexpr uint64_t kRoomMargin = uint64_t{16} << 20;

// One step of the journal. `Had`: the server held an item of that name, moved
// to old/ before the restored one came in; `Fresh`: it held none; `Kept`: an
// item of the old copy that the archive lacks, moved back from old/ into the
// restored folder (`name` is its relative path there).
enum class StepKind { Had, Fresh, Kept };

struct JournalItem {
  std::string name;
  StepKind kind = StepKind::Fresh;
};

struct Journal {
  std::vector<JournalItem> items;
  bool committed = false;
};

// A kept item's relative path: plain components below a top-level item.
bool plain_relative(const std::string& name) {
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view part = std::string_view(name).substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// One line a step: "+<hex name>" (the server had the item), "-<hex name>",
// "=<hex relative path>" (an item the archive lacks, put back), and
// "commit". A line cut short by a crash has no rename behind it.
Journal read_journal(const fs::path& file) {
  Journal journal;
  auto text = read_whole_file(file);
  if (!text) return journal;
  for (const std::string& line : split_lines(*text)) {
    if (line == kCommitMark) {
      journal.committed = true;
      continue;
    }
    if (line.size() < 2 || (line[0] != '+' && line[0] != '-' && line[0] != '=')) continue;
    auto name = from_hex(std::string_view(line).substr(1));
    if (!name || name->find('\0') != std::string::npos) continue;
    StepKind kind = line[0] == '+' ? StepKind::Had : line[0] == '-' ? StepKind::Fresh : StepKind::Kept;
    // a top-level item is one name; a kept one lies below it
    bool nested = name->find('/') != std::string::npos;
    if (!plain_relative(*name) || nested != (kind == StepKind::Kept)) continue;
    journal.items.push_back({std::move(*name), kind});
  }
  return journal;
}

bool present(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_real_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<> rename_item(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error(errno));
  return {};
}

// Undoes the journal's steps, last first: each kept item goes back to the
// old copy, each restored item back to the staging, and the item it
// replaced returns.
Result<> roll_back(const fs::path& server, const fs::path& stamp, const std::vector<JournalItem>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    fs::path current = server / it->name, old = stamp / "old" / it->name, fresh = stamp / "new" / it->name;
    switch (it->kind) {
      case StepKind::Kept:
        // the archive lacks it: what stands there now is the one moved back
        if (present(current) && !present(old))
          if (auto back = rename_item(current, old); !back) return back;
        break;
      case StepKind::Had:
        if (!present(old)) break;  // never moved away
        if (present(current))
          if (auto back = rename_item(current, fresh); !back) return back;
        if (auto back = rename_item(old, current); !back) return back;
        break;
      case StepKind::Fresh:
        if (present(current) && !present(fresh))
          if (auto back = rename_item(current, fresh); !back) return back;
        break;
    }
  }
  return {};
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

// What the safety backup can take at most: the bytes of the files it walks.
uint64_t folder_bytes(const fs::path& folder) {
  uint64_t total = 0;
  // the server folder as its path leads, a link there followed
  platform::UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto walk = platform::DeepWalk::open(top.get(), ".");
  if (!walk) return 0;
  for (;;) {
    if (auto name = walk->next()) {
      if (*name == kRestoringFolder || *name == kInFolderBackups || *name == kInFolderTrash) continue;
      struct stat st {};
      if (::fstatat(walk->folder(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
      // a folder that cannot be read is passed over
      if (S_ISDIR(st.st_mode)) static_cast<void>(walk->enter(*name));
      continue;
    }
    if (walk->depth() == 0 || !walk->leave()) return total;
  }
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
  uint64_t safety = folder_bytes(server);
  auto server_dev = device_of(server), backups_dev = device_of(backups);
  auto server_free = free_bytes(server);
  if (!server_dev || !backups_dev || !server_free) return {};  // cannot tell: let the writes say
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

Result<> append_line(int fd, const std::string& line) {
  if (int code = write_all(fd, line + "\n")) return fail(os_error(code));
  if (::fsync(fd) != 0) return fail(os_error(errno));
  return {};
}

// Everything written so far on the volume holding `on` reaches the disk.
void sync_volume(const fs::path& on) {
  int fd = ::open(on.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

Result<fs::path> make_stamp(const fs::path& server) {
  fs::path restoring = server / kRestoringFolder;
  std::error_code ec;
  fs::create_directories(restoring, ec);
  if (ec) return fail(ec.message());
  std::string base = std::to_string(unix_time_secs());
  for (int n = 0;; ++n) {
    fs::path stamp = restoring / (n ? base + "-" + std::to_string(n) : base);
    if (::mkdir(stamp.c_str(), 0700) == 0) return stamp;
    if (errno != EEXIST) return fail(os_error(errno));
  }
}

// The top-level items the staging holds, in byte order.
std::vector<std::string> staged_items(const fs::path& staging) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(staging, ec)) names.push_back(entry.path().filename().native());
  std::sort(names.begin(), names.end());
  return names;
}

// The items below the replaced folder `name` (now in old/) that the restored
// one lacks, as relative paths, each folder's in byte order; the walk goes
// down only where both hold a real folder, so it ends where the archive's
// tree ends. A folder that cannot be read fails it: what it holds would be
// lost with the old copy.
Result<std::vector<std::string>> items_the_archive_lacks(const fs::path& old, const fs::path& restored,
                                                         const std::string& name) {
  std::vector<std::string> lacking;
  std::vector<std::string> folders{name};
  while (!folders.empty()) {
    std::string folder = std::move(folders.back());
    folders.pop_back();
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(old / folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().native());
    if (ec) return fail(path_text(folder) + ": " + ec.message());
    std::sort(names.begin(), names.end());
    std::vector<std::string> deeper;
    for (const std::string& entry : names) {
      std::string relative = folder + "/" + entry;
      struct stat there {};
      if (::lstat((restored / relative).c_str(), &there) != 0) {
        if (errno != ENOENT) return fail(path_text(relative) + ": " + os_error(errno));
        lacking.push_back(relative);
      } else if (S_ISDIR(there.st_mode) && is_real_folder(old / relative)) {
        deeper.push_back(relative);
      }
    }
    // depth first, in byte order
    folders.insert(folders.end(), deeper.rbegin(), deeper.rend());
  }
  return lacking;
}

// Swaps each staged item in, journaled; a folder that replaced one gets back
// what the archive lacks, journaled too. On a failed step the steps taken
// are undone. `stopped`: the step hook ended it.
Result<> swap_in(const fs::path& server, const fs::path& stamp, int& step, bool& stopped) {
  fs::path staging = stamp / "new", old = stamp / "old";
  std::error_code ec;
  fs::create_directory(old, ec);
  if (ec) return fail(ec.message());
  int journal = ::open((stamp / "journal").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (journal < 0) return fail(os_error(errno));
  sync_folder(stamp);
  std::vector<JournalItem> done;
  auto undo = [&](const std::string& name, const std::string& error) -> Result<> {
    ::close(journal);
    if (roll_back(server, stamp, done)) (void)platform::remove_tree(stamp);
    return fail(path_text(name) + "을(를) 되돌릴 수 없어요: " + error);
  };
  auto stop_here = [&]() {
    if (step_reached(step)) return false;
    ::close(journal);
    stopped = true;
    return true;
  };
  for (const std::string& name : staged_items(staging)) {
    JournalItem item{name, present(server / name) ? StepKind::Had : StepKind::Fresh};
    if (auto noted = append_line(journal, (item.kind == StepKind::Had ? "+" : "-") + hex_of(name)); !noted)
      return undo(name, noted.error());
    done.push_back(item);
    if (item.kind == StepKind::Had) {
      if (auto moved = rename_item(server / name, old / name); !moved) return undo(name, moved.error());
      if (stop_here()) return {};
    }
    if (auto moved = rename_item(staging / name, server / name); !moved) return undo(name, moved.error());
    if (stop_here()) return {};
    if (item.kind != StepKind::Had || !is_real_folder(old / name) || !is_real_folder(server / name)) continue;

    // what was added after the backup stays: back from the old copy, every
    // move noted (in one flush) before the first is made
    auto lacking = items_the_archive_lacks(old, server, name);
    if (!lacking) return undo(name, lacking.error());
    if (lacking->empty()) continue;
    std::string lines;
    for (const std::string& relative : *lacking) lines += "=" + hex_of(relative) + "\n";
    lines.pop_back();
    if (auto noted = append_line(journal, lines); !noted) return undo(name, noted.error());
    for (const std::string& relative : *lacking) {
      done.push_back({relative, StepKind::Kept});
      if (auto moved = rename_item(old / relative, server / relative); !moved) return undo(relative, moved.error());
      if (stop_here()) return {};
    }
  }
  // every rename on the disk before the mark that makes them final
  sync_volume(stamp);
  auto committed = append_line(journal, std::string(kCommitMark));
  ::close(journal);
  if (!committed) {
    if (roll_back(server, stamp, done)) (void)platform::remove_tree(stamp);
    return fail(committed.error());
  }
  return {};
}

}  // namespace

void set_restore_step_hook(RestoreStepHook hook) { restore_step_hook.store(hook); }

void recover_restores(const fs::path& server_folder) {
  fs::path restoring = server_folder / kRestoringFolder;
  if (!is_real_folder(restoring)) return;
  std::error_code ec;
  std::vector<fs::path> stamps;
  for (const auto& entry : fs::directory_iterator(restoring, ec)) stamps.push_back(entry.path());
  for (const fs::path& stamp : stamps) {
    if (!is_real_folder(stamp)) continue;
    Journal journal = read_journal(stamp / "journal");
    if (journal.committed) {
      // finished: the staging and the old copy go
      (void)platform::remove_tree(stamp);
      continue;
    }
    if (auto back = roll_back(server_folder, stamp, journal.items); !back) {
      std::cerr << "[backups] 되돌리기를 취소하지 못했어요: " << path_text(stamp) << ": " << back.error() << '\n';
      continue;
    }
    (void)platform::remove_tree(stamp);
  }
  ::rmdir(restoring.c_str());
}

Result<BackupFile> restore_backup_file(const fs::path& server_folder, const fs::path& backups_folder,
                                       std::string_view name) {
  recover_restores(server_folder);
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

  auto stamp = make_stamp(server_folder);
  if (!stamp) return fail(stamp.error());
  auto drop_stamp = [&] {
    (void)platform::remove_tree(*stamp);
    ::rmdir((server_folder / kRestoringFolder).c_str());
  };
  if (auto staged = unpack_into(*archive, *stamp / "new"); !staged) {
    drop_stamp();
    return fail(staged.error());
  }
  int step = 0;
  if (!step_reached(step)) return fail("stopped");
  // the staging and the safety backup, on each volume
  sync_volume(*stamp);
  sync_volume(backups_folder);

  bool stopped = false;
  if (auto swapped = swap_in(server_folder, *stamp, step, stopped); !swapped) return fail(swapped.error());
  if (stopped || !step_reached(step)) return fail("stopped");

  // committed: the staging and the old copy go (the safety backup holds it)
  drop_stamp();
  return *safety;
}

}  // namespace ov
