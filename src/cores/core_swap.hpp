#pragma once
// The journal of a server's core swap (an upgrade, or its rollback), on
// this computer or on an SSH host: written to the server's upgrade folder in
// the app's data before the swap, dropped once the server list and the
// upgrade history say what the server's folder holds. A kill at any step
// leaves it; the next start looks at the core file in place, whose bytes
// tell whether the swap happened (a host's asked of the host,
// cores/ssh_upgrade.hpp), and makes the list and the history agree with it:
// finished where it happened, undone where it did not.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "records/journal.hpp"

namespace ov::cores {

struct CoreSwap {
  enum class Kind { Upgrade, Rollback };
  Kind kind = Kind::Upgrade;
  std::string serverId;
  // the SSH host whose files the paths name; empty for this computer's
  std::string host;
  std::filesystem::path target;    // the core file's place, in the server folder
  std::filesystem::path incoming;  // what takes its name: the download, or the kept core a rollback puts back
  std::filesystem::path kept;      // the app's copy of the core the swap replaces; empty when there was none
  std::filesystem::path replaced;  // an upgrade's old core under another name than `target`; empty otherwise
  // the record once swapped: `version`, `serverJar` the target (on this
  // computer), and the `coreBuild` of an upgrade or of a host's rollback
  std::string version, coreBuild;
  UpgradeHistoryEntry entry;  // an upgrade's entry, listed before the swap
};

// The journal written whole (synced) before the swap. The error is the
// system's text.
Result<> write_core_swap(const CoreSwap& swap);
// The journal taken away once the list agrees; what could not go is
// finished again by the next start.
void drop_core_swap(std::string_view id);

// Whether the target holds the incoming core now (by its bytes; where the
// incoming file has gone, by its differing from the kept one).
bool swap_happened(const CoreSwap& swap);

// The server's journal; none when there is none, or it cannot be read
// (said on standard error, and left for a start that can).
std::optional<CoreSwap> read_core_swap(std::string_view id);

// The list and the history made to say what the swap left: finished where
// it happened, undone where it did not; this computer's files the swap made
// or kept go once they are not needed (a host's are its caller's to take
// away). The journal is dropped once they agree.
Result<> settle_core_swap(const CoreSwap& swap, bool happened);

// At start, before anything answers: every local server's journal
// finished or undone as its folder says. A journal that cannot be read, or
// whose finishing fails (a list that cannot be written), stays for the
// next start.
void recover_core_swaps();

}  // namespace ov::cores
