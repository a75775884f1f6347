#pragma once
// Payloads of the "server-download" event, which the window reads by `stage`.
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace ov {

// A stage without byte counts: "resolving", "downloading" (announced),
// "cancelled", "installing", "pack", "complete".
struct ServerDownloadStage {
  std::string stage;
  std::string core;
  std::string version;

  bool operator==(const ServerDownloadStage&) const = default;
};

// A piece written: stage "downloading" with the bytes so far and the length
// the server announced (null when it announced none).
struct ServerDownloadProgress {
  std::string stage = "downloading";
  std::string core;
  std::string version;
  uint64_t received = 0;
  std::optional<uint64_t> total;

  bool operator==(const ServerDownloadProgress&) const = default;
};

}  // namespace ov

OV_RECORD(ov::ServerDownloadStage);
OV_RECORD(ov::ServerDownloadProgress);
