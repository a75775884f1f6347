#pragma once
// The names of the web accounts, as settings.json held them when it was
// last read, with the file's identity then. The waiting thread asks it
// whether a sign-in's name is an account without reading the file: a
// sign-in for a name that is none needs no password check. Whenever the
// file may have changed since (written, replaced, unreadable), the answer
// is "unknown" and the sign-in is checked as before.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "records/settings.hpp"

namespace ov::web {

class AccountNames {
 public:
  enum class Kind { Account, NoAccount, Unknown };

  // Reads the accounts from settings.json, as a sign-in does, and keeps
  // their names when the file stood still while it was read.
  Result<std::vector<Account>> read();
  // What the names read last say of `name` (trimmed), if the file is still
  // the one they were read from. Costs a stat of the file, no read; any thread.
  Kind of(std::string_view name) const;

 private:
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identity_of(const std::string& path);

  mutable std::mutex lock_;
  std::string path_;
  std::optional<Identity> read_from_;  // none: nothing to go by
  std::unordered_set<std::string> names_;
};

}  // namespace ov::web
