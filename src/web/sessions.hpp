#pragma once
// Sign-in, lock-out and sessions of one run of the web server. Nothing here
// is stored: each start of the server makes a new, empty store.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "records/settings.hpp"

namespace ov::web {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kSessionLife{43200};
inline constexpr std::chrono::seconds kLockTime{600};
inline constexpr uint32_t kFailuresToLock = 8;
// Past this many entries, failure entries that are neither locked nor recent
// are dropped, so a flood of made-up names cannot grow the map for ever.
inline constexpr size_t kFailureEntriesKept = 10000;
inline constexpr std::chrono::seconds kRecentFailure{3600};

inline constexpr std::string_view kWrongLogin = "이름이나 비밀번호가 맞지 않아요.";

class WebSessions {
 public:
  using Now = std::function<Clock::time_point()>;
  explicit WebSessions(Now now = [] { return Clock::now(); }, size_t entries_kept = kFailureEntriesKept);

  // A new session token, or the text to show. The name is trimmed; the
  // password is checked exactly as given. Failures count per name and client
  // address together, so guesses from one address lock out no one else; and
  // an attempt counts before its check, so parallel guesses are checked at
  // most kFailuresToLock times.
  Result<std::string> login(const std::vector<Account>& accounts, std::string_view name,
                            std::string_view password, std::string_view address);
  // The account of a live session; none for an empty, unknown or expired token.
  std::optional<Account> find(std::string_view token);
  void logout(std::string_view token);
  size_t count();
  // Ends every session; failure counts and locks stay.
  void clear();

  size_t failure_entries() const;

 private:
  struct Session {
    Account account;
    Clock::time_point expires_at;
  };
  struct Failure {
    uint32_t failures = 0;
    std::optional<Clock::time_point> locked_at;
    Clock::time_point last{};
  };

  void sweep_expired(Clock::time_point now);
  Failure& failure_entry(const std::string& key, Clock::time_point now);

  Now now_;
  size_t entries_kept_;
  // Two maps, two locks; no operation holds both.
  std::mutex sessions_lock_;
  std::unordered_map<std::string, Session> sessions_;  // by token digest
  mutable std::mutex failures_lock_;
  std::unordered_map<std::string, Failure> failures_;  // by trimmed name and address
};

}  // namespace ov::web
