#include "console/running_in_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "core/whole_file.hpp"
#include "cores/pumpkin_toml.hpp"
#include "servers/launch_target.hpp"
#include "worlds/player_save.hpp"

namespace fs = std::filesystem;

namespace ov::console {
namespace {

using platform::FileId;

// Every HotSpot and OpenJ9 Java maps it, whatever its program is called and
// whatever name it gave itself.
constexpr std::string_view kJvmLibrary = "libjvm.so";
constexpr uint64_t kMostProperties = 1 << 20;

std::optional<FileId> regular_file_beneath(int folder, const std::string& rel) {
  auto fd = platform::open_beneath(folder, rel, O_PATH);
  struct stat st {};
  if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return platform::file_id(st);
}

// The file the server runs from, as a path beneath its folder: none for one
// elsewhere (a jar other servers may share says nothing of this folder).
std::optional<std::string> program_beneath(const ServerInstance& server) {
  fs::path folder = server.path;
  std::optional<fs::path> program;
  if (server.core == "Pumpkin") program = find_pumpkin_exe(server.serverJar, folder);
  else if (server.serverJar && !server.serverJar->empty()) program = folder / *server.serverJar;
  else program = find_server_jar(folder);
  if (!program) return std::nullopt;
  fs::path rel = program->lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel.generic_string();
}

std::string level_name(const ServerInstance& server) {
  if (server.core == "Pumpkin") return cores::pumpkin_level_name(server.path);
  auto text = read_file_beneath(server.path, "server.properties", kMostProperties);
  return text ? level_name_in(*text) : "world";
}

}  // namespace

std::optional<ServerPlace> place_of(const ServerInstance& server) {
  platform::UniqueFd folder(::open(server.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder || ::fstat(folder.get(), &st) != 0) return std::nullopt;
  ServerPlace place{server.id, platform::file_id(st), std::nullopt, std::nullopt};
  if (auto rel = program_beneath(server)) place.program = regular_file_beneath(folder.get(), *rel);
  place.world_lock = regular_file_beneath(folder.get(), level_name(server) + "/session.lock");
  return place;
}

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

// The cheap looks first: the lock table, the working folder, the program;
// the open files last.
const ServerPlace* place_run_by(pid_t pid, const std::vector<ServerPlace>& places, const LockHolders& holders,
                                bool any_program) {
  if (auto it = holders.of_file.find(pid); it != holders.of_file.end()) return it->second;
  auto process = platform::HeldProcess::open(pid);
  if (!process) return nullptr;
  if (auto folder = process->working_folder())
    if (auto place = first_place(places, [&](const ServerPlace& p) { return p.folder == *folder; });
        place && process->maps_file_named(kJvmLibrary))
      return place;
  bool inode_lock = holders.of_inode_by(pid);
  if (!any_program && !inode_lock) return nullptr;
  if (auto program = process->program())
    if (auto place = first_place(places, [&](const ServerPlace& p) { return p.program == *program; })) return place;
  const ServerPlace* runs = nullptr;
  process->open_file([&](const FileId& file) {
    runs = first_place(places, [&](const ServerPlace& p) {
      return p.program == file || (inode_lock && p.world_lock == file && holders.of_inode.contains({pid, &p}));
    });
    return runs != nullptr;
  });
  return runs;
}

}  // namespace

std::map<pid_t, std::string> processes_running(const std::vector<ServerPlace>& places, const std::vector<pid_t>& pids,
                                               const std::vector<platform::FileLock>& locks, bool first_only) {
  std::map<pid_t, std::string> found;
  if (places.empty()) return found;
  LockHolders holders = lock_holders(places, locks);
  bool any_program = std::any_of(places.begin(), places.end(), [](const ServerPlace& p) { return p.program; });
  for (pid_t pid : pids) {
    const ServerPlace* runs = place_run_by(pid, places, holders, any_program);
    if (!runs) continue;
    found.emplace(pid, runs->id);
    if (first_only) break;
  }
  return found;
}

}  // namespace ov::console
