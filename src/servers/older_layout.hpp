#pragma once
// Which servers were registered when this layout first started on the data
// folder ("older-layout.json"): only their folders can hold what older
// versions kept there, so only they are ever moved from. The first start is
// marked apart ("layout.json"), so that a note lost since never makes a
// later start take the servers registered in between for older ones; and
// while the first start's note is unwritten (a full disk), the server list
// is never written without it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ov {

struct OlderServer {
  std::string id, path;
  bool operator==(const OlderServer&) const = default;
};

Result<std::filesystem::path> older_layout_path();

// The note, none when there is none; an error when it is there but cannot
// be read, so that nothing moves and nothing is written over it.
Result<std::optional<std::vector<OlderServer>>> read_older_layout(const std::filesystem::path& path);
Result<> write_older_layout(const std::filesystem::path& path, const std::vector<OlderServer>& list);

// At the first start, before any command can register a server: notes the
// local servers there are. A note that cannot be written is held until the
// server list is next written, and a look meanwhile takes no other. Blocking;
// setup_app runs it.
void note_older_layout_servers();

// Before the server list is written: the first start's note, when it is
// still unwritten; the error is the system's reason.
Result<> write_unwritten_older_layout();

}  // namespace ov
