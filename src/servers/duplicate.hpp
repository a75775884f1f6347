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

// Whether a folder that a server copy killed before its end had named is
// registered as a server (then a start keeps it); a job of another kind,
// or a store that cannot be read, keeps what it named too.
bool copy_is_registered(std::string_view job, const std::filesystem::path& folder);

// The first port from the source's port + 1 (at least 1024) that no record
// uses; searches below the start when none is free above. None: all taken.
std::optional<uint16_t> next_free_port(uint16_t source_port, const std::vector<ServerInstance>& list);

}  // namespace ov
