#pragma once
// CurseForge modpacks: what a pack's manifest says, the mods a person has to
// fetch by hand, and the result of unpacking a pack's settings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

// The address a ModRef's page starts with.
inline constexpr std::string_view kCurseForgeSite = "https://www.curseforge.com";

struct ModRef {
  uint64_t project = 0;  // the manifest's "projectID"
  uint64_t file = 0;     // the manifest's "fileID"
  bool required = false;
  std::string url;

  bool operator==(const ModRef&) const = default;
};

struct Pack {
  std::string name;
  std::string version;
  std::string author;
  std::string gameVersion;
  std::string loader;  // "forge", "neoforge", "fabric", "quilt" or empty
  std::string loaderVersion;
  std::vector<ModRef> mods;
  std::size_t overrideCount = 0;
  std::size_t bundledMods = 0;

  bool operator==(const Pack&) const = default;
};

struct CfImportResult {
  std::size_t overrides = 0;
  std::size_t left = 0;
  std::string listPath;

  bool operator==(const CfImportResult&) const = default;
};

// One element of the manifest's "files"; nothing without whole, non-negative
// "projectID" and "fileID".
std::optional<ModRef> manifest_mod_ref(const json::Value& file);

}  // namespace ov

OV_RECORD(ov::ModRef);
OV_RECORD(ov::Pack);
OV_RECORD(ov::CfImportResult);
