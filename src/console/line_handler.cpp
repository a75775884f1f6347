#include "console/line_handler.hpp"

#include <array>
#include <charconv>
#include <chrono>

#include "console/batcher.hpp"
#include "console/console_log.hpp"
#include "core/helpers.hpp"
#include "core/text.hpp"
#include "power/process_table.hpp"
#include "state/app.hpp"

namespace ov::console {
namespace {

constexpr std::string_view kSparkPrefix = "https://spark.lucko.me/";
// The deferred stop must not hold the process table behind a console that no longer reads.
constexpr std::chrono::seconds kStopWriteLimit{2};

template <size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view p : phrases)
    if (text.find(p) != std::string_view::npos) return true;
  return false;
}

constexpr std::array<std::string_view, 3> kShutdown = {"stopping the server", "issued server command: /stop",
                                                       "shutting down the proxy"};
constexpr std::array<std::string_view, 8> kCrash = {
    "---- minecraft crash report ----",  "crash report has been saved to",  "crash report saved to",
    "encountered an unexpected exception", "exception in server tick loop", "the server has stopped responding",
    "considering it to be crashed",      "java.lang.outofmemoryerror"};
constexpr std::array<std::string_view, 6> kNoise = {"oshi",         "com.sun.jna",          "perflib",
                                                    "net.minecraft.systemreport", "crashreport.preload",
                                                    "failed to get system info for"};

bool ready_in_lower(std::string_view lower) {
  return (lower.find("done (") != std::string_view::npos && lower.find("s)!") != std::string_view::npos) ||
         lower.find("started server;") != std::string_view::npos;
}

// "§" and the character after it.
std::string without_format_codes(std::string_view text) {
  constexpr std::string_view kSection = "\xC2\xA7";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == kSection) {
      i += 2;
      if (i < text.size()) i += utf8_sequence_length(text, i);
      continue;
    }
    out += text[i++];
  }
  return out;
}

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

bool is_server_ready_line(std::string_view line) { return ready_in_lower(ascii_lower(line)); }
bool is_system_info_noise(std::string_view lower) { return contains_any(lower, kNoise); }
bool is_shutdown_line(std::string_view lower) { return contains_any(lower, kShutdown); }
bool is_crash_sign(std::string_view lower) { return contains_any(lower, kCrash); }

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
  std::string_view link = text.substr(at, end - at);
  while (!link.empty() && (link.back() == ')' || link.back() == ',' || link.back() == '.')) link.remove_suffix(1);
  if (link.size() <= kSparkPrefix.size()) return std::nullopt;
  return std::string(link);
}

std::optional<TpsAnswer> parse_tps_answer(std::string_view line) {
  size_t prefix = line.find("]: ");
  std::string message = trim(prefix == std::string_view::npos ? line : line.substr(prefix + 3));
  message = trim(without_format_codes(message));
  std::string lower = ascii_lower(message);
  if (lower.starts_with("tps from last")) {
    size_t colon = message.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    TpsAnswer answer;
    if (auto tps = parse_first_number(std::string_view(message).substr(colon + 1))) answer.tps = std::min(*tps, 20.0f);
    return answer;
  }
  if (message.find('/') != std::string::npos && mspt_only(message)) return TpsAnswer{std::nullopt, parse_first_number(message)};
  return std::nullopt;
}

ServerLogEvent local_console_event(std::string_view server_id, std::string_view raw, std::string_view stream) {
  ServerLogEvent event;
  event.serverId = std::string(server_id);
  event.stream = std::string(stream);
  std::string text = is_valid_utf8(raw) ? std::string(raw) : to_utf8_lossy(raw);
  if (text.find('\x1b') != std::string::npos) {
    event.line = strip_ansi(text);
    // Titles, hyperlinks and other strings are not drawn; colours are.
    std::string drawn = strip_ansi_but_csi(text);
    if (drawn.find('\x1b') != std::string::npos) event.ansi = std::move(drawn);
  } else {
    event.line = std::move(text);
  }
  return event;
}

void handle_console_line(App& app, ServerLogEvent event) {
  std::string lower = ascii_lower(event.line);
  event.noise = is_system_info_noise(lower);

  bool ready = ready_in_lower(lower), shutdown = is_shutdown_line(lower), crash = is_crash_sign(lower);
  if (ready || shutdown || crash) {
    app.processes().with([&](auto& table) {
      auto it = table.find(event.serverId);
      if (it == table.end()) return;
      ManagedProcess& process = it->second;
      if (ready && !process.ready) {
        process.ready = true;
        if (process.stop_after_ready) {
          process.stop_after_ready = false;
          if (process.child.stdin_open()) (void)process.child.write_stdin("stop\n", kStopWriteLimit);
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

  // cheap test first: every tps or mspt answer holds one of these
  if (lower.find("tps from last") != std::string::npos || event.line.find('/') != std::string::npos)
    if (auto answer = parse_tps_answer(event.line)) {
      uint64_t now = unix_time_secs();
      app.measurements().tps.with([&](auto& table) {
        TpsSnapshot& stored = table[event.serverId];
        if (answer->tps) stored.tps = answer->tps;
        if (answer->mspt) stored.mspt = answer->mspt;
        stored.updatedAt = now;
      });
    }

  keep_console_line(app, event);
  app.batcher().push(std::move(event));
}

}  // namespace ov::console
