#pragma once
// The add-on and modpack catalog: search hits, project pages, published
// versions and modpack index files, with the builders that read them out of
// Modrinth's replies element by element. A builder gives nothing for an
// element that lacks what the record needs; it never fails a whole reply.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

// The address pageUrl starts with.
inline constexpr std::string_view kModrinthSite = "https://modrinth.com";

struct CatalogHit {
  std::string source;
  std::string projectId;
  std::string title;
  std::string description;
  std::string projectType;
  bool installable = false;
  std::string pageUrl;
  std::optional<std::string> iconUrl;
  std::optional<std::string> author;
  std::optional<uint64_t> downloads;
  std::optional<uint64_t> follows;
  std::optional<int64_t> updatedAt;
  std::vector<std::string> loaders;
  std::vector<std::string> versions;

  bool operator==(const CatalogHit&) const = default;
};

struct CatalogPage {
  std::vector<CatalogHit> hits;
  bool hasMore = false;
  uint32_t page = 0;

  bool operator==(const CatalogPage&) const = default;
};

struct GalleryItem {
  std::string url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  bool featured = false;

  bool operator==(const GalleryItem&) const = default;
};

struct ProjectDetail {
  std::string projectId;
  std::string title;
  std::string description;
  std::string bodyHtml;
  std::optional<std::string> iconUrl;
  std::vector<GalleryItem> gallery;
  std::vector<std::string> categories;
  std::vector<std::string> loaders;
  std::vector<std::string> gameVersions;
  uint64_t downloads = 0;
  uint64_t followers = 0;
  std::string published;
  std::string updated;
  std::optional<std::string> license;
  std::optional<std::string> sourceUrl;
  std::optional<std::string> issuesUrl;
  std::optional<std::string> wikiUrl;
  std::optional<std::string> discordUrl;
  std::string pageUrl;
  std::vector<std::string> team;
  std::string clientSide;
  std::string serverSide;

  bool operator==(const ProjectDetail&) const = default;
};

struct AddonVersion {
  std::string id;
  std::string name;
  std::string channel;
  std::vector<std::string> gameVersions;
  std::vector<std::string> loaders;
  bool fits = false;
  std::optional<std::string> changelog;
  std::optional<std::string> changelogHtml;
  std::string published;
  uint64_t downloads = 0;

  bool operator==(const AddonVersion&) const = default;
};

struct MrpackFileEntry {
  std::string path;
  std::string compatibility;
  std::size_t downloadCount = 0;

  bool operator==(const MrpackFileEntry&) const = default;
};

// Whether a Modrinth category names a loader (exact, lower case).
bool is_loader_category(std::string_view category);

// The side a modpack index file is for, from its "env" values.
std::string env_compatibility_text(const json::Value& file);

// RFC 3339 date-time with any UTC offset -> seconds since the epoch.
std::optional<int64_t> parse_rfc3339(std::string_view text);

std::optional<CatalogHit> modrinth_catalog_hit(const json::Value& hit);
std::optional<CatalogHit> modrinth_modpack_hit(const json::Value& hit);

// Markdown to filtered HTML; the catalog passes its sanitiser.
using MarkdownToHtml = std::function<std::string(std::string_view markdown)>;

// `game_version` and `loader` are the server's, compared exactly.
std::optional<AddonVersion> modrinth_addon_version(const json::Value& version, std::string_view game_version,
                                                   std::string_view loader, const MarkdownToHtml& to_html);

std::optional<GalleryItem> modrinth_gallery_item(const json::Value& item);
std::optional<MrpackFileEntry> mrpack_file_entry(const json::Value& file);

// (project id, required) of one dependency; other dependency types give nothing.
std::optional<std::pair<std::string, bool>> modrinth_dependency(const json::Value& dependency);

}  // namespace ov

OV_RECORD(ov::CatalogHit);
OV_RECORD(ov::CatalogPage);
OV_RECORD(ov::GalleryItem);
OV_RECORD(ov::ProjectDetail);
OV_RECORD(ov::AddonVersion);
OV_RECORD(ov::MrpackFileEntry);
