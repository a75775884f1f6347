#pragma once
// Copying a local server into a new folder beside it, registered as a new
// server on a port of its own.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// Command.
Result<InstanceView> duplicate_instance(App& app, std::string id);

// Whether a folder that a server copy killed before its end had named
// stays: when it is registered as a server, or is not named as a copy of a
// registered server beside it ("<name> - 복사본", "<name> - 복사본 2" …),
// since no copy made it then. A job of another kind, or a store that cannot
// be read, keeps what it named too.
bool copy_is_registered(std::string_view job, const std::filesystem::path& folder);

// Whether the root a job's record names lies in (or is) a registered local
// server's folder or the servers root: the places whose jobs a start undoes.
bool job_place_looked_after(const std::filesystem::path& root);

// The first port from the source's port + 1 (at least 1024) that no record
// uses; searches below the start when none is free above. None: all taken.
std::optional<uint16_t> next_free_port(uint16_t source_port, const std::vector<ServerInstance>& list);

}  // namespace ov
