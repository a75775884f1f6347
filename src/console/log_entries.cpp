#include "console/log_entries.hpp"
#include <deque>
#include <locale>
#include <unordered_map>

#include "base/text.hpp"
#include "console/console_log.hpp"
#include "core/helpers.hpp"
#include "logs/log_files.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::console {

std::string unicode_lower(std::string_view text) {
  static const std::locale utf8 = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else {
      utf8_append(out, static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c))));
    }
    i += length;
  }
  return out;
}

namespace {

// How far into a line its head may reach.
constexpr size_t kLongestHead = 200;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a line says, as the file and the console both hold it. A server writes
// each line to latest.log and prints it with a head of each one's own
// (vanilla's "[12:00:00] [Server thread/INFO]: " in both, Paper's console
// "[12:00:00 INFO]: ", Forge's file with the date before the time): a line is
// known by the time in its head and by what follows the head, its colour
// codes and trailing blanks left out.
std::string what_it_says(std::string_view line) {
  std::string text = strip_ansi(line);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text[0] != '[') return text;
  size_t end = text.find("]: ");
  if (end == std::string::npos || end > kLongestHead) return text;
  std::string_view head(text.data(), end);
  std::string_view time;
  for (size_t i = 0; i + 8 <= head.size(); ++i) {
    std::string_view at = head.substr(i, 8);
    if (is_digit(at[0]) && is_digit(at[1]) && at[2] == ':' && is_digit(at[3]) && is_digit(at[4]) && at[5] == ':' &&
        is_digit(at[6]) && is_digit(at[7])) {
      time = at;
      break;
    }
  }
  return std::string(time) + '\n' + text.substr(end + 3);
}

// Where the console lines the file read does not hold yet begin: after the
// last console line found in the file, each file line standing for one
// console line (a line said twice in one second is in the file twice). The
// console lines before it are the file's own, or were printed and never
// written there (the JVM's first words, standard error), which no log shows.
size_t first_line_after_file(const std::vector<std::string>& file_lines, const std::vector<ServerLogEvent>& live) {
  if (file_lines.empty()) return 0;
  std::unordered_map<std::string, size_t> unmatched;
  for (const std::string& line : file_lines) ++unmatched[what_it_says(line)];
  size_t after = 0;
  for (size_t i = 0; i < live.size(); ++i) {
    auto it = unmatched.find(what_it_says(live[i].line));
    if (it == unmatched.end() || it->second == 0) continue;
    --it->second;
    after = i + 1;
  }
  return after;
}

}  // namespace

Result<std::vector<std::string>> read_log_tail(const fs::path& folder, std::string_view name, size_t limit) {
  return logs::read_local_log(folder, name, limit);
}

Result<std::vector<ParsedLogEntry>> list_log_entries(App& app, std::string id, std::string query, std::string level,
                                                     std::string file_name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::string name = trim(file_name);
  if (name.empty()) name = "latest.log";

  struct Pair {
    std::string line;
    bool live;
  };
  std::deque<Pair> pairs;
  auto lines = logs::read_log_to_search(app, *server, name, kLogFileLines);
  if (!lines) return fail(lines.error());
  // the running server's lines that the file holds already are its own: each line is shown once
  std::vector<ServerLogEvent> live;
  if (name == "latest.log") live = app.console_log().lines(id);
  size_t first_new = first_line_after_file(*lines, live);
  for (std::string& line : *lines) pairs.push_back({std::move(line), false});
  for (size_t i = first_new; i < live.size(); ++i) {
    pairs.push_back({std::move(live[i].line), true});
    if (pairs.size() > kLogEntriesMost) pairs.pop_front();
  }

  std::string needle = unicode_lower(trim(query));
  std::string wanted = trim(level);
  bool any_level = wanted.empty() || wanted == "전체";
  std::vector<ParsedLogEntry> out;
  for (Pair& pair : pairs) {
    ParsedLogEntry entry = classify_log_line(pair.line, pair.live ? "실시간" : "파일");
    if (!any_level && entry.level != wanted) continue;
    if (!needle.empty() && unicode_lower(entry.line).find(needle) == std::string::npos &&
        entry.event.find(needle) == std::string::npos)
      continue;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace ov::console
