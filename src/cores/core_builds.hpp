#pragma once
// The builds a core released for one Minecraft version, and whether a
// server runs an outdated one. It only tells: a person decides to upgrade.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/record.hpp"
#include "records/journal.hpp"

namespace ov {

struct CoreBuild {
  std::string id;       // what the download takes as the chosen build
  std::string label;    // as the publisher shows it
  std::string channel;  // the publisher's own word; "unstable" for a Fabric test loader
  bool stable = false;
  std::string when;  // as the publisher writes it; empty when it gives none

  bool operator==(const CoreBuild&) const = default;
};

namespace cores {

// Newest first as the window shows them; no request for cores whose version
// is their build.
Result<std::vector<CoreBuild>> fetch_core_builds(std::string_view core, std::string_view version);

// Commands.
Result<std::vector<CoreBuild>> list_core_builds(std::string core, std::string version);
Result<CoreBuildNews> check_core_build(std::string id);

}  // namespace cores
}  // namespace ov

OV_RECORD(ov::CoreBuild);
