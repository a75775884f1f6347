#pragma once
// The swap of a local restore and its journal. The working folder
// <server>/.ostrivelkane-restoring/<stamp>/ (new: the unpacked archive, old:
// the replaced items) must lie on the server's volume, but the journal that
// says what moved lies in the app's data for that server, where no file
// command, plugin or imported folder can write it. It names the working
// folder, the server folder and every moved item by identity (device and
// inode), and each rename is made between folders opened beneath the server
// folder without following a link. Recovery only moves back what the journal
// proves it moved; anything else found in a place is left there.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// Where a server's restore journals lie: server-data/<id>/restoring, made
// by the first restore.
Result<std::filesystem::path> restore_journal_dir(std::string_view id);

class RestoreSwap {
 public:
  // Makes the working folder (a fresh stamp; ".ostrivelkane-restoring" must
  // be a plain folder or absent) and the journal naming it.
  static Result<RestoreSwap> begin(const std::filesystem::path& server_folder,
                                   const std::filesystem::path& journal_folder);

  RestoreSwap(RestoreSwap&&) noexcept;
  RestoreSwap& operator=(RestoreSwap&&) noexcept;
  ~RestoreSwap();

  // The folder the archive is unpacked into.
  std::filesystem::path staging() const;
  // The working folder's volume, for a flush before the swap.
  int stamp_fd() const;
  // The working folder, as the server folder's path leads to it.
  std::filesystem::path working_folder() const;

  // Swaps each staged item in, journaled before each rename; a folder that
  // replaced one gets back what the archive lacks. `reached` is called after
  // each rename; false stops right there (as a crash would: `stopped`). A
  // failed step undoes the steps taken, and so does a failed sync of the
  // renames before the commit mark.
  Result<> swap_in(const std::function<bool()>& reached, bool& stopped);

  // Removes the working folder and then the journal: after the commit, or
  // before the first step. A working folder that cannot be removed keeps
  // its journal, so that the next start removes it; the error says why.
  Result<> drop();

 private:
  struct State;
  explicit RestoreSwap(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Brings a server folder out of every restore whose journal lies in
// `journal_folder`: one without its commit mark is rolled back (the old
// items return, the staging goes), one with it loses its leftover working
// folder. A journal whose working folder or server folder is not the one it
// names, or whose items no longer stand where it left them, leaves the folder
// as it is (and is kept while something of it may still be put back); one
// whose working folder cannot be removed is kept for the start after.
void recover_restores(const std::filesystem::path& server_folder, const std::filesystem::path& journal_folder);

}  // namespace ov
