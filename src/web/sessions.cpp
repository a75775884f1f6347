#include "web/sessions.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/random_token.hpp"
#include "web/secrets.hpp"

namespace ov::web {

WebSessions::WebSessions(Now now, size_t entries_kept) : now_(std::move(now)), entries_kept_(entries_kept) {}

WebSessions::Failure& WebSessions::failure_entry(const std::string& key, Clock::time_point now) {
  auto it = failures_.find(key);
  if (it != failures_.end()) return it->second;
  if (failures_.size() >= entries_kept_) {
    std::erase_if(failures_, [&](const auto& entry) {
      const Failure& f = entry.second;
      bool locked = f.locked_at && now - *f.locked_at < kLockTime;
      return !locked && now - f.last >= kRecentFailure;
    });
  }
  Failure& created = failures_[key];
  created.last = now;
  return created;
}

Result<std::string> WebSessions::login(const std::vector<Account>& accounts, std::string_view typed,
                                       std::string_view password, std::string_view address) {
  const std::string name = trim(typed);
  // An address holds no line feed, so the key names one pair.
  const std::string key = std::string(address) + '\n' + name;
  {
    std::lock_guard lock(failures_lock_);
    Clock::time_point now = now_();
    Failure& entry = failure_entry(key, now);
    if (entry.locked_at) {
      auto elapsed = now - *entry.locked_at;
      if (elapsed < kLockTime) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(kLockTime - elapsed).count();
        // "10" right after the lock, "1" in its last minute
        auto minutes = std::min<long long>(left / 60 + 1, 10);
        return fail("너무 여러 번 틀렸어요. " + std::to_string(minutes) + "분 뒤에 다시 해주세요.");
      }
      entry = Failure{};
    }
    // Counted as a failure until the check says otherwise, so that guesses
    // sent side by side see each other and the lock comes before their checks.
    entry.failures += 1;
    entry.last = now;
    if (entry.failures >= kFailuresToLock) entry.locked_at = now;
  }

  // No lock is held while Argon2 runs: a slow check blocks no one else.
  auto account = std::find_if(accounts.begin(), accounts.end(),
                              [&](const Account& a) { return a.name == name; });
  std::string_view phc = account != accounts.end() ? std::string_view(account->hash) : decoy_hash();
  bool verified = password_matches(phc, password) && account != accounts.end();

  if (!verified) {
    std::lock_guard lock(failures_lock_);
    Clock::time_point now = now_();
    Failure& entry = failure_entry(key, now);
    entry.failures = std::max<uint32_t>(entry.failures, 1);  // a success meanwhile cleared it
    entry.last = now;
    // the lock runs from the last failure
    if (entry.failures >= kFailuresToLock) entry.locked_at = now;
    return fail(std::string(kWrongLogin));
  }

  {
    std::lock_guard lock(failures_lock_);
    failures_.erase(key);
  }
  std::string token = random_token();
  {
    std::lock_guard lock(sessions_lock_);
    sessions_.insert_or_assign(token_digest(token), Session{*account, now_() + kSessionLife});
  }
  return token;
}

void WebSessions::sweep_expired(Clock::time_point now) {
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.expires_at <= now; });
}

std::optional<Account> WebSessions::find(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::string key = token_digest(token);
  std::lock_guard lock(sessions_lock_);
  sweep_expired(now_());
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  return it->second.account;
}

void WebSessions::logout(std::string_view token) {
  std::string key = token_digest(token);
  std::lock_guard lock(sessions_lock_);
  sessions_.erase(key);
}

size_t WebSessions::count() {
  std::lock_guard lock(sessions_lock_);
  sweep_expired(now_());
  return sessions_.size();
}

void WebSessions::clear() {
  std::lock_guard lock(sessions_lock_);
  sessions_.clear();
}

size_t WebSessions::failure_entries() const {
  std::lock_guard lock(failures_lock_);
  return failures_.size();
}

}  // namespace ov::web
