/*
 * Makes, reads back and remembers the tokens that mark a browser as one an account signed in from.
 * A list holds the entries newest first, a map leads from digest to list entry, and a second map
 * counts entries per name; the three change together under one mutex. Issuing adds to them, while
 * lookups, expiry, the bounds and forgetting a name take entries out through one shared erase.
 */
#include "web/known_devices.hpp"

#include <algorithm>

#include "core/random_token.hpp"
#include "web/secrets.hpp"

namespace ov::web {

namespace {

constexpr size_t kTokenBytes = 16;

bool is_device_token(std::string_view text) {
  return text.size() == kTokenBytes * 2 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string device_cookie_line(std::string_view token, bool secure) {
  std::string line = "Set-Cookie: " + std::string(kDeviceCookie) + "=" + std::string(token) +
                     "; Max-Age=" + std::to_string(kDeviceLife.count()) + "; Path=/; HttpOnly; SameSite=Strict";
  if (secure) line += "; Secure";
  return line + "\r\n";
}

void add_device_tokens(std::string_view cookie_header, std::vector<std::string>& into) {
  while (!cookie_header.empty() && into.size() < kDeviceTokensRead) {
    // The last pair has no semicolon: substr with npos takes all that is left, and the header is
    // then emptied, which ends the loop.
    size_t end = cookie_header.find(';');
    std::string_view pair = trimmed(cookie_header.substr(0, end));
    cookie_header.remove_prefix(end == std::string_view::npos ? cookie_header.size() : end + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != kDeviceCookie) continue;
    std::string_view value = trimmed(pair.substr(equals + 1));
    if (is_device_token(value) && std::find(into.begin(), into.end(), value) == into.end()) into.emplace_back(value);
  }
}

// A bound of 0 becomes 1, so an entry exists whenever issue finds a bound reached and evicts one.
KnownDevices::KnownDevices(Now now, size_t per_account, size_t total)
    : now_(std::move(now)), per_account_(std::max<size_t>(per_account, 1)), total_(std::max<size_t>(total, 1)) {}

// The caller holds lock_. The list node goes last, since the name and digest used before are read
// from it.
void KnownDevices::erase(Order::iterator it) {
  auto count = per_name_.find(it->second.name);
  if (count != per_name_.end() && --count->second == 0) per_name_.erase(count);
  by_digest_.erase(it->first);
  order_.erase(it);
}

void KnownDevices::sweep(Clock::time_point now) {
  // all live as long, so the oldest are at the end
  while (!order_.empty() && now - order_.back().second.issued >= kDeviceLife) erase(std::prev(order_.end()));
}

std::string KnownDevices::issue(std::string_view name, const std::vector<std::string>& carried) {
  std::string token = random_token(kTokenBytes);
  std::string digest = token_digest(token);
  std::lock_guard lock(lock_);
  // Read under the lock, so list order is also age order, which sweep relies on.
  Clock::time_point now = now_();
  sweep(now);
  // These go before the bounds are checked: a browser renewing its token at 8 of 8 frees its own
  // slot and evicts no other device.
  for (const std::string& brought : carried)
    if (is_device_token(brought))
      if (auto it = by_digest_.find(token_digest(brought)); it != by_digest_.end()) erase(it->second);
  if (auto count = per_name_.find(std::string(name)); count != per_name_.end() && count->second >= per_account_) {
    auto oldest = std::find_if(order_.rbegin(), order_.rend(), [&](const auto& entry) { return entry.second.name == name; });
    // A reverse iterator's base is one past its element, hence the step back.
    erase(std::prev(oldest.base()));
  }
  if (order_.size() >= total_) erase(std::prev(order_.end()));
  order_.emplace_front(digest, Device{std::string(name), now});
  by_digest_.emplace(std::move(digest), order_.begin());
  ++per_name_[std::string(name)];
  return token;
}

std::optional<std::string> KnownDevices::device_of(std::string_view name, const std::vector<std::string>& tokens) {
  std::lock_guard lock(lock_);
  const Clock::time_point now = now_();
  for (const std::string& token : tokens) {
    if (!is_device_token(token)) continue;
    std::string digest = token_digest(token);
    if (live_of(name, digest, now)) return digest;
  }
  return std::nullopt;
}

// Expects lock_ held. Only issue sweeps, so age is checked here too, and an expired entry is
// dropped whatever its name.
bool KnownDevices::live_of(std::string_view name, const std::string& digest, Clock::time_point now) {
  auto it = by_digest_.find(digest);
  if (it == by_digest_.end()) return false;
  if (now - it->second->second.issued >= kDeviceLife) {
    erase(it->second);
    return false;
  }
  return it->second->second.name == name;
}

void KnownDevices::forget(std::string_view name) {
  std::lock_guard lock(lock_);
  for (auto it = order_.begin(); it != order_.end();) {
    // Taken first, because erase invalidates the current iterator.
    auto next = std::next(it);
    if (it->second.name == name) erase(it);
    it = next;
  }
}

// Expired entries count until something removes them.
size_t KnownDevices::size() const {
  std::lock_guard lock(lock_);
  return order_.size();
}

}  // namespace ov::web
