/*
 * Turns raw console output into log events and reads from them whether a server is ready, stopping
 * or crashing, which lines are noise, and any spark link or tick figures. fill_local_console_event
 * builds an event: valid UTF-8 text without escape sequences, plus a drawable copy if some
 * sequences remain. The handlers pass events through judge_console_line, which updates the process
 * table and the measurements, and then hand them on to be kept and sent. Judging must come first
 * because it sets the noise flag that the kept copy carries.
 */
#include "console/line_handler.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <chrono>

#include "base/text.hpp"
#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "core/helpers.hpp"
#include "power/process_table.hpp"
#include "state/app.hpp"

namespace ov::console {
namespace {

constexpr std::string_view kSparkPrefix = "https://spark.lucko.me/";
// The deferred stop must not hold the process table behind a console that no longer reads.
constexpr std::chrono::seconds kStopWriteLimit{2};

// Every marker phrase, lower-case, each with its bit in a match.
constexpr std::array<std::string_view, 21> kPhrases = {
    // start-up finished: the first two together, or the third
    "done (", "s)!", "started server;",
    // shutdown announced by the server
    "stopping the server", "issued server command: /stop", "shutting down the proxy",
    // crash signs
    "---- minecraft crash report ----", "crash report has been saved to", "crash report saved to",
    "encountered an unexpected exception", "exception in server tick loop", "the server has stopped responding",
    "considering it to be crashed", "java.lang.outofmemoryerror",
    // harmless system-information noise
    "oshi", "com.sun.jna", "perflib", "net.minecraft.systemreport", "crashreport.preload",
    "failed to get system info for",
    // the answer of a tps command
    "tps from last"};

// Sets the bits from `from` up to, but not including, `to`: bit_range(3, 6) is 0b111111 without
// 0b111, so 0b111000, the three shutdown phrases.
constexpr uint32_t bit_range(size_t from, size_t to) { return ((1u << to) - 1) & ~((1u << from) - 1); }
// These positions follow the order of kPhrases. A phrase inserted in the middle moves the bits
// after it, so the constants here must be changed together with the array.
constexpr uint32_t kDoneBit = 1u << 0, kSecondsBit = 1u << 1, kStartedBit = 1u << 2;
constexpr uint32_t kShutdownBits = bit_range(3, 6), kCrashBits = bit_range(6, 14), kNoiseBits = bit_range(14, 20);
constexpr uint32_t kTpsBit = 1u << 20;

// The phrases in the text, ASCII letters in either case: one pass that
// compares only where a phrase's first two bytes stand, instead of one
// search and one lower-cased copy per phrase.
uint32_t phrases_in(std::string_view text) {
  struct Index {
    std::array<uint32_t, 256> first{}, second{};
  };
  // Built once, on first use. Each table maps a byte to the phrases that have it in first or
  // second place, in either case.
  static const Index index = [] {
    Index made;
    auto mark = [](std::array<uint32_t, 256>& table, char c, uint32_t bit) {
      table[static_cast<unsigned char>(c)] |= bit;
      if (c >= 'a' && c <= 'z') table[static_cast<unsigned char>(c - 'a' + 'A')] |= bit;
    };
    for (size_t k = 0; k < kPhrases.size(); ++k) {
      mark(made.first, kPhrases[k][0], 1u << k);
      mark(made.second, kPhrases[k][1], 1u << k);
    }
    return made;
  }();
  uint32_t found = 0;
  // Stopping one byte early loses nothing, as no phrase is shorter than two characters.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // At "st" only "started server;" and "stopping the server" are left to compare. Phrases
    // already found are masked out, so none is compared again after its first hit.
    uint32_t maybe = index.first[static_cast<unsigned char>(text[i])] &
                     index.second[static_cast<unsigned char>(text[i + 1])] & ~found;
    while (maybe) {
      int k = std::countr_zero(maybe);
      // Clears the lowest set bit, the one just taken: 0b1010 gives k = 1 and leaves 0b1000.
      maybe &= maybe - 1;
      std::string_view phrase = kPhrases[static_cast<size_t>(k)];
      if (equal_ignoring_ascii_case(text.substr(i, phrase.size()), phrase)) found |= 1u << k;
    }
  }
  return found;
}

// "Done (12.3s)!" carries both of the first two phrases. Neither their order nor their distance is
// checked.
bool ready_in(uint32_t found) { return ((found & kDoneBit) && (found & kSecondsBit)) || (found & kStartedBit); }

// "§" and the character after it.
std::string without_format_codes(std::string_view text) {
  constexpr std::string_view kSection = "\xC2\xA7";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == kSection) {
      i += 2;
      // Steps over the whole character after the sign, so a multi-byte one is not cut in half.
      // "§a20.0" becomes "20.0", and a sign at the very end is dropped alone.
      if (i < text.size()) i += utf8_sequence_length(text, i);
      continue;
    }
    out += text[i++];
  }
  return out;
}

// An empty message passes as well; the caller rules that out by requiring a '/'.
bool mspt_only(std::string_view message) {
  constexpr std::string_view kClock = "\xE2\x97\xB4";  // ◴
  for (size_t i = 0; i < message.size();) {
    char c = message[i];
    if ((c >= '0' && c <= '9') || c == ' ' || c == '*' || c == ',' || c == '-' || c == '.' || c == '/') {
      ++i;
    } else if (message.substr(i, 3) == kClock) {
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_server_ready_line(std::string_view line) { return ready_in(phrases_in(line)); }
// phrases_in ignores ASCII case, so the text given to these tests need not be lower-cased.
bool is_system_info_noise(std::string_view lower) { return phrases_in(lower) & kNoiseBits; }
bool is_shutdown_line(std::string_view lower) { return phrases_in(lower) & kShutdownBits; }
bool is_crash_sign(std::string_view lower) { return phrases_in(lower) & kCrashBits; }

// A run of digits and dots must parse to its end or it is skipped whole: "5.1.2 19.8" gives 19.8.
// Signs are not part of a run, so "-5" gives 5.
std::optional<float> parse_first_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto in_run = [&](size_t k) { return (text[k] >= '0' && text[k] <= '9') || text[k] == '.'; };
    if (!in_run(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && in_run(end)) ++end;
    std::string_view run = text.substr(i, end - i);
    while (!run.empty() && run.front() == '.') run.remove_prefix(1);
    while (!run.empty() && run.back() == '.') run.remove_suffix(1);
    float value = 0;
    if (!run.empty()) {
      auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
      if (ec == std::errc() && ptr == run.data() + run.size()) return value;
    }
    i = end;
  }
  return std::nullopt;
}

std::optional<std::string> find_spark_link(std::string_view text) {
  size_t at = text.find(kSparkPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = at + kSparkPrefix.size();
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("#-./:=?_").find(c) != std::string_view::npos;
  };
  while (end < text.size() && allowed(text[end])) ++end;
  // A full stop is among the allowed characters, so one that ends a sentence is taken in first and
  // trimmed from the link afterwards.
  std::string_view link = text.substr(at, end - at);
  while (!link.empty() && (link.back() == ')' || link.back() == ',' || link.back() == '.')) link.remove_suffix(1);
  // The prefix with nothing after it names no report.
  if (link.size() <= kSparkPrefix.size()) return std::nullopt;
  return std::string(link);
}

std::optional<TpsAnswer> parse_tps_answer(std::string_view line) {
  size_t prefix = line.find("]: ");
  std::string message = trim(prefix == std::string_view::npos ? line : line.substr(prefix + 3));
  message = trim(without_format_codes(message));
  std::string lower = ascii_lower(message);
  if (lower.starts_with("tps from last")) {
    // The words before the last colon hold numbers of their own. In "TPS from last 1m, 5m, 15m:
    // 20.0, 19.8, 19.5" the search starts after the colon and finds 20.0, not 1.
    size_t colon = message.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    TpsAnswer answer;
    // Higher readings are cut to 20, so "*20.3" is kept as 20.0. With no number the answer is
    // still returned, but without a value.
    if (auto tps = parse_first_number(std::string_view(message).substr(colon + 1))) answer.tps = std::min(*tps, 20.0f);
    return answer;
  }
  // A line made up of figures and separators is taken as an mspt answer, and its first number
  // counts: "◴ 5.1/6.2/7.3" gives 5.1.
  if (message.find('/') != std::string::npos && mspt_only(message)) return TpsAnswer{std::nullopt, parse_first_number(message)};
  return std::nullopt;
}

ServerLogEvent local_console_event(std::string_view server_id, std::string_view raw, std::string_view stream) {
  ServerLogEvent event;
  fill_local_console_event(event, server_id, raw, stream);
  return event;
}

// The event may be one used before, so noise and ansi are reset ahead of the early return. The
// number is not touched here; it is given when the line is kept.
void fill_local_console_event(ServerLogEvent& event, std::string_view server_id, std::string_view raw,
                              std::string_view stream) {
  event.serverId.assign(server_id);
  event.stream.assign(stream);
  event.noise = false;
  event.ansi.clear();
  // Declared outside the branch because text may become a view into it and is read until the end.
  std::string lossy;
  std::string_view text = raw;
  if (!is_valid_utf8(raw)) text = lossy = to_utf8_lossy(raw);
  if (text.find('\x1b') == std::string_view::npos) {
    event.line.assign(text);
    return;
  }
  event.line = strip_ansi(text);
  // Titles, hyperlinks and other strings are not drawn; colours are.
  std::string drawn = strip_ansi_but_csi(text);
  // An empty ansi means that line already holds all there is to draw.
  if (drawn.find('\x1b') != std::string::npos) event.ansi = std::move(drawn);
}

namespace {

// Everything but keeping and batching: the line's noise, the marks in the
// process table, a spark link and a tps or mspt answer.
void judge_console_line(App& app, ServerLogEvent& event) {
  // One scan answers all the marker questions, and the process table is locked only for lines that
  // carry a ready, shutdown or crash mark.
  uint32_t found = phrases_in(event.line);
  event.noise = found & kNoiseBits;

  bool ready = ready_in(found), shutdown = found & kShutdownBits, crash = found & kCrashBits;
  if (ready || shutdown || crash) {
    app.processes().with([&](auto& table) {
      auto it = table.find(event.serverId);
      // Output can come from a server that has no entry in the table; its marks are then dropped,
      // while the line is still kept.
      if (it == table.end()) return;
      ManagedProcess& process = it->second;
      if (ready && !process.ready) {
        process.ready = true;
        if (process.stop_after_ready) {
          // Cleared before writing, and reached only on the first ready line, so the deferred stop
          // is sent at most once.
          process.stop_after_ready = false;
          if (process.child.stdin_open() && !process.child.ended())
            (void)process.child.write_stdin("stop\n", kStopWriteLimit);
        }
      }
      // a stop this application asked for stays its own
      if (shutdown && !process.stop_requested_at) {
        process.stop_requested_at = std::chrono::system_clock::now();
        process.stopped_by_server = true;
      }
      if (crash) process.crash_detected = true;
    });
  }

  if (auto link = find_spark_link(event.line)) {
    SparkReport report{*link, unix_time_millis()};
    app.measurements().spark.with([&](auto& table) { table[event.serverId] = std::move(report); });
  }

  // cheap test first: a tps answer holds the words, an mspt answer a "/"
  // after the prefix ("[Server thread/INFO]" has one of its own)
  std::string_view message = event.line;
  // Cuts the prefix just as parse_tps_answer does, so the slash test looks at the same message.
  if (size_t prefix = message.find("]: "); prefix != std::string_view::npos) message.remove_prefix(prefix + 3);
  if ((found & kTpsBit) || message.find('/') != std::string_view::npos)
    if (auto answer = parse_tps_answer(event.line)) {
      uint64_t now = unix_time_secs();
      app.measurements().tps.with([&](auto& table) {
        TpsSnapshot& stored = table[event.serverId];
        // A tps line and an mspt line arrive separately, so each replaces its own figure and
        // leaves the other as it was.
        if (answer->tps) stored.tps = answer->tps;
        if (answer->mspt) stored.mspt = answer->mspt;
        stored.updatedAt = now;
      });
    }

}

}  // namespace

void handle_console_line(App& app, ServerLogEvent event) {
  judge_console_line(app, event);
  keep_and_send_console_line(app, std::move(event));
}

void handle_console_lines(App& app, std::vector<ServerLogEvent>& events) {
  if (events.empty()) return;
  for (ServerLogEvent& event : events) judge_console_line(app, event);
  keep_and_send_console_lines(app, events);
}

}  // namespace ov::console
