#pragma once
// Browsers that signed in as an account before: each successful sign-in
// gives its browser a token in a cookie of its own, and a later sign-in of
// that account that brings the token back skips the pace that guesses at
// the account wait for (sign_in_desk.hpp), from whatever address it comes,
// and is a device of the name's own: its failures count apart, under its
// token, and a lock of the name by others holds it not (sessions.hpp).
// The token signs no one in: the password is checked all the same. Only a
// digest of each token is kept, in memory, a few per account.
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

namespace ov::web {

inline constexpr std::string_view kDeviceCookie = "qd-device";
inline constexpr std::chrono::seconds kDeviceLife{30 * 24 * 3600};
inline constexpr size_t kDevicesPerAccount = 8;
inline constexpr size_t kDevicesKept = 1024;
// The Set-Cookie header line (CR LF ended) that hands a browser its token;
// Secure when the browser came through the tunnel's HTTPS.
std::string device_cookie_line(std::string_view token, bool secure);
// The tokens of every `qd-device` value of a Cookie header, in order, added
// to `into` once each; only tokens of the form `issue` writes are taken. A
// page on another port of this host name can plant a cookie of the same
// name in front of ours, so no one value speaks for the browser.
// A browser sends only the few such cookies whose domain and path fit the
// address; `into` keeps the first kDeviceTokensRead, so that a head full
// of made-up ones costs no more than those.
inline constexpr size_t kDeviceTokensRead = 16;
void add_device_tokens(std::string_view cookie_header, std::vector<std::string>& into);

class KnownDevices {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  explicit KnownDevices(Now now = [] { return Clock::now(); }, size_t per_account = kDevicesPerAccount,
                        size_t total = kDevicesKept);

  // A new token for the browser that just signed in as `name` (trimmed);
  // those it brought (`carried`, whatever their account) give way, since
  // the new cookie takes the place of ours. Past the bounds the oldest
  // token of the account, or of all, gives way.
  std::string issue(std::string_view name, const std::vector<std::string>& carried = {});
  // The digest of the first of `tokens` that is a live token of `name`: what
  // the device's own failures count under (a token taken from its browser
  // is worth that device's few tries before its own lock, never a stream).
  // A token of another name, or an unknown one, costs a lookup.
  std::optional<std::string> device_of(std::string_view name, const std::vector<std::string>& tokens);
  bool vouches(std::string_view name, std::string_view token) {
    return device_of(name, std::vector{std::string(token)}).has_value();
  }
  // Every token of the account goes (removed, renamed, a new password).
  void forget(std::string_view name);
  size_t size() const;

 private:
  struct Device {
    std::string name;
    Clock::time_point issued;
  };
  using Order = std::list<std::pair<std::string, Device>>;  // by digest, newest first

  void erase(Order::iterator it);
  bool live_of(std::string_view name, const std::string& digest, Clock::time_point now);
  void sweep(Clock::time_point now);

  Now now_;
  size_t per_account_;
  size_t total_;
  mutable std::mutex lock_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> by_digest_;
  std::unordered_map<std::string, size_t> per_name_;
};

}  // namespace ov::web
