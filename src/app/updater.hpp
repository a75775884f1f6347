#pragma once
// The self-updater: the release manifest, the package verified with
// minisign's signature format (Ed25519 over the BLAKE2b-512 of the package,
// then over the signature and its trusted comment) before a byte is
// installed, the executable replaced in one rename, and the relaunch after
// the application's shutdown.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

class App;

namespace updater {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Update {
  std::string version;
  std::string body;
  std::string currentVersion;
  std::string date;
  std::string url;
  std::string signature;
};

// The key file, its base64 (the configured form) or its bare key line.
Result<PublicKey> read_public_key(std::string_view text);

// `signature` is a .minisig file or its base64. Only the prehashed form counts.
Result<> verify_package(const PublicKey& key, std::string_view package, std::string_view signature);

// Whether dotted version `candidate` is above `current` (numbers compared as numbers).
bool is_newer(std::string_view candidate, std::string_view current);

// Nothing when `current` is the newest; the entry of `platform` otherwise.
Result<std::optional<Update>> read_manifest(std::string_view json_text, std::string_view current,
                                            std::string_view platform = kPlatform);

struct Config {
  std::string endpoint;
  std::string public_key;
  // A PEM file whose authority is trusted besides the system's (a loopback
  // release host's); read at each use. Empty: the system's alone.
  std::string extra_ca;
};

// The endpoint, key and (test builds only) extra authority this build was
// made with.
Config built_in_config();

Result<std::optional<Update>> check(const Config& config, std::string_view current);

// received, total (0 when unknown)
using Progress = std::function<void(uint64_t, uint64_t)>;

// Downloads, verifies and only then puts the package in place of `target`,
// on disk before the rename and the rename on disk before it returns.
// `downloaded` runs once the whole package has arrived.
Result<> install(const Config& config, const Update& update, const std::filesystem::path& target,
                 const Progress& progress, const std::function<void()>& downloaded = {});

// The window's updater operations, answered as the window's invokes are:
// "updater_check", "updater_install" (emits "update-progress", the last one
// with "finished" once the package has arrived; answers false when there is
// nothing to install) and "updater_relaunch" (records `target` to start
// when the application's shutdown has run, and the caller ends the loop once
// the answer is out; refused at once when `target` cannot run). Nothing for
// any other name.
std::optional<Result<std::string>> shell_invoke(App& app, std::string_view name,
                                                const std::filesystem::path& target,
                                                const Config& config = built_in_config());

// The exit path's last step, after shutdown_app: a requested relaunch
// replaces this process. Returns true when none was requested, false when it
// could not start (the reason on standard error).
bool relaunch_if_requested(App& app);

}  // namespace updater
}  // namespace ov
