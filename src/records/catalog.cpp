/*
 * Reads single elements of Modrinth's JSON replies into catalog records, and declares the fields
 * those records have in JSON. Each builder first looks for the texts it cannot do without and
 * returns nullopt if one is absent; other absent values get a fallback or stay empty. Project and
 * modpack hits share modrinth_hit, and the project path then adds the date, loaders and versions.
 * The functions keep no state between calls, so they can be called in any order.
 */
#include "records/catalog.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/reply_fields.hpp"

OV_DEFINE_RECORD(ov::CatalogHit, "",
  OV_FIELD(source, Required, "결과가 온 곳. Modrinth 결과는 \"Modrinth\"예요."),
  OV_FIELD(projectId, Required, ""),
  OV_FIELD(title, Required, ""),
  OV_FIELD(description, Required, "짧은 설명. 없으면 빈 글자예요."),
  OV_FIELD(projectType, Required, "그곳에서의 종류(mod, plugin, modpack 등)."),
  OV_FIELD(installable, Required, "바로 설치할 수 있는지. false면 화면이 프로젝트 페이지로 안내해요."),
  OV_FIELD(pageUrl, Required, ""),
  OV_FIELD(iconUrl, Optional, "목록에 보일 그림. 없을 수 있어요."),
  OV_FIELD(author, Optional, ""),
  OV_FIELD(downloads, Optional, ""),
  OV_FIELD(follows, Optional, ""),
  OV_FIELD(updatedAt, Optional, "마지막 업데이트(초)."),
  OV_FIELD(loaders, Required, "로더 이름. 분류 가운데 로더인 것만 남겨요."),
  OV_FIELD(versions, Required, "지원하는 마인크래프트 버전."))

OV_DEFINE_RECORD(ov::CatalogPage, "한 페이지에 보일 검색 결과.",
  OV_FIELD(hits, Required, ""),
  OV_FIELD(hasMore, Required, "다음 페이지가 있을 수 있는지. 20개씩 묻고, 20개 이상 돌아왔을 때 true예요."),
  OV_FIELD(page, Required, ""))

OV_DEFINE_RECORD(ov::GalleryItem, "",
  OV_FIELD(url, Required, ""),
  OV_FIELD(title, Optional, ""),
  OV_FIELD(description, Optional, ""),
  OV_FIELD(featured, Required, ""))

OV_DEFINE_RECORD(ov::ProjectDetail, "Modrinth 프로젝트 한 곳의 페이지. 둘러보다가 카드를 누르면 열려요.",
  OV_FIELD(projectId, Required, ""),
  OV_FIELD(title, Required, ""),
  OV_FIELD(description, Required, ""),
  OV_FIELD(bodyHtml, Required, "Markdown으로 쓴 본문을 HTML로 바꾸고 앱의 HTML 거르개로 거른 것."),
  OV_FIELD(iconUrl, Optional, ""),
  OV_FIELD(gallery, Required, ""),
  OV_FIELD(categories, Required, ""),
  OV_FIELD(loaders, Required, ""),
  OV_FIELD(gameVersions, Required, ""),
  OV_FIELD(downloads, Required, ""),
  OV_FIELD(followers, Required, ""),
  OV_FIELD(published, Required, ""),
  OV_FIELD(updated, Required, ""),
  OV_FIELD(license, Optional, ""),
  OV_FIELD(sourceUrl, Optional, ""),
  OV_FIELD(issuesUrl, Optional, ""),
  OV_FIELD(wikiUrl, Optional, ""),
  OV_FIELD(discordUrl, Optional, ""),
  OV_FIELD(pageUrl, Required, ""),
  OV_FIELD(team, Required, "프로젝트 멤버들의 사용자 이름. 멤버 목록을 받지 못하면 비어 있어요."),
  OV_FIELD(clientSide, Required,
           "Modrinth가 적은 게임 클라이언트 쪽 값: \"required\", \"optional\" 또는 \"unsupported\". "
           "화면은 이 값과 serverSide로 서버에 넣어도 되는지 판단해요."),
  OV_FIELD(serverSide, Required, ""))

OV_DEFINE_RECORD(ov::AddonVersion, "Modrinth 프로젝트가 낸 버전 하나.",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, "사람이 읽는 이름(예: 1.2.3+mc1.21). 없으면 \"이름 없음\"이에요."),
  OV_FIELD(channel, Required, "배포 채널: \"release\", \"beta\" 또는 \"alpha\". 없으면 \"release\"예요."),
  OV_FIELD(gameVersions, Required, ""),
  OV_FIELD(loaders, Required, ""),
  OV_FIELD(fits, Required, "이 서버에 맞는지: 게임 버전에 서버의 마인크래프트 버전이, 로더에 서버의 로더가 들어 있어요."),
  OV_FIELD(changelog, Optional, "작성자가 적은 바뀐 점, 앞뒤 공백을 뺀 것. 없거나 비어 있으면 null이에요."),
  OV_FIELD(changelogHtml, Optional, "바뀐 점을 Markdown에서 HTML로 바꾸고 앱의 HTML 거르개로 거른 것. 없으면 null이에요."),
  OV_FIELD(published, Required, "낸 날. 받은 ISO 8601 글자 그대로예요. 보기 좋게 만드는 것은 화면의 일이에요."),
  OV_FIELD(downloads, Required, "받은 횟수. 어느 버전이 널리 쓰이는지 보여 줘요."))

OV_DEFINE_RECORD(ov::MrpackFileEntry, "",
  OV_FIELD(path, Required, ""),
  OV_FIELD(compatibility, Required, ""),
  OV_FIELD(downloadCount, Required, ""))

namespace ov {
namespace {

// `kind` has to bring both slashes, since nothing is inserted between the parts: "/project/" and
// "abc" end in "/project/abc".
std::string page_url(std::string_view kind, std::string_view project_id) {
  std::string url(kModrinthSite);
  url += kind;
  url += project_id;
  return url;
}

// Keeps the order of the reply: categories "fabric", "utility", "quilt" give "fabric", "quilt".
std::vector<std::string> loader_categories(const json::Value& hit) {
  std::vector<std::string> out;
  for (auto& category : reply::texts(hit, "categories"))
    if (is_loader_category(category)) out.push_back(std::move(category));
  return out;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that a leap day comes last; January and February belong to the
  // year before, which makes 1970-01-01 part of year 1969.
  y -= m <= 2;
  // Integer division rounds toward zero, so negative years are shifted by 399 to round down
  // instead. That keeps yoe within 0 to 399: year -1 gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year, counted from 0: March 1 gives 0 and January 1 gives 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 is the distance from 0000-03-01 to
  // 1970-01-01. For 1970-01-01 era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly `n` ASCII digits starting at `at`, with no sign or space allowed. After a false
// result `out` may be untouched or hold a partial number, so callers must not use it.
bool digits(std::string_view s, size_t at, size_t n, unsigned& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

}  // namespace

// A loader that is not in this table disappears from the loaders of a catalog hit. The loaders of
// an AddonVersion do not pass through here.
bool is_loader_category(std::string_view category) {
  static constexpr std::string_view loaders[] = {
      "rift",     "iris",     "paper",     "folia",     "forge",      "quilt",     "purpur",  "spigot",
      "bukkit",   "fabric",   "sponge",    "canvas",    "vanilla",    "neoforge",  "velocity", "datapack",
      "optifine", "waterfall", "modloader", "minecraft", "bungeecord", "liteloader"};
  for (auto loader : loaders)
    if (loader == category) return true;
  return false;
}

// The server value decides first, and without one the answer is "확인 필요" whatever the client value
// says.
std::string env_compatibility_text(const json::Value& file) {
  const json::Value* env = reply::find(file, "env");
  auto server = env ? reply::text(*env, "server") : std::nullopt;
  if (!server) return "확인 필요";
  if (*server == "unsupported") return "클라이언트 전용";
  // A server value was found, so `env` is not null here. A missing client value compares unequal
  // and falls through to "서버용".
  if (reply::text(*env, "client") == "unsupported") return "서버 전용";
  return "서버용";
}

// Works by fixed positions: 19 characters of date and time, then an optional fraction, then a
// required UTC offset. "2024-01-01T09:00:00+09:00" and "2024-01-01T00:00:00Z" both give
// 1704067200.
std::optional<int64_t> parse_rfc3339(std::string_view s) {
  unsigned year, month, day, hour, minute, second;
  // The length test has to come before the separators are indexed; `digits` checks its own bounds.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return std::nullopt;
  static constexpr unsigned month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap_year = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month range is tested first because month - 1 indexes the table. February has 29 days
  // there, so the leap-year test is what refuses 2023-02-29.
  if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] ||
      (month == 2 && day == 29 && !leap_year) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  size_t i = 19;
  // Fraction digits are skipped without rounding, so 05.999 counts as second 5, but a dot with no
  // digit after it is refused.
  if (i < s.size() && s[i] == '.') {
    size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    unsigned oh, om;
    // The bounds test before s[i + 3] stops a cut-off offset such as "+09" from being read past
    // its end.
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (s[i] == '-' ? -1 : 1) * static_cast<int64_t>(oh * 3600 + om * 60);
    i += 6;
  } else {
    // A time without an offset cannot be placed on the UTC line, so it is refused rather than
    // taken as UTC.
    return std::nullopt;
  }
  // Anything left after the offset, even a space, makes the whole text invalid.
  if (i != s.size()) return std::nullopt;
  // a leap second counts as the second before it
  int64_t secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + std::min(second, 59u);
  // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 09:00 at +09:00
  // is 32400 - 32400 = 0 seconds into the UTC day.
  return secs - offset;
}

namespace {

// What a catalog hit and a modpack hit read alike.
std::optional<CatalogHit> modrinth_hit(const json::Value& hit, std::string project_type,
                                       std::string_view page_kind) {
  auto project_id = reply::text(hit, "project_id");
  auto title = reply::text(hit, "title");
  if (!project_id || !title) return std::nullopt;
  CatalogHit out;
  out.source = "Modrinth";
  out.projectId = std::move(*project_id);
  out.title = std::move(*title);
  out.description = reply::text(hit, "description").value_or("");
  out.projectType = std::move(project_type);
  out.installable = true;
  // Uses out.projectId because project_id has already been moved from.
  out.pageUrl = page_url(page_kind, out.projectId);
  out.iconUrl = reply::non_empty_text(hit, "icon_url");
  out.author = reply::text(hit, "author");
  out.downloads = reply::count(hit, "downloads");
  out.follows = reply::count(hit, "follows");
  return out;
}

}  // namespace

std::optional<CatalogHit> modrinth_catalog_hit(const json::Value& hit) {
  auto out = modrinth_hit(hit, reply::text(hit, "project_type").value_or("mod"), "/project/");
  if (!out) return out;
  // A missing or unreadable date leaves updatedAt empty and still keeps the hit.
  if (auto modified = reply::text(hit, "date_modified")) out->updatedAt = parse_rfc3339(*modified);
  out->loaders = loader_categories(hit);
  out->versions = reply::texts(hit, "versions");
  return out;
}

// Leaves updatedAt, loaders and versions empty, and sets the type itself instead of reading
// project_type.
std::optional<CatalogHit> modrinth_modpack_hit(const json::Value& hit) {
  return modrinth_hit(hit, "modpack", "/modpack/");
}

// Needs only an id to make a record. `to_html` must hold a callable, because calling an empty
// std::function throws as soon as a version has a changelog.
std::optional<AddonVersion> modrinth_addon_version(const json::Value& version, std::string_view game_version,
                                                   std::string_view loader, const MarkdownToHtml& to_html) {
  auto id = reply::text(version, "id");
  if (!id) return std::nullopt;
  AddonVersion out;
  out.id = std::move(*id);
  out.name = reply::text(version, "version_number").value_or("이름 없음");
  out.channel = reply::text(version, "version_type").value_or("release");
  out.gameVersions = reply::texts(version, "game_versions");
  out.loaders = reply::texts(version, "loaders");
  auto holds = [](const std::vector<std::string>& list, std::string_view want) {
    for (const auto& each : list)
      if (each == want) return true;
    return false;
  };
  // Both lists must hold an exact match: a server on "1.21" does not fit a version that lists only
  // "1.21.1".
  out.fits = holds(out.gameVersions, game_version) && holds(out.loaders, loader);
  if (auto changelog = reply::text(version, "changelog")) {
    if (std::string trimmed = trim(*changelog); !trimmed.empty()) out.changelog = std::move(trimmed);
    // Converted from the untrimmed text and tested separately, so changelog and changelogHtml can
    // be empty independently of each other.
    if (std::string html = to_html(*changelog); !html.empty()) out.changelogHtml = std::move(html);
  }
  out.published = reply::text(version, "date_published").value_or("");
  out.downloads = reply::count(version, "downloads").value_or(0);
  return out;
}

std::optional<GalleryItem> modrinth_gallery_item(const json::Value& item) {
  auto url = reply::text(item, "url");
  if (!url) return std::nullopt;
  // Values go in by position, so their order must follow the members of GalleryItem; title and
  // description have the same type, and swapping them would still compile.
  return GalleryItem{std::move(*url), reply::text(item, "title"), reply::text(item, "description"),
                     reply::flag(item, "featured").value_or(false)};
}

std::optional<MrpackFileEntry> mrpack_file_entry(const json::Value& file) {
  auto path = reply::text(file, "path");
  if (!path) return std::nullopt;
  const json::Value* downloads = reply::find(file, "downloads");
  // Counts the array's elements without looking into them; a missing or non-array value counts as
  // 0.
  return MrpackFileEntry{std::move(*path), env_compatibility_text(file),
                         downloads && downloads->is_array() ? downloads->size() : 0};
}

// An entry without a project id is dropped whatever its type. "incompatible", for one, matches
// neither type below and gives nothing.
std::optional<std::pair<std::string, bool>> modrinth_dependency(const json::Value& dependency) {
  auto project_id = reply::text(dependency, "project_id");
  if (!project_id) return std::nullopt;
  // a type of another JSON kind counts as absent, and absent means required
  auto type = reply::text(dependency, "dependency_type").value_or("required");
  if (type == "required") return std::pair{std::move(*project_id), true};
  if (type == "optional") return std::pair{std::move(*project_id), false};
  return std::nullopt;
}

}  // namespace ov
