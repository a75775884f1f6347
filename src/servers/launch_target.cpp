/*
 * Finds the file that starts a server by looking into its folder. launch_args_file decides between
 * jar and argument file: a jar wins unless the core is Forge or NeoForge, and otherwise
 * find_forge_args searches the start scripts first and the libraries folders second. Places that
 * are missing or cannot be read are passed over, and when nothing fits the result is empty.
 */
#include "servers/launch_target.hpp"
#include "core/list_orders.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "base/text.hpp"
#include "core/whole_file.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kArgsFile = "unix_args.txt";

// Links are followed and whatever exists without being a directory counts; an error while looking
// reads as no file.
bool target_is_file(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool ends_with_jar(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so .JAR matches too.
  return ext[0] == '.' && (ext[1] | 0x20) == 'j' && (ext[2] | 0x20) == 'a' && (ext[3] | 0x20) == 'r';
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace

std::optional<fs::path> find_server_jar(const fs::path& folder) {
  if (target_is_file(folder / "server.jar")) return folder / "server.jar";
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  // The order of a directory listing is unspecified, so with several fitting jars the one returned
  // is not fixed by name.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (ends_with_jar(name) && name.find("installer") == std::string::npos) return it->path();
  }
  return std::nullopt;
}

std::optional<std::string> find_forge_args(const fs::path& folder) {
  for (const char* start_file : {"run.sh", "run.bat"}) {
    auto text = read_whole_file(folder / start_file);
    if (!text) continue;
    for (const std::string& piece : words(to_utf8_lossy(*text))) {
      if (!piece.starts_with("@")) continue;
      std::string rest = piece.substr(1);
      for (std::string_view name : {std::string_view("win_args.txt"), kArgsFile}) {
        if (!rest.ends_with(name)) continue;
        // "@lib/1.0/win_args.txt" gives lib/1.0/unix_args.txt, while "@user_jvm_args.txt" ends
        // with neither name and is passed over.
        std::string candidate = rest.substr(0, rest.size() - name.size()) + std::string(kArgsFile);
        // A script naming a file that is not there does not end the search; later words, the other
        // script and the libraries folders still get their turn.
        if (target_is_file(folder / candidate)) return candidate;
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> kept;  // (version folder, argument file)
  for (const char* loader : {"libraries/net/neoforged/neoforge", "libraries/net/neoforged/forge",
                             "libraries/net/minecraftforge/forge"}) {
    std::error_code ec;
    fs::directory_iterator it(folder / loader, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::string name = it->path().filename().string();
      std::string candidate = std::string(loader) + "/" + name + "/" + std::string(kArgsFile);
      if (target_is_file(folder / candidate)) kept.emplace_back(name, candidate);
    }
  }
  if (kept.empty()) return std::nullopt;
  // The finds of all three loader folders are sorted together, and the last one in that order
  // wins.
  sort_loader_version_dirs(kept);
  return kept.back().second;
}

bool resolve_launch_target(const ServerInstance& server) { return launch_args_file(server).has_value(); }

std::optional<std::string> launch_args_file(const ServerInstance& server) {
  fs::path folder = server.path;
  bool has_jar = (server.serverJar && target_is_file(folder / *server.serverJar)) || find_server_jar(folder);
  // A server of another core that has a jar does not use an argument file even if its libraries
  // folder holds one; without a jar the core is not looked at.
  if (has_jar && server.core != "Forge" && server.core != "NeoForge") return std::nullopt;
  return find_forge_args(folder);
}

std::optional<fs::path> find_pumpkin_exe(const std::optional<std::string>& server_jar, const fs::path& folder) {
  // The stored path is tried as it stands, not joined to the folder as in launch_args_file.
  if (server_jar && target_is_file(*server_jar)) return fs::path(*server_jar);
  if (target_is_file(folder / kPumpkinExecutable)) return folder / kPumpkinExecutable;
  return std::nullopt;
}

}  // namespace ov
