#include "web/account_names.hpp"

#include <sys/stat.h>

#include "core/paths.hpp"
#include "core/settings_store.hpp"

namespace ov::web {

std::optional<AccountNames::Identity> AccountNames::identity_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                  ns(st.st_mtim), ns(st.st_ctim)};
}

Result<std::vector<Account>> AccountNames::read() {
  auto path = app_settings_path();
  std::optional<Identity> before = path ? identity_of(path->string()) : std::nullopt;
  auto settings = load_app_settings();
  std::optional<Identity> after = path ? identity_of(path->string()) : std::nullopt;
  std::lock_guard lock(lock_);
  path_ = path ? path->string() : "";
  read_from_.reset();
  names_.clear();
  if (!settings) return fail(settings.error());
  // a file written while it was read says nothing for sure; with no
  // account at all a sign-in is answered at once anyway
  if (before && before == after && !settings->webAccounts.empty()) {
    read_from_ = before;
    for (const Account& account : settings->webAccounts) names_.insert(account.name);
  }
  return std::move(settings->webAccounts);
}

AccountNames::Kind AccountNames::of(std::string_view name) const {
  std::lock_guard lock(lock_);
  if (!read_from_ || identity_of(path_) != read_from_) return Kind::Unknown;
  return names_.contains(std::string(name)) ? Kind::Account : Kind::NoAccount;
}

}  // namespace ov::web
