#pragma once
// One backup archive as the backup commands show it.
#include <cstdint>
#include <string>

#include "json/record.hpp"

namespace ov {

struct BackupFile {
  std::string fileName;
  double sizeMib = 0;      // bytes / 1,048,576
  uint64_t createdAt = 0;  // seconds since the epoch, read from the name
  std::string note;
  bool worldsOnly = false;

  bool operator==(const BackupFile&) const = default;
};

}  // namespace ov

OV_RECORD(ov::BackupFile);
