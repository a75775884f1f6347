#pragma once
// Why a server is heavy: the lag diagnosis, its findings, and whether the
// spark profiler can be used there. Written only, never read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov {

struct SparkReport {
  std::string url;
  uint64_t at = 0;  // milliseconds since 1970

  bool operator==(const SparkReport&) const = default;
};

struct SparkInfo {
  bool available = false;    // the console takes `spark` now
  bool bundled = false;      // part of the server software
  bool installable = false;  // the application can add it
  std::optional<SparkReport> report;

  bool operator==(const SparkInfo&) const = default;
};

struct LagFinding {
  std::string kind;
  std::string level;  // "high", "medium" or "low"
  std::optional<double> value;
  std::optional<double> limit;
  std::optional<std::string> world;
  std::optional<int64_t> x;  // block coordinates
  std::optional<int64_t> z;
  std::optional<std::string> subject;

  bool operator==(const LagFinding&) const = default;
};

// Below this TPS, or above this MSPT, a server counts as lagging.
inline constexpr double kLaggyTps = 18.0;
inline constexpr double kLaggyMspt = 50.0;

struct LagDiagnosis {
  bool hasLive = false;
  bool lagging = false;
  std::optional<double> tps;
  std::optional<double> mspt;
  std::vector<LagFinding> findings;  // highest level first
  std::optional<SparkInfo> spark;

  bool operator==(const LagDiagnosis&) const = default;
};

}  // namespace ov

OV_RECORD(ov::SparkReport);
OV_RECORD(ov::SparkInfo);
OV_RECORD(ov::LagFinding);
OV_RECORD(ov::LagDiagnosis);
