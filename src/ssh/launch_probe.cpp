/*
 * Builds the shell script that looks into a server folder and turns what it prints into a
 * LaunchPlan. The "@args" and "@user" lines echoed by the script switch the reader from one
 * section to the next, so the two must change together. The reader first collects everything, then
 * settles on an argument folder, and falls back to a jar when no such folder applies.
 */
#include "ssh/launch_probe.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.hpp"
#include "servers/core_detect.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

// Starts in the middle of the cd command, right after the quoted folder. The grep hits keep their
// leading "@" and the find results have none, which is how the reader tells a reference from a
// file that exists.
constexpr std::string_view kLaunchProbeBody =
    " 2>/dev/null || { echo @nofolder; exit 0; }\n"
    "ls -1 -- *.jar 2>/dev/null\n"
    "echo @args\n"
    "for f in run.sh run.bat; do [ -f \"$f\" ] && grep -Eo '@[^ ]*(unix|win)_args[.]txt' \"$f\"; done 2>/dev/null | head -n 1\n"
    "find libraries -maxdepth 8 \\( -name unix_args.txt -o -name win_args.txt \\) 2>/dev/null\n"
    "echo @user\n"
    "[ -f user_jvm_args.txt ] && echo yes\n";

std::string folder_part(std::string_view path) { return std::string(split_last_slash(path).first); }

// The decimal runs of a folder's last component: 1.20.1-47.2.0 gives
// 1 20 1 47 2 0. A run too large for 64 bits counts as 0.
std::vector<uint64_t> version_key(std::string_view folder) {
  std::string_view last = split_last_slash(folder).second;
  std::vector<uint64_t> key;
  for (size_t i = 0; i < last.size();) {
    if (last[i] < '0' || last[i] > '9') {
      ++i;
      continue;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; i < last.size() && last[i] >= '0' && last[i] <= '9'; ++i) {
      unsigned digit = static_cast<unsigned>(last[i] - '0');
      // Compares before multiplying, so the arithmetic never wraps; after an overflow the loop
      // still consumes the rest of the run.
      if (value > (UINT64_MAX - digit) / 10) overflow = true;
      else value = value * 10 + digit;
    }
    key.push_back(overflow ? 0 : value);
  }
  return key;
}

}  // namespace

std::string launch_probe_script(std::string_view folder) {
  return "cd -- " + shell_quote(folder) + std::string(kLaunchProbeBody);
}

LaunchPlan parse_launch_probe(std::string_view output, std::string_view jar_name, std::string_view core) {
  enum class Section { Jars, Args, User } section = Section::Jars;
  std::vector<std::string> jars, found;
  std::optional<std::string> referenced;
  bool user_jvm_args = false;
  for (const std::string& raw : split_lines(output)) {
    std::string line = trim(raw);
    if (line.empty() || line == "@nofolder") continue;
    if (line == "@args") {
      section = Section::Args;
      continue;
    }
    if (line == "@user") {
      section = Section::User;
      continue;
    }
    switch (section) {
      case Section::Jars:
        if (ascii_lower(line).find("installer") == std::string::npos) jars.push_back(line);
        break;
      case Section::Args: {
        // Paths from run.bat may use backslashes; with one spelling they can equal those from
        // find: @libraries\a\win_args.txt becomes @libraries/a/win_args.txt.
        std::replace(line.begin(), line.end(), '\\', '/');
        while (line.starts_with("./")) line.erase(0, 2);
        if (line.starts_with("@")) {
          if (!referenced) referenced = line.substr(1);
        } else {
          found.push_back(line);
        }
        break;
      }
      case Section::User:
        if (line == "yes") user_jvm_args = true;
        break;
    }
  }

  std::vector<std::string> candidates;
  for (const std::string& file : found) candidates.push_back(folder_part(file));
  std::sort(candidates.begin(), candidates.end());
  // A folder holding both argument files was listed twice. The sorted order is also what
  // binary_search below relies on.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  std::optional<std::string> chosen;
  if (referenced) {
    std::string folder = folder_part(*referenced);
    // A reference counts only if find listed its folder too; otherwise nothing is chosen and the
    // jars decide.
    if (std::binary_search(candidates.begin(), candidates.end(), folder)) chosen = folder;
  } else if (!candidates.empty()) {
    // the greatest key wins; on equal keys the later candidate
    std::vector<uint64_t> best_key;
    for (const std::string& candidate : candidates) {
      std::vector<uint64_t> key = version_key(candidate);
      // Keys compare number by number, so 1.20.1-47.10.0 beats 1.20.1-47.9.0, which plain text
      // order would reverse.
      if (!chosen || !(key < best_key)) {
        chosen = candidate;
        best_key = std::move(key);
      }
    }
  }

  LaunchPlan plan;
  plan.userJvmArgs = user_jvm_args;
  if (chosen && (core == "Forge" || core == "NeoForge" || jars.empty())) {
    plan.argsFile = *chosen + "/unix_args.txt";
    // Every candidate came from one of the two file names, so without the unix file the win file
    // is there.
    if (std::find(found.begin(), found.end(), plan.argsFile) == found.end())
      plan.winArgsFile = *chosen + "/win_args.txt";
    return plan;
  }
  std::string recorded = trim(jar_name);
  // With no jar listed the recorded name is kept unchecked; if it is empty too, the plan names
  // nothing to launch.
  if (jars.empty() || std::find(jars.begin(), jars.end(), recorded) != jars.end()) {
    plan.jar = recorded;
  } else if (auto it = std::find_if(jars.begin(), jars.end(),
                                    [](const std::string& j) { return equal_ignoring_ascii_case(j, "server.jar"); });
             it != jars.end()) {
    plan.jar = *it;
  } else if (auto named = std::find_if(jars.begin(), jars.end(),
                                       [](const std::string& j) { return core_display_name(ascii_lower(j)).has_value(); });
             named != jars.end()) {
    plan.jar = *named;
  } else {
    plan.jar = jars.front();
  }
  return plan;
}

}  // namespace ov
