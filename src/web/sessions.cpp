#include "web/sessions.hpp"

#include <algorithm>
#include <iterator>

#include "base/text.hpp"
#include "core/random_token.hpp"
#include "web/secrets.hpp"

namespace ov::web {

WebSessions::WebSessions(Now now, size_t entries_kept, size_t proven_kept, size_t sessions_per_account)
    : now_(std::move(now)),
      entries_kept_(entries_kept),
      sessions_per_account_(std::max<size_t>(sessions_per_account, 1)),
      proven_kept_(proven_kept) {}

namespace {

// A client and a name as one key of a fixed size: a name may be as long as
// a body, and the record keeps nothing of its own. An address holds no line
// feed, so the key names one pair.
std::string pair_key(std::string_view client, std::string_view name) {
  std::string both(client);
  both += '\n';
  both += name;
  return token_digest(both);
}

// Where a try's failure counts: the name's own devices each under their
// own (a device's key is never empty), everyone else under the name alone
// (the pair with no client, which none of them is).
std::string failure_key(std::string_view name, SignInFrom from) {
  if (!from.own) return pair_key("", name);
  return pair_key(from.device.empty() ? from.client : from.device, name);
}

}  // namespace

std::string own_lock_text(long long minutes) {
  return "너무 여러 번 틀렸어요. " + std::to_string(minutes) + "분 뒤에 다시 해주세요.";
}

std::string name_lock_text(long long minutes) {
  return "너무 여러 번 틀렸어요. 새 기기에서는 " + std::to_string(minutes) +
         "분 뒤에 다시 해주세요. 전에 로그인한 기기에서는 지금도 로그인할 수 있어요.";
}

WebSessions::FailureList& WebSessions::list_of(const FailureNode& node) {
  return node.failure.locked_at ? locked_order_ : failure_order_;
}

void WebSessions::erase_failure(FailureList::iterator it) {
  failures_.erase(it->key);
  list_of(*it).erase(it);
}

WebSessions::FailureList::iterator WebSessions::failure_entry(const std::string& key, Clock::time_point now) {
  if (auto found = failures_.find(key); found != failures_.end()) {
    auto it = found->second;
    if (!it->failure.locked_at) failure_order_.splice(failure_order_.begin(), failure_order_, it);
    return it;
  }
  // A lock that ran out leaves nothing to keep: its name begins again at no
  // failure, as a new entry does.
  while (!locked_order_.empty() && now - *locked_order_.front().failure.locked_at >= kLockTime)
    erase_failure(locked_order_.begin());
  // Past the bound, the entry not locked that was touched longest ago gives
  // way, however many names come: a crowd's fresh names never push a locked
  // one out. Only when every entry is locked does the oldest lock go.
  if (failures_.size() >= std::max<size_t>(entries_kept_, 1))
    erase_failure(failure_order_.empty() ? locked_order_.begin() : std::prev(failure_order_.end()));
  failure_order_.push_front({key, Failure{}});
  failures_[key] = failure_order_.begin();
  return failure_order_.begin();
}

void WebSessions::lock_entry(FailureList::iterator it, Clock::time_point now) {
  FailureList& from = list_of(*it);
  it->failure.locked_at = now;
  locked_order_.splice(locked_order_.end(), from, it);
}

std::optional<std::string> WebSessions::lock_text(FailureList::iterator it, Clock::time_point now, bool own) {
  Failure& entry = it->failure;
  if (!entry.locked_at) return std::nullopt;
  auto elapsed = now - *entry.locked_at;
  if (elapsed >= kLockTime) {
    entry = Failure{};
    failure_order_.splice(failure_order_.begin(), locked_order_, it);
    return std::nullopt;
  }
  auto left = std::chrono::duration_cast<std::chrono::seconds>(kLockTime - elapsed).count();
  // "10" right after the lock, "1" in its last minute
  auto minutes = std::min<long long>(left / 60 + 1, 10);
  return own ? own_lock_text(minutes) : name_lock_text(minutes);
}

std::optional<std::string> WebSessions::locked(std::string_view typed, SignInFrom from) {
  const std::string key = failure_key(trim(typed), from);
  std::lock_guard lock(failures_lock_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return std::nullopt;
  return lock_text(it->second, now_(), from.own);
}

bool WebSessions::proven(std::string_view typed, std::string_view client) {
  const std::string key = pair_key(client, trim(typed));
  std::lock_guard lock(failures_lock_);
  Clock::time_point now = now_();
  while (!proven_.empty() && now - proven_.back().at >= kSessionLife) proven_.pop_back();
  return std::any_of(proven_.begin(), proven_.end(), [&](const Proven& entry) { return entry.key == key; });
}

std::optional<std::string> WebSessions::begin_try(const std::string& key, bool own) {
  std::lock_guard lock(failures_lock_);
  Clock::time_point now = now_();
  auto it = failure_entry(key, now);
  if (auto text = lock_text(it, now, own)) return text;
  // Counted as a failure until the check says otherwise, so that guesses
  // sent side by side see each other and the lock comes before their checks.
  it->failure.failures += 1;
  if (it->failure.failures >= kFailuresToLock) lock_entry(it, now);
  return std::nullopt;
}

void WebSessions::end_failed(const std::string& key) {
  std::lock_guard lock(failures_lock_);
  Clock::time_point now = now_();
  auto it = failure_entry(key, now);
  it->failure.failures = std::max<uint32_t>(it->failure.failures, 1);  // a success meanwhile cleared it
  // the lock runs from the last failure
  if (it->failure.failures >= kFailuresToLock) lock_entry(it, now);
}

Result<std::string> WebSessions::login(const std::vector<Account>& accounts, std::string_view typed,
                                       std::string_view password, SignInFrom from) {
  const std::string name = trim(typed);
  const std::string key = failure_key(name, from);
  if (auto text = begin_try(key, from.own)) return fail(std::move(*text));

  // No lock is held while Argon2 runs: a slow check blocks no one else.
  auto account = std::find_if(accounts.begin(), accounts.end(),
                              [&](const Account& a) { return a.name == name; });
  std::string_view phc = account != accounts.end() ? std::string_view(account->hash) : decoy_hash();
  bool verified = password_matches(phc, password) && account != accounts.end();

  if (!verified) {
    end_failed(key);
    return fail(std::string(kWrongLogin));
  }

  {
    std::lock_guard lock(failures_lock_);
    if (auto it = failures_.find(key); it != failures_.end()) erase_failure(it->second);
    const std::string client_key = pair_key(from.client, name);
    std::erase_if(proven_, [&](const Proven& entry) { return entry.key == client_key; });
    proven_.push_front({client_key, name, now_()});
    // past its share, the name's own oldest client gives way; past the
    // record's bound, the oldest of all
    size_t of_name = 0;
    auto oldest_of_name = proven_.end();
    for (auto it = proven_.begin(); it != proven_.end(); ++it)
      if (it->name == name) ++of_name, oldest_of_name = it;
    if (of_name > std::max<size_t>(proven_kept_ / 4, 1)) proven_.erase(oldest_of_name);
    if (proven_.size() > proven_kept_) proven_.pop_back();
  }
  std::string token = random_token();
  {
    std::lock_guard lock(sessions_lock_);
    Clock::time_point now = now_();
    sweep_expired(now);
    std::string digest = token_digest(token);
    if (auto same = sessions_.find(digest); same != sessions_.end()) end_session(same);
    std::list<std::string>& of_account = of_account_[account->name];
    // past the account's bound its oldest session ends
    while (of_account.size() >= sessions_per_account_) end_session(sessions_.find(of_account.front()));
    auto place = of_account.insert(of_account.end(), digest);
    sessions_.emplace(std::move(digest), Session{*account, now + kSessionLife, place});
  }
  return token;
}

void WebSessions::end_session(std::unordered_map<std::string, Session>::iterator it) {
  auto of_account = of_account_.find(it->second.account.name);
  if (of_account != of_account_.end()) {
    of_account->second.erase(it->second.in_account);
    if (of_account->second.empty()) of_account_.erase(of_account);
  }
  sessions_.erase(it);
}

void WebSessions::sweep_expired(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    auto next = std::next(it);
    if (it->second.expires_at <= now) end_session(it);
    it = next;
  }
}

std::optional<Account> WebSessions::find(std::string_view token) { return find_marked(token, false); }

std::optional<Account> WebSessions::find_looking(std::string_view token) { return find_marked(token, true); }

std::optional<Account> WebSessions::find_marked(std::string_view token, bool looking) {
  if (token.empty()) return std::nullopt;
  std::string key = token_digest(token);
  std::lock_guard lock(sessions_lock_);
  // every request looks its session up: only this one is looked at, the
  // rest are swept as sessions are made
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  Clock::time_point now = now_();
  if (it->second.expires_at <= now) {
    end_session(it);
    return std::nullopt;
  }
  if (looking) it->second.looked_at = now;
  return it->second.account;
}

void WebSessions::logout(std::string_view token) {
  std::string key = token_digest(token);
  std::lock_guard lock(sessions_lock_);
  if (auto it = sessions_.find(key); it != sessions_.end()) end_session(it);
}

size_t WebSessions::count() {
  std::lock_guard lock(sessions_lock_);
  sweep_expired(now_());
  return sessions_.size();
}

size_t WebSessions::looking(Clock::duration within) {
  std::lock_guard lock(sessions_lock_);
  Clock::time_point now = now_();
  sweep_expired(now);
  return static_cast<size_t>(std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
    const auto& at = entry.second.looked_at;
    return at && now - *at <= within;
  }));
}

void WebSessions::clear() {
  std::lock_guard lock(sessions_lock_);
  sessions_.clear();
  of_account_.clear();
}

size_t WebSessions::failure_entries() const {
  std::lock_guard lock(failures_lock_);
  return failures_.size();
}

}  // namespace ov::web
