#include "console/log_entries.hpp"
#include <deque>
#include <locale>

#include "base/text.hpp"
#include "console/console_log.hpp"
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
  for (std::string& line : *lines) pairs.push_back({std::move(line), false});
  if (name == "latest.log")
    for (ServerLogEvent& event : app.console_log().lines(id)) {
      pairs.push_back({std::move(event.line), true});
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
