#pragma once
// Sign-in, lock-out and sessions of one run of the web server. Nothing here
// is stored: each start of the server makes a new, empty store.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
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
// The failure record keeps at most this many entries, each of a fixed size
// whatever the names and addresses; past it the entry not locked that was
// touched longest ago gives way (a locked one only when all are locked).
inline constexpr size_t kFailureEntriesKept = 10000;
// Who signed in lately, by client and name: those sign in without waiting
// for the pace of their account. One name keeps at most a quarter of the
// record, so that an account signing in from ever new addresses (a tunnel
// visitor's) pushes no other account's clients out.
inline constexpr size_t kProvenEntriesKept = 4096;
// Live sessions one account keeps; its next sign-in ends its oldest. A
// family's browsers and tabs stay well inside it, and a password holder
// signing in again and again holds no more than this.
inline constexpr size_t kSessionsPerAccount = 64;

inline constexpr std::string_view kWrongLogin = "이름이나 비밀번호가 맞지 않아요.";

// Who a sign-in comes from, as its failures count. A device of the name's
// own (the owner's browser on this computer, a browser bringing the name's
// known-device token, or one holding a live session of the name) counts its
// failures apart, under `device` (its client when none is given), and its
// own kFailuresToLock in a row lock that device alone; every other caller's
// failures count under the name alone, from wherever they come. So guesses
// from any number of addresses lock the name for all of them at the eighth,
// and the family's own browsers still sign in, whatever they mistype below
// their own bound.
struct SignInFrom {
  std::string_view client;  // the address, or the tunnel visitor
  bool own = false;
  std::string_view device = {};
};

// The lock-out's text: for a device of the name's own that locked itself,
// and for everyone else while the name is locked (which says that devices
// signed in before still get in, for a made-up name as for an account's).
std::string own_lock_text(long long minutes);
std::string name_lock_text(long long minutes);

class WebSessions {
 public:
  using Now = std::function<Clock::time_point()>;
  explicit WebSessions(Now now = [] { return Clock::now(); }, size_t entries_kept = kFailureEntriesKept,
                       size_t proven_kept = kProvenEntriesKept, size_t sessions_per_account = kSessionsPerAccount);

  // A new session token, or the text to show. The name is trimmed; the
  // password is checked exactly as given (against a decoy hash for a name
  // that is no account, so that both take the same work). An attempt counts
  // as a failure before its check, so parallel guesses are checked at most
  // kFailuresToLock times. (How many checks one account meets a second is
  // the sign-in desk's business: sign_in_desk.hpp.)
  Result<std::string> login(const std::vector<Account>& accounts, std::string_view name,
                            std::string_view password, SignInFrom from);
  // The account of a live session; none for an empty, unknown or expired token.
  std::optional<Account> find(std::string_view token);
  // The same for a page's event poll, which marks the session as looked
  // through now: a page that is open polls again as soon as it has its answer.
  std::optional<Account> find_looking(std::string_view token);
  void logout(std::string_view token);
  size_t count();
  // The sessions whose page polled within `within`: the browsers looking now,
  // not the sessions alive (a tab closed keeps its session to its end).
  size_t looking(Clock::duration within);
  // Ends every session; failure counts and locks stay.
  void clear();

  // The lock-out's text while the name is locked for this caller.
  std::optional<std::string> locked(std::string_view name, SignInFrom from);
  // Whether this client signed in as the name within a session's life.
  bool proven(std::string_view name, std::string_view client);

  size_t failure_entries() const;

 private:
  struct Session {
    Account account;
    Clock::time_point expires_at;
    std::list<std::string>::iterator in_account;  // its place among its account's
    std::optional<Clock::time_point> looked_at = {};  // its page's last event poll
  };
  struct Failure {
    uint32_t failures = 0;
    std::optional<Clock::time_point> locked_at;
  };
  struct FailureNode {
    std::string key;
    Failure failure;
  };
  using FailureList = std::list<FailureNode>;

  void sweep_expired(Clock::time_point now);
  std::optional<Account> find_marked(std::string_view token, bool looking);
  void end_session(std::unordered_map<std::string, Session>::iterator it);
  // The entry of the key, made when there is none; the most recently used.
  FailureList::iterator failure_entry(const std::string& key, Clock::time_point now);
  // The list an entry is in: the locked ones', or the others'.
  FailureList& list_of(const FailureNode& node);
  void erase_failure(FailureList::iterator it);
  void lock_entry(FailureList::iterator it, Clock::time_point now);
  std::optional<std::string> lock_text(FailureList::iterator it, Clock::time_point now, bool own);
  // A try of the key's pair before its check: the lock-out's text, or none
  // and the try counted as a failure until the check says otherwise.
  std::optional<std::string> begin_try(const std::string& key, bool own);
  // After a check that failed.
  void end_failed(const std::string& key);

  Now now_;
  size_t entries_kept_;
  size_t sessions_per_account_;
  // Two maps, two locks; no operation holds both.
  std::mutex sessions_lock_;
  std::unordered_map<std::string, Session> sessions_;  // by token digest
  std::unordered_map<std::string, std::list<std::string>> of_account_;  // digests by account, oldest first
  mutable std::mutex failures_lock_;
  // by the digest of the trimmed name (with the device, for a device of
  // the name's own): those not locked most recently used first, the locked
  // ones by the time of their lock, oldest first
  FailureList failure_order_;
  FailureList locked_order_;
  std::unordered_map<std::string, FailureList::iterator> failures_;
  struct Proven {
    std::string key;  // the digest of client and name
    std::string name;
    Clock::time_point at;
  };
  size_t proven_kept_;
  std::list<Proven> proven_;  // newest first
};

}  // namespace ov::web
