#pragma once
// What the playit side shows the window: the account link's progress, the
// account's tunnels, and the whole state. None of them carries the key.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov::playit {

struct Claim {
  std::string url;
  std::string state;  // waiting, accepted, rejected, expired, error
  std::string error;

  bool operator==(const Claim&) const = default;
};

struct Tunnel {
  std::string id;
  std::string name;
  uint16_t localPort = 0;  // 0 while the service has not set it up
  std::string address;
  bool disabled = false;

  bool operator==(const Tunnel&) const = default;
};

struct Status {
  bool hasSecret = false;
  bool running = false;
  std::optional<Claim> claim;
  std::vector<Tunnel> tunnels;
  std::string error;
};

}  // namespace ov::playit

OV_RECORD(ov::playit::Claim);
OV_RECORD(ov::playit::Tunnel);
OV_RECORD(ov::playit::Status);
