#include "ssh/folder_probe.hpp"

#include <map>
#include <optional>
#include <vector>

#include "base/text.hpp"
#include "files/instance_files.hpp"
#include "servers/core_detect.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

// Names go after "--", and only regular files are read: a FIFO would hang the
// probe. A server.properties that is there but cannot be read is told
// ("@unread"), so that no default ever stands in for its port.
constexpr std::string_view kFolderProbeBody =
    "echo '@jars'; ls -1 -- *.jar 2>/dev/null | head -20\n"
    "echo '@marker'; { [ -f server.properties ] || [ -f eula.txt ]; } && echo yes\n"
    "echo '@pumpkin'; [ -f pumpkin.toml ] && echo yes\n"
    "echo '@neoforge'; ls -1 libraries/net/neoforged/neoforge 2>/dev/null | head -1\n"
    "echo '@forge'; ls -1 libraries/net/minecraftforge/forge 2>/dev/null | head -1\n"
    "echo '@fabric'; { [ -d .fabric ] || [ -f fabric-server-launch.properties ]; } && echo yes\n"
    "echo '@plugins'; [ -d plugins ] && echo yes\n"
    "echo '@mods'; [ -d mods ] && echo yes\n"
    "echo '@port'; if [ -e server.properties ] || [ -L server.properties ]; then\n"
    "if [ ! -f server.properties ]; then printf '@unread\\nserver.properties\\n'\n"
    "elif p=$(sed -n '/^server-port=/{p;q;}' server.properties 2>&1); then printf '%s\\n' \"$p\"\n"
    "else printf '@unread\\nserver.properties %s\\n' \"$p\"; fi; fi\n"
    "echo '@history'; [ -f version_history.json ] && head -c 400 version_history.json 2>/dev/null; echo\n"
    "echo '@log'; [ -f logs/latest.log ] && head -40 logs/latest.log 2>/dev/null";

constexpr uint16_t kDefaultGamePort = 25565;

// "paper-1.21.4-232.jar" gives 1.21.4; "server.jar" none.
std::optional<std::string> version_in_jar_name(std::string_view name) {
  size_t i = 0;
  while (i < name.size()) {
    size_t start = i;
    while (i < name.size() && (name[i] == '.' || (name[i] >= '0' && name[i] <= '9'))) ++i;
    std::string_view piece = name.substr(start, i - start);
    while (!piece.empty() && piece.back() == '.') piece.remove_suffix(1);
    if (!piece.empty() && piece.front() >= '0' && piece.front() <= '9' && piece.find('.') != std::string_view::npos)
      return std::string(piece);
    if (i == start) ++i;
  }
  return std::nullopt;
}

uint16_t port_of(const std::vector<std::string>* lines) {
  if (!lines) return kDefaultGamePort;
  const std::string& line = lines->front();
  size_t eq = line.find('=');
  if (eq == std::string::npos) return kDefaultGamePort;
  std::string value = line.substr(eq + 1);
  value = trim(value.substr(0, value.find('=')));
  auto number = parse_whole_number<uint32_t>(value);
  if (!number || *number > 65535) return kDefaultGamePort;
  return static_cast<uint16_t>(*number);
}

}  // namespace

std::string_view folder_probe_body() { return kFolderProbeBody; }

std::string folder_probe_script(std::string_view folder) {
  return "cd -- " + shell_quote(folder) + " 2>/dev/null || { echo MISSING; exit 0; }\n" + std::string(kFolderProbeBody) +
         "\n";
}

Result<Detected> read_folder_probe(std::string_view output, std::string_view folder) {
  bool unread = false;
  for (const std::string& raw : split_lines(output)) {
    std::string line = trim(raw);
    if (line.empty()) continue;
    if (line.front() == '@') {
      unread = line == "@unread";
      continue;
    }
    if (!unread) continue;
    // the file's name, and what the host said of it; nothing when it is no file
    size_t space = line.find(' ');
    std::string reason = space == std::string::npos ? std::string(files::kNotAFile) : trim(line.substr(space + 1));
    std::string file = host_folder(folder) + "/" + line.substr(0, space);
    return fail(file + "을(를) 읽을 수 없어요: " + reason);
  }
  return detect_remote_core(output);
}

Detected detect_remote_core(std::string_view output) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string current;
  for (const std::string& raw : split_lines(output)) {
    std::string line = trim(raw);
    if (line.empty()) continue;
    if (line.front() == '@') current = line.substr(1);
    else sections[current].push_back(std::move(line));
  }
  auto section = [&](const char* name) -> const std::vector<std::string>* {
    auto it = sections.find(name);
    return it == sections.end() || it->second.empty() ? nullptr : &it->second;
  };

  static const std::vector<std::string> kNone;
  const std::vector<std::string>& jars = section("jars") ? *section("jars") : kNone;
  std::optional<std::string> core, version;
  for (const std::string& jar : jars)
    if ((core = core_display_name(ascii_lower(jar)))) break;
  for (const std::string& jar : jars)
    if ((version = version_in_jar_name(jar))) break;

  if (!core) {
    if (section("pumpkin")) {
      core = "Pumpkin";
    } else if (auto* neoforge = section("neoforge")) {
      core = "NeoForge";
      if (!version) version = neoforge_game_version(neoforge->front());
    } else if (auto* forge = section("forge")) {
      core = "Forge";
      if (!version) version = forge->front().substr(0, forge->front().find('-'));
    } else if (section("fabric")) {
      core = "Fabric";
    } else if (section("plugins") && !section("mods")) {
      core = "Paper";
    }
  }
  if (!version)
    if (auto* history = section("history"))
      for (const std::string& line : *history)
        if ((version = mc_version_in_parens(line))) break;
  if (!version)
    if (auto* log = section("log"))
      for (const std::string& line : *log)
        if ((version = pumpkin_version_from_log(line))) break;

  Detected found;
  found.core = core ? *core : std::string(kUnknownCore);
  found.version = version.value_or("");
  found.port = port_of(section("port"));
  found.jar = jars.empty() ? std::string() : jars.front();
  return found;
}

}  // namespace ov
