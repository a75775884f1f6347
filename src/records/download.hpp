#pragma once
// Payloads of the "server-download" and "java-download" events, which the
// window reads by `stage`.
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

// Payloads of the "java-download" event: "downloading", "extracting",
// "complete" or "failed" for one major.
struct JavaDownloadStage {
  std::string stage;
  uint32_t major = 0;

  bool operator==(const JavaDownloadStage&) const = default;
};

// Received bytes of the archive: one event per whole percent.
struct JavaDownloadProgress {
  std::string stage = "downloading";
  uint32_t major = 0;
  uint64_t received = 0;
  std::optional<uint64_t> total;

  bool operator==(const JavaDownloadProgress&) const = default;
};

}  // namespace ov

OV_RECORD(ov::JavaDownloadStage);
OV_RECORD(ov::JavaDownloadProgress);
OV_RECORD(ov::ServerDownloadStage);
OV_RECORD(ov::ServerDownloadProgress);
