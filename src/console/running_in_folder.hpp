#pragma once
// Which processes run a server in its folder, judged by what they are and
// hold, never by the text of their command lines: a Java working in the
// folder itself, the folder's jar or Pumpkin program in use, the world's
// session.lock held.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_holds.hpp"
#include "records/instance.hpp"

namespace ov::console {

// The files that show a server's folder in use.
struct ServerPlace {
  std::string id;
  platform::FileId folder;
  std::optional<platform::FileId> program;     // the jar, or the Pumpkin program, beneath the folder
  std::optional<platform::FileId> world_lock;  // <level-name>/session.lock
};

// None when the folder cannot be opened: nothing runs in it then.
std::optional<ServerPlace> place_of(const ServerInstance& server);

// Of `pids`, those that run a server in one of the places, to that place's
// id; `first_only` stops at the first of `pids` found. `locks` are the
// locks held now (platform::file_locks()).
std::map<pid_t, std::string> processes_running(const std::vector<ServerPlace>& places, const std::vector<pid_t>& pids,
                                               const std::vector<platform::FileLock>& locks, bool first_only);

}  // namespace ov::console
