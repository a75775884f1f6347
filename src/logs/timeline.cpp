/*
 * Turns raw log lines into events and daily totals. parse_timeline_line is the centre: it takes
 * off the level prefix, then tries its rules in a fixed order, and the first that fits decides the
 * kind. read_log_timeline parses one log in file order and lets filter_timeline turn it newest
 * first, while summarize_logs runs summarize_log_lines over several files. The Korean kind names
 * written by the parser are compared as text by the filter and the summary, so they must change
 * together.
 */
#include "logs/timeline.hpp"

#include <array>
#include <map>
#include <set>

#include "base/text.hpp"
#include "logs/log_files.hpp"
#include "servers/instance_store.hpp"

namespace ov::logs {
namespace {

// Compared with a lower-cased message, so a phrase written here with a capital would not match.
// The leading blank demands something, normally the player's name, before the phrase.
constexpr std::array<std::string_view, 15> kDeathPhrases = {
    " was slain by",     " was shot by",          " was blown up by",       " drowned",
    " fell from a high place", " burned to death", " was killed by",        " died",
    " starved to death", " hit the ground too hard", " went up in flames", " tried to swim in lava",
    " was pricked to death", " suffocated in a wall", " was squashed by"};
constexpr std::array<std::string_view, 5> kLevelWords = {"WARN", "INFO", "ERROR", "DEBUG", "TRACE"};

bool is_level_word(std::string_view word) {
  return std::find(kLevelWords.begin(), kLevelWords.end(), word) != kLevelWords.end();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Unicode white space at the front.
std::string_view trim_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    if (!is_unicode_space(c)) break;
    i += length;
  }
  return text.substr(i);
}

// Words split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  // The words are views into `text`, which must outlive them; parse_timeline_line also uses their
  // addresses to find offsets.
  std::vector<std::string_view> words;
  size_t i = 0, start = std::string_view::npos;
  while (i < text.size()) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    if (is_unicode_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

size_t count_of(std::string_view text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

// Takes the first word, or the first word inside a leading bracket: both "[12:34:56] [Server
// thread/INFO]: x" and "[12:34:56 INFO]: x" give "12:34:56". Only the shape is tested, eight bytes
// with two colons, and a line that begins with a date gives an empty time.
std::string time_of(std::string_view line) {
  std::string_view t = trim_start(line);
  std::string_view word;
  if (t.starts_with('[')) {
    size_t close = t.find(']', 1);
    if (close == std::string_view::npos) return "";
    std::string_view inside = t.substr(1, close - 1);
    auto words = words_of(inside);
    word = words.empty() ? inside : words.front();
  } else {
    auto words = words_of(t);
    if (words.empty()) return "";
    word = words.front();
  }
  if (word.size() == 8 && count_of(word, ':') == 2) return std::string(word);
  return "";
}

}  // namespace

std::optional<std::string> strip_level_prefix(std::string_view line) {
  std::string_view t = trim_start(line);
  if (t.starts_with('[')) {
    size_t close = t.find("] ", 1);
    // A first bracket holding a time, as in "[12:34:56] [Server thread/INFO]: x", is no level
    // word, so the result is none and the caller falls back to its "]: " rule.
    if (close == std::string_view::npos || !is_level_word(t.substr(1, close - 1))) return std::nullopt;
    return std::string(trim_start(t.substr(close + 2)));
  }
  auto words = words_of(t);
  if (words.size() < 2) return std::nullopt;
  std::string_view first = words[0];
  // A ten-byte word with two dashes is taken as a date, which puts the level third; an eight-byte
  // word with two colons is a time, which puts it second.
  if (first.size() == 10 && count_of(first, '-') == 2) {
    if (words.size() < 3 || !is_level_word(words[2])) return std::nullopt;
  } else if (first.size() == 8 && count_of(first, ':') == 2) {
    if (!is_level_word(words[1])) return std::nullopt;
  } else {
    return std::nullopt;
  }
  std::string_view rest = t;
  // Drops words up to and including the level: two for "12:34:56 INFO x", three when a date comes
  // first. A line with no blank after the level has no message and gives none.
  for (int dropped = 0; dropped < 3; ++dropped) {
    rest = trim_start(rest);
    size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view word = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
    if (is_level_word(word)) break;
  }
  rest = trim_start(rest);
  // With a thread mark the source name after it goes too: "ThreadId(03) net::tcp: bound" leaves
  // "bound". Without the mark the text stays whole, colons included.
  if (size_t thread = rest.find("ThreadId("); thread != std::string_view::npos) {
    size_t close = rest.find(')', thread);
    if (close == std::string_view::npos) return std::nullopt;
    rest = trim_start(rest.substr(close + 1));
    if (size_t colon = rest.find(": "); colon != std::string_view::npos) rest = rest.substr(colon + 2);
  }
  return std::string(rest);
}

std::optional<TimelineEvent> parse_timeline_line(std::string_view line) {
  std::string message;
  if (auto stripped = strip_level_prefix(line)) {
    message = std::move(*stripped);
  } else {
    // The last "]: " is used, so all bracketed parts in front go: "[12:34:56] [Server
    // thread/INFO]: Steve joined the game" leaves "Steve joined the game". A line without it is
    // taken whole.
    size_t last = line.rfind("]: ");
    message = last == std::string_view::npos ? std::string(line) : std::string(line.substr(last + 3));
  }
  message = trim(message);
  // `m` views `message`, so `message` must not change from here on.
  std::string_view m = message;
  std::string time = time_of(line);

  // Chat is tried first, so that a player typing "x joined the game" or a death phrase is not
  // counted as that event.
  if (m.starts_with('<')) {
    size_t close = m.find("> ", 1);
    if (close != std::string_view::npos)
      return TimelineEvent{time, "채팅", std::string(m.substr(1, close - 1)), std::string(m.substr(close + 2))};
  }
  if (constexpr std::string_view joined = " joined the game"; m.ends_with(joined))
    return TimelineEvent{time, "접속", std::string(m.substr(0, m.size() - joined.size())), "서버에 들어왔어요."};
  if (constexpr std::string_view left = " left the game"; m.ends_with(left))
    return TimelineEvent{time, "퇴장", std::string(m.substr(0, m.size() - left.size())), "서버에서 나갔어요."};
  if (constexpr std::string_view issued = " issued server command: "; contains(m, issued)) {
    size_t at = m.find(issued);
    return TimelineEvent{time, "명령", std::string(m.substr(0, at)), std::string(m.substr(at + issued.size()))};
  }
  // Lower-casing is for the search only; the player's name is cut from `m` and keeps its letter
  // case.
  std::string lower_message = ascii_lower(m);
  bool death = std::any_of(kDeathPhrases.begin(), kDeathPhrases.end(),
                           [&](std::string_view phrase) { return contains(lower_message, phrase); });
  if (death) {
    auto words = words_of(m);
    // A first word with "<" looks like chat and not a name; such a line may still be an error
    // below.
    if (!words.empty() && !contains(words.front(), "<")) {
      std::string_view player = words.front();
      // `player` points into `m`, so the pointer difference is its offset. "Steve was slain by
      // Zombie" gives the player "Steve" and the detail "was slain by Zombie".
      size_t after = static_cast<size_t>(player.data() - m.data()) + player.size();
      return TimelineEvent{time, "사망", std::string(player), trim(m.substr(after))};
    }
  }
  // Level tags are looked for in the whole line, since the prefix holding them is gone from the
  // message. "/error]" fits "[Server thread/ERROR]". This rule comes last, so a line that fits an
  // earlier one keeps that kind.
  std::string lower_line = ascii_lower(line);
  if (contains(lower_line, "[error]") || contains(lower_line, "/error]") || contains(lower_line, "/fatal]") ||
      contains(lower_line, " severe]") || contains(lower_message, "exception") ||
      contains(lower_message, "caused by:"))
    return TimelineEvent{time, "오류", "", cut_to_characters(m, 200)};
  return std::nullopt;
}

std::vector<TimelineEvent> filter_timeline(const std::vector<TimelineEvent>& events, std::string_view kind) {
  std::string wanted = trim(kind);
  bool every = wanted.empty() || wanted == "전체";
  std::vector<TimelineEvent> out;
  // The limit counts events kept, not events looked at, so a rare kind is searched for back to the
  // oldest event.
  for (auto it = events.rbegin(); it != events.rend() && out.size() < kTimelineMostEvents; ++it)
    if (every || it->kind == wanted) out.push_back(*it);
  return out;
}

namespace {

// "2024-05-01-1.log.gz" splits at dashes and its first three pieces give "2024-05-01".
// "2024-05-01.log" has "01.log" as its third piece, fails the length test and is returned whole.
std::string summary_date(std::string_view file_name) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t dash = file_name.find('-', start);
    pieces.push_back(file_name.substr(start, dash == std::string_view::npos ? dash : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (pieces.size() > 2) {
    std::string date = std::string(pieces[0]) + "-" + std::string(pieces[1]) + "-" + std::string(pieces[2]);
    size_t digits = static_cast<size_t>(std::count_if(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (date.size() == 10 && digits == 8) return date;
  }
  if (file_name == "latest.log") return "오늘";
  return std::string(file_name);
}

}  // namespace

// Joins count each arrival, so one player coming back twice adds three joins but one unique
// player. Leaves and commands are parsed but add to no total, and errors carry no player.
DailySummary summarize_log_lines(std::string_view file_name, const std::vector<std::string>& lines) {
  DailySummary summary;
  std::set<std::string> players;
  std::map<std::string, uint32_t> chats;
  for (const std::string& line : lines) {
    auto event = parse_timeline_line(line);
    if (!event) continue;
    if (event->kind == "접속") {
      players.insert(event->player);
      ++summary.joins;
    } else if (event->kind == "채팅") {
      ++chats[event->player];
      players.insert(event->player);
      ++summary.chats;
    } else if (event->kind == "사망") {
      players.insert(event->player);
      ++summary.deaths;
    } else if (event->kind == "오류") {
      ++summary.errors;
    }
  }
  summary.uniquePlayers = static_cast<uint32_t>(players.size());
  // Starting at zero leaves busiestPlayer as it was created when nobody chatted.
  uint32_t most = 0;
  for (const auto& [player, count] : chats)  // byte order: the first of equals stays
    if (count > most) {
      most = count;
      summary.busiestPlayer = player;
    }
  summary.date = summary_date(file_name);
  summary.fileName = std::string(file_name);
  return summary;
}

Result<std::vector<TimelineEvent>> read_log_timeline(App& app, std::string id, std::string file_name,
                                                     std::string kind) {
  auto lines = read_log_lines(app, id, file_name, kTimelineLines);
  if (!lines) return fail(lines.error());
  // Events are gathered in file order, oldest first, which filter_timeline needs to give newest
  // first.
  std::vector<TimelineEvent> events;
  for (const std::string& line : *lines)
    if (auto event = parse_timeline_line(line)) events.push_back(std::move(*event));
  return filter_timeline(events, kind);
}

// Only a failed server lookup is an error here. A log that cannot be read is left out, so the
// result may be shorter than the file list, or empty.
Result<std::vector<DailySummary>> summarize_logs(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  std::vector<DailySummary> out;
  if (is_local_server(*server)) {
    auto files = list_local_log_files(server->path);
    // The list has latest.log first and then the newest, so cutting its end drops the oldest
    // files.
    if (files.size() > kSummaryLocalFiles) files.resize(kSummaryLocalFiles);
    for (const LogFile& file : files)
      if (auto lines = read_local_log(server->path, file.fileName, kTimelineLines))
        out.push_back(summarize_log_lines(file.fileName, *lines));
    return out;
  }
  auto rows = list_remote_log_rows(app, *server);
  if (rows.size() > kSummaryRemoteFiles) rows.resize(kSummaryRemoteFiles);
  for (const FileRow& row : rows)
    if (auto lines = read_remote_log(app, *server, row.name, kTimelineLines))
      out.push_back(summarize_log_lines(row.name, *lines));
  return out;
}

}  // namespace ov::logs
