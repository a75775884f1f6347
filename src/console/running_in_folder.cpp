#include "console/running_in_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/open_beneath.hpp"
#include "servers/launch_target.hpp"
#include "worlds/world_folder.hpp"

namespace fs = std::filesystem;

namespace ov::console {
namespace {

using platform::FileId;

// Every HotSpot and OpenJ9 Java maps it, whatever its program is called and
// whatever name it gave itself.
constexpr std::string_view kJvmLibrary = "libjvm.so";

std::optional<FileId> id_of_regular(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return platform::file_id(st);
}

std::optional<FileId> regular_file_beneath(int folder, const std::string& rel) {
  auto fd = platform::open_beneath(folder, rel, O_PATH);
  return fd ? id_of_regular(fd->get()) : std::nullopt;
}

// The file as the server opens it from its folder, links followed wherever
// they lead: a world shared with another server through a link is locked
// there. Only looked at (O_PATH), never opened for reading.
std::optional<FileId> file_as_opened(int folder, const std::string& rel) {
  platform::UniqueFd fd(::openat(folder, rel.c_str(), O_PATH | O_CLOEXEC));
  return fd ? id_of_regular(fd.get()) : std::nullopt;
}

// The Pumpkin program, as a path beneath the folder: none for one elsewhere
// (a program other servers may share says nothing of this folder). A Java
// server's jar says nothing either: any program may read it, and a Java
// elsewhere may run a hard link of it with a world of its own.
std::optional<std::string> program_beneath(const ServerInstance& server) {
  if (server.core != "Pumpkin") return std::nullopt;
  fs::path folder = server.path;
  std::optional<fs::path> program = find_pumpkin_exe(server.serverJar, folder);
  if (!program) return std::nullopt;
  fs::path rel = program->lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel.generic_string();
}

// The world's lock where the server takes it: its level-name as it reads
// it, from its folder, through whatever links lie on the way.
std::optional<FileId> world_lock_of(int folder, const ServerInstance& server) {
  std::string level = opened_level_name(server);
  if (!openable_world_name(level)) return std::nullopt;
  return file_as_opened(folder, level + "/session.lock");
}

}  // namespace

std::optional<ServerPlace> place_of(const ServerInstance& server) {
  platform::UniqueFd folder(::open(server.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder || ::fstat(folder.get(), &st) != 0) return std::nullopt;
  ServerPlace place{server.id, platform::file_id(st), std::nullopt, std::nullopt};
  if (auto rel = program_beneath(server)) place.program = regular_file_beneath(folder.get(), *rel);
  place.world_lock = world_lock_of(folder.get(), server);
  return place;
}

std::optional<bool> is_java(const platform::HeldProcess& process) { return process.maps_file_named(kJvmLibrary); }

namespace {

// Who holds a lock on a world's session.lock. The lock table names a file by
// its device and inode; on some file systems (btrfs subvolumes) that device
// is not the one stat gives, so a lock on the inode alone counts where its
// holder has that very file open.
struct LockHolders {
  std::map<pid_t, const ServerPlace*> of_file;
  std::set<std::pair<pid_t, const ServerPlace*>> of_inode;

  bool of_inode_by(pid_t pid) const {
    auto it = of_inode.lower_bound({pid, nullptr});
    return it != of_inode.end() && it->first == pid;
  }
};

LockHolders lock_holders(const std::vector<ServerPlace>& places, const std::vector<platform::FileLock>& locks) {
  LockHolders holders;
  for (const platform::FileLock& lock : locks) {
    if (lock.holder <= 0) continue;
    for (const ServerPlace& place : places) {
      if (!place.world_lock || place.world_lock->inode != lock.file.inode) continue;
      if (*place.world_lock == lock.file) holders.of_file.emplace(lock.holder, &place);
      else holders.of_inode.insert({lock.holder, &place});
    }
  }
  return holders;
}

template <class Pred>
const ServerPlace* first_place(const std::vector<ServerPlace>& places, Pred&& pred) {
  auto it = std::find_if(places.begin(), places.end(), pred);
  return it == places.end() ? nullptr : &*it;
}

// Pumpkin is no Java: a process running the folder's own program is its
// server wherever it works.
const ServerPlace* place_by_program(const platform::HeldProcess& process, const std::vector<ServerPlace>& places,
                                    bool any_program) {
  if (!any_program) return nullptr;
  auto program = process.program();
  return program ? first_place(places, [&](const ServerPlace& p) { return p.program == *program; }) : nullptr;
}

const ServerPlace* place_by_folder(const platform::HeldProcess& process, const std::vector<ServerPlace>& places) {
  auto folder = process.working_folder();
  return folder ? first_place(places, [&](const ServerPlace& p) { return p.folder == *folder; }) : nullptr;
}

// The cheap looks first: the program, the working folder and the lock
// table; the maps only of a process that may run a server, its open files
// only for a lock on an inode alone.
const ServerPlace* place_run_by(pid_t pid, const std::vector<ServerPlace>& places, const LockHolders& holders,
                                bool any_program) {
  auto process = platform::HeldProcess::open(pid);
  if (!process) return nullptr;
  if (auto place = place_by_program(*process, places, any_program)) return place;
  const ServerPlace* worked_in = place_by_folder(*process, places);
  auto locked = holders.of_file.find(pid);
  bool inode_lock = holders.of_inode_by(pid);
  if (!worked_in && locked == holders.of_file.end() && !inode_lock) return nullptr;
  // Many programs work in a folder (shells, editors, a tail): only a Java
  // there runs the server. A world's lock is the server's own mark, so
  // its holder counts unless it is known to be no Java (one of another
  // user's, whose memory is not ours to read, may well be the server).
  std::optional<bool> java = is_java(*process);
  if (java == false) return nullptr;
  if (worked_in && java == true) return worked_in;
  if (locked != holders.of_file.end()) return locked->second;
  if (!inode_lock) return nullptr;
  const ServerPlace* runs = nullptr;
  process->open_file([&](const FileId& file) {
    runs = first_place(places,
                       [&](const ServerPlace& p) { return p.world_lock == file && holders.of_inode.contains({pid, &p}); });
    return runs != nullptr;
  });
  return runs;
}

bool any_program_in(const std::vector<ServerPlace>& places) {
  return std::any_of(places.begin(), places.end(), [](const ServerPlace& p) { return p.program.has_value(); });
}

}  // namespace

std::map<pid_t, std::string> processes_running(const std::vector<ServerPlace>& places, const std::vector<pid_t>& pids,
                                               const std::vector<platform::FileLock>& locks, bool first_only) {
  std::map<pid_t, std::string> found;
  if (places.empty()) return found;
  LockHolders holders = lock_holders(places, locks);
  bool any_program = any_program_in(places);
  for (pid_t pid : pids) {
    const ServerPlace* runs = place_run_by(pid, places, holders, any_program);
    if (!runs) continue;
    found.emplace(pid, runs->id);
    if (first_only) break;
  }
  return found;
}

std::optional<std::string> place_worked_in(pid_t pid, const std::vector<ServerPlace>& places) {
  auto process = platform::HeldProcess::open(pid);
  if (!process) return std::nullopt;
  const ServerPlace* place = place_by_program(*process, places, any_program_in(places));
  if (!place) place = place_by_folder(*process, places);
  if (!place) return std::nullopt;
  return place->id;
}

}  // namespace ov::console
