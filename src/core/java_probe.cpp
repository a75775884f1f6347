/*
 * Runs a Java program with "-version" under a time and output limit, then reads the major version
 * out of the captured banner, giving nothing at the first step that fails.
 */
#include "core/java_probe.hpp"

#include <string>

#include "base/text.hpp"
#include "core/captured_run.hpp"

namespace ov {
namespace {

// Enough for any version banner; a flood beyond it is read and dropped.
constexpr size_t kKeepBytes = 64 * 1024;

}  // namespace

std::optional<uint32_t> parse_java_major(std::string_view text) {
  size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view version = text.substr(open + 1);
  version = version.substr(0, version.find('"'));
  size_t dot = version.find('.');
  auto first = parse_whole_number(version.substr(0, dot));
  if (!first) return std::nullopt;
  // A leading 1 is the old numbering, whose second part is the major: "1.8.0_421" leaves "8.0_421"
  // after the first dot, hence 8. A lone "1" gives nothing.
  if (*first != 1) return first;
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view rest = version.substr(dot + 1);
  return parse_whole_number(rest.substr(0, rest.find('.')));
}

std::optional<uint32_t> probe_java_version(const std::filesystem::path& program,
                                           std::chrono::milliseconds limit) {
  platform::SpawnRequest request;
  request.argv = {program.string(), "-version"};
  auto run = run_captured(request, {limit, kKeepBytes, {}});
  if (!run || run->late) return std::nullopt;
  // Any byte on standard error means standard output is not looked at.
  return parse_java_major(to_utf8_lossy(run->err.empty() ? run->out : run->err));
}

}  // namespace ov
