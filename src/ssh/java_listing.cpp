#include "ssh/java_listing.hpp"

#include "base/text.hpp"
#include "core/java_probe.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

const std::string kJavaListingScript =
    "seen=\"\"\n"
    "emit() {\n"
    "  j=\"$1\"; src=\"$2\"\n"
    "  [ -x \"$j\" ] || return 0\n"
    "  real=$(readlink -f \"$j\" 2>/dev/null || echo \"$j\")\n"
    "  case \" $seen \" in *\" $real \"*) return 0;; esac\n"
    "  seen=\"$seen $real\"\n"
    // the line that says the version (a JAVA_TOOL_OPTIONS may come first), else the first
    "  ver=$(\"$j\" -version 2>&1 | " + std::string(kVersionLineFilter) + ")\n"
    "  printf 'J\\t%s\\t%s\\t%s\\n' \"$j\" \"$src\" \"$ver\"\n"
    "}\n"
    "[ -n \"$d\" ] && emit \"$d\" path\n"
    "for j in $(update-alternatives --list java 2>/dev/null); do emit \"$j\" alternatives; done\n"
    "for j in /usr/lib/jvm/*/bin/java /opt/*/bin/java /opt/*/*/bin/java "
    "\"$HOME\"/.sdkman/candidates/java/*/bin/java \"$HOME\"/.jdks/*/bin/java \"$HOME\"/java/*/bin/java; "
    "do emit \"$j\" folder; done\n";

// /usr/lib/jvm/java-21-openjdk-amd64/bin/java gives java-21-openjdk-amd64.
std::string folder_label(std::string_view path) {
  constexpr std::string_view kTail = "/bin/java";
  while (path.ends_with(kTail)) path.remove_suffix(kTail.size());
  return std::string(split_last_slash(path).second);
}

}  // namespace

std::string java_listing_script(std::string_view chosen) {
  // the Java of a login shell first
  std::string script = "d=$(" + login_shell_output("command -v java") + " | tail -n 1)\n" + kJavaListingScript;
  // a server's own Java last, unless listed already: its version as it says it
  if (!chosen.empty() && chosen != "java" && chosen.find('\n') == std::string_view::npos)
    script += "emit " + shell_quote(chosen) + " chosen\n";
  return script;
}

std::vector<JavaRuntime> parse_remote_javas(std::string_view output) {
  std::vector<JavaRuntime> runtimes;
  for (const std::string& raw : split_lines(output)) {
    // only the leading white space goes: the last field keeps its tail
    size_t start = 0;
    while (start < raw.size()) {
      size_t length = 1;
      if (!is_unicode_space(utf8_decode(raw, start, length))) break;
      start += length;
    }
    std::string_view line = std::string_view(raw).substr(start);
    if (line.empty()) continue;
    std::string_view fields[4];
    size_t count = 0;
    while (count < 3) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) break;
      fields[count++] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (count != 3 || fields[0] != "J") continue;
    fields[3] = line;
    auto major = parse_java_major(fields[3]);
    // the Java a server runs on stays with a version that cannot be read:
    // its note says so, never that it is too low
    const bool judged = fields[2] == "path" || fields[2] == "chosen";
    if (!major && !judged) continue;
    JavaRuntime runtime;
    runtime.path = std::string(fields[1]);
    runtime.major = major.value_or(kUnreadJavaMajor);
    if (fields[2] == "alternatives") runtime.source = "update-alternatives";
    else if (fields[2] == "path") runtime.source = "PATH 기본";
    else if (fields[2] == "chosen") runtime.source = "직접 선택";
    else runtime.source = folder_label(fields[1]);
    runtime.managed = false;
    runtimes.push_back(std::move(runtime));
  }
  return runtimes;
}

}  // namespace ov
