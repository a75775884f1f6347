#include "ssh/host_look.hpp"

#include <vector>

#include "base/text.hpp"
#include "ssh/shell_text.hpp"

namespace ov {

std::string host_java_command() { return login_shell_output("java -version 2>&1 | head -1; command -v java"); }

std::string host_tools_command() {
  return missing_tools_script("bash cat tar gzip zcat stat dd od tail head wc cut tr sed awk grep find ps readlink "
                              "tee du df sha256sum sha512sum sleep") +
         "for t in $m; do echo \"missing $t\"; done\n";
}

std::vector<std::string> missing_tools(std::string_view output) {
  std::vector<std::string> tools;
  for (const std::string& line : split_lines(output)) {
    std::string_view text = line;
    if (!text.starts_with("missing ")) continue;
    std::string tool = trim(text.substr(8));
    if (!tool.empty()) tools.push_back(missing_tool_shown(tool));
  }
  return tools;
}

std::string process_folder_command(uint32_t pid) {
  return "readlink /proc/" + std::to_string(pid) + "/cwd 2>/dev/null";
}

std::optional<ProcessLine> parse_process_line(std::string_view line) {
  std::string text = trim(line);
  // split at single white-space characters into at most three pieces
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size() && pieces.size() < 2; ++i) {
    if (!is_space(text[i])) continue;
    pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (pieces.size() < 2) return std::nullopt;
  std::string rest = trim(std::string_view(text).substr(start));
  auto pid = parse_whole_number<uint32_t>(pieces[0]);
  if (!pid || rest.empty()) return std::nullopt;
  return ProcessLine{*pid, trim(pieces[1]), std::move(rest)};
}

std::string java_summary(std::string_view output) {
  std::vector<std::string> lines;
  for (const std::string& raw : split_lines(output)) {
    std::string line = trim(raw);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  std::string java;
  if (lines.size() >= 2 && lines[1].starts_with("/")) java = lines[0] + " · " + lines[1];
  else if (!lines.empty() && lines[0].find("not found") == std::string::npos) java = lines[0];
  return trim(java);
}

}  // namespace ov
