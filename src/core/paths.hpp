#pragma once
// The app data folder, the store files in it, the servers root and the
// per-server working folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

inline constexpr std::string_view kAppIdentifier = "com.ostrivelkane.desktop";

// The data home followed by the application identifier; not created.
Result<std::filesystem::path> app_data_dir();

// The app data folder, created when missing. It is the owner's alone (mode
// 0700; a folder an older version left open to others is closed), since
// settings.json in it holds the web accounts' password hashes.
Result<std::filesystem::path> make_app_data_dir();

// The app data folder (made as above) joined with a store file name.
Result<std::filesystem::path> store_path(std::string_view file_name);

// Whether the path lies inside the app data folder, by whole components.
bool in_app_data_dir(const std::filesystem::path& path);

Result<std::filesystem::path> app_settings_path();
Result<std::filesystem::path> audit_log_path();
Result<std::filesystem::path> servers_root_path();

// The working folder name of a server: every character other than an ASCII
// letter, digit or "-" becomes "_".
std::string instance_folder_name(std::string_view id);

// server-data/<folder name>, there or not: for looking, which makes
// nothing. The app data folder is made, so that what is kept below it later
// is closed to others all the same.
Result<std::filesystem::path> instance_data_path(std::string_view id);
// The same, created when missing: for keeping something there.
Result<std::filesystem::path> instance_data_dir(std::string_view id);

Result<std::filesystem::path> default_servers_root();
// The folder servers-root.txt names, when it names one; an error when the
// file is there but cannot be read.
Result<std::optional<std::filesystem::path>> custom_servers_root();
// The custom root of servers-root.txt when it names a folder, else the
// default; created when missing.
Result<std::filesystem::path> servers_root();

// Commands.
Result<std::string> get_servers_root();
Result<std::string> set_servers_root(const std::string& folder);
Result<std::string> reset_servers_root();

}  // namespace ov
