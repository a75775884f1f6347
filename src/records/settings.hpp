#pragma once
// The application's settings, the web accounts they carry, and the web panel
// and import results built from them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace ov {

struct Account {
  std::string name;
  std::string hash;  // Argon2id in PHC form; emptied whenever settings leave the back end
  std::string role;  // "관리자" or "매니저"
  std::vector<std::string> servers;

  bool operator==(const Account&) const = default;
};

struct AppSettings {
  bool autoBackupOnSave = false;
  bool openConsoleOnStart = true;
  uint32_t defaultMemoryMib = 4096;
  uint32_t keepBackupDays = 30;
  uint32_t consoleLineLimit = 2000;
  std::string backupRoot;
  bool backupWorldsOnly = false;
  bool webPanel = false;
  uint16_t webPanelPort = 25566;
  bool webTunnel = false;
  bool webDirect = false;
  std::vector<Account> webAccounts;

  bool operator==(const AppSettings&) const = default;
};

inline constexpr std::string_view kRoleAdmin = "관리자";
inline constexpr std::string_view kRoleManager = "매니저";

// The gate's rule: exactly "관리자" is an administrator; any other word,
// however close, is a manager limited to `servers`.
inline bool is_administrator(const Account& account) { return account.role == kRoleAdmin; }

// One row of list_web_accounts: the account without its hash.
struct WebAccountView {
  std::string name;
  std::string role;
  std::vector<std::string> servers;

  bool operator==(const WebAccountView&) const = default;
};

// The web panel's state. While it is off, `key`, `address`, `tunnelAddress`
// are empty and `viewers` 0; `port`, `wantOutside`, `accounts` and `direct`
// come from the settings either way.
struct WebPanelView {
  bool on = false;
  uint16_t port = 25566;
  std::string key;
  std::string address;
  bool tunnel = false;
  std::string tunnelAddress;
  bool wantOutside = false;
  uint64_t accounts = 0;
  uint64_t viewers = 0;
  bool direct = false;

  bool operator==(const WebPanelView&) const = default;
};

// The result of import_settings.
struct ImportSummary {
  uint64_t instances = 0;
  uint64_t bookmarks = 0;
  uint64_t skipped = 0;

  bool operator==(const ImportSummary&) const = default;
};

}  // namespace ov

OV_RECORD(ov::Account);
OV_RECORD(ov::AppSettings);
OV_RECORD(ov::WebAccountView);
OV_RECORD(ov::WebPanelView);
OV_RECORD(ov::ImportSummary);
