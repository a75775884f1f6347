#pragma once
// The two-pane file mover and the Claude terminal pane: the place a pane looks
// at, its folder listings, transfer progress and summary, terminal output.
// All of it travels only between the back end and the window.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov {

enum class SideKind { Local, Ssh, Panel };

// One pane's place. JSON: {"kind": "local"}, {"kind": "ssh", "host_id": ...},
// {"kind": "panel", "instance_id": ...}, or the array [kind, id].
struct Side {
  SideKind kind = SideKind::Local;
  std::string id;  // the SshHost id (ssh) or the ServerInstance id (panel)

  static Side local() { return {}; }
  static Side ssh(std::string host_id) { return {SideKind::Ssh, std::move(host_id)}; }
  static Side panel(std::string instance_id) { return {SideKind::Panel, std::move(instance_id)}; }

  bool operator==(const Side&) const = default;
};

// One row of a folder listing of either pane.
struct FileRow {
  std::string name;
  bool directory = false;
  uint64_t sizeBytes = 0;
  uint64_t modifiedAt = 0;  // seconds since 1970

  bool operator==(const FileRow&) const = default;
};

struct Listing {
  std::string path;
  std::optional<std::string> parent;  // none at the top
  std::vector<FileRow> entries;

  bool operator==(const Listing&) const = default;
};

// The payload of "sftp-progress".
struct SftpProgress {
  std::string job;
  std::string file;
  uint64_t sent = 0;
  uint64_t total = 0;
  uint32_t index = 0;
  uint32_t count = 0;
  std::string stage;  // "running", "skipped", "failed", "done" or "cancelled"
  std::string note;

  bool operator==(const SftpProgress&) const = default;
};

struct TransferResult {
  uint32_t sent = 0;
  uint32_t skipped = 0;
  uint32_t failed = 0;
  bool cancelled = false;
  std::vector<std::string> errors;  // the first five failures

  bool operator==(const TransferResult&) const = default;

  // Counts a failure; only the first five reasons are kept.
  void note_failure(std::string reason);
};

// The payload of "claude-term"; the last one of a session has `exited` true
// and empty `data`.
struct TermOutput {
  std::string id;
  std::string data;
  bool exited = false;

  bool operator==(const TermOutput&) const = default;
};

}  // namespace ov

OV_ENUM(ov::SideKind);
OV_CUSTOM_TYPE(ov::Side);
OV_RECORD(ov::FileRow);
OV_RECORD(ov::Listing);
OV_RECORD(ov::SftpProgress);
OV_RECORD(ov::TransferResult);
OV_RECORD(ov::TermOutput);
