#pragma once
// Which processes run a server in its folder, judged by what they are and
// hold, never by the text of their command lines: a Java working in the
// folder itself or holding the world's session.lock, or the folder's own
// Pumpkin program running. What merely reads the server's files (a tail,
// an indexer, a Java elsewhere whose jar is a hard link of this one) runs
// no server.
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
  std::optional<platform::FileId> program;     // Pumpkin's program beneath the folder, which runs as the server
  std::optional<platform::FileId> world_lock;  // <level-name>/session.lock, as the server opens it
};

// None when the folder cannot be opened: nothing runs in it then.
std::optional<ServerPlace> place_of(const ServerInstance& server);

// Whether the process is a Java, known by its virtual machine; none when
// its memory is not this user's to read.
std::optional<bool> is_java(const platform::HeldProcess& process);

// Of `pids`, those that run a server in one of the places, to that place's
// id; `first_only` stops at the first of `pids` found. `locks` are the
// locks held now (platform::file_locks()). A process runs the place whose
// folder it works in before one whose world's lock it holds: servers may
// share a world through a link.
std::map<pid_t, std::string> processes_running(const std::vector<ServerPlace>& places, const std::vector<pid_t>& pids,
                                               const std::vector<platform::FileLock>& locks, bool first_only);

// The place whose folder the process works in, or whose program it runs;
// none for one that only holds a place's lock.
std::optional<std::string> place_worked_in(pid_t pid, const std::vector<ServerPlace>& places);

}  // namespace ov::console
