#pragma once
// The builds of the companion add-on, per loader: which Minecraft (or Pumpkin)
// versions each build runs on. The tables are compiled in as JSON text and
// read once, on first use.
#include <string>
#include <vector>

#include "json/record.hpp"

namespace ov {

// A NeoForge build: `id` is part of the jar's name.
struct ModTarget {
  std::string id;
  std::vector<std::string> games;

  bool operator==(const ModTarget&) const = default;
};

// A Fabric build: `id` is the one Minecraft version it is for.
struct FabricTarget {
  std::string id;

  bool operator==(const FabricTarget&) const = default;
};

// A Pumpkin plugin build: `games` lists Pumpkin release versions.
struct PumpkinTarget {
  std::string id;
  std::vector<std::string> games;

  bool operator==(const PumpkinTarget&) const = default;
};

struct TargetFile {
  std::vector<ModTarget> targets;
};
struct FabricTargetFile {
  std::vector<FabricTarget> targets;
};
struct PumpkinTargetFile {
  std::vector<PumpkinTarget> targets;
};

// The rows in file order. A text that does not parse is a broken build and
// raises an internal fault.
const std::vector<ModTarget>& neoforge_targets();
const std::vector<FabricTarget>& fabric_targets();
const std::vector<PumpkinTarget>& pumpkin_targets();

}  // namespace ov

OV_RECORD(ov::ModTarget);
OV_RECORD(ov::FabricTarget);
OV_RECORD(ov::PumpkinTarget);
OV_RECORD(ov::TargetFile);
OV_RECORD(ov::FabricTargetFile);
OV_RECORD(ov::PumpkinTargetFile);
