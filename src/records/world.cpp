/*
 * Binds the world and player types to their JSON keys and builds some of them from raw sources:
 * folders on disk, tab-separated lines of a remote world listing, and elements of player list
 * files. A source that cannot yield a row gives nullopt without a reason, so a caller can pass
 * over it. Game modes and realm texts instead fall back to a fixed value. Local sizes start as
 * bytes from folder_bytes and become MiB in world_entry, while a parsed line keeps its KiB.
 */
#include "records/world.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/reply_fields.hpp"

OV_DEFINE_RECORD(ov::MojangProfile, "",
  OV_FIELD(uuid, Required, "Mojang이 주는 플레이어 UUID."),
  OV_FIELD(name, Required, "플레이어 이름."),
  OV_FIELD(head, Defaulted, "머리 그림(PNG data URL). 화면은 그대로 보여 줘요. 없으면 빈 글자예요."),
  OV_FIELD(fetchedAt, Defaulted, "가져온 시각(초). 7일(604800초) 넘게 지난 캐시는 없는 것으로 봐요."))

OV_DEFINE_RECORD(ov::InventoryItem, "",
  OV_FIELD(id, Required, "아이템 id."),
  OV_FIELD(count, Required, "개수."),
  OV_FIELD(slot, Required, "인벤토리 칸."))

OV_DEFINE_RECORD(ov::PlayerSnapshot, "",
  OV_FIELD(uuid, Required, ""),
  OV_FIELD(dimension, Required, "저장된 차원(예: minecraft:overworld)."),
  OV_FIELD(position, Required, "저장된 위치 x, y, z."),
  OV_FIELD(health, Required, "체력."),
  OV_FIELD(food, Required, "배고픔 수치."),
  OV_FIELD(experienceLevel, Required, "경험치 레벨."),
  OV_FIELD(gameMode, Required,
           "게임 모드: \"서바이벌\"(저장 파일에 없을 때도), \"크리에이티브\", \"어드벤처\", \"관전\", \"알 수 없음\"."),
  OV_FIELD(inventory, Required, "가지고 있는 아이템."),
  OV_FIELD(modifiedAt, Required, "저장 파일을 마지막으로 바꾼 시각(초)."))

OV_DEFINE_RECORD(ov::GameRule, "",
  OV_FIELD(name, Required, ""),
  OV_FIELD(value, Required, ""))

OV_DEFINE_RECORD(ov::WorldSettings, "",
  OV_FIELD(levelName, Required, ""),
  OV_FIELD(seed, Required, "64비트 시드를 10진 글자로. 음수면 앞에 \"-\"가 붙어요."),
  OV_FIELD(difficulty, Required, "0(평화로움)~3(어려움)."),
  OV_FIELD(hardcore, Required, ""),
  OV_FIELD(spawn, Required, "월드 스폰 x, y, z."),
  OV_FIELD(lastPlayed, Required, "level.dat의 LastPlayed 값 그대로."),
  OV_FIELD(gameRules, Required, ""))

OV_DEFINE_RECORD(ov::WorldEntry, "",
  OV_FIELD(name, Required, ""),
  OV_FIELD(sizeMib, Required, ""),
  OV_FIELD(modifiedAt, Required, ""),
  OV_FIELD(hasLevelData, Required, ""),
  OV_FIELD(realm, Required,
           "차원: \"overworld\", \"nether\" 또는 \"end\". 폴더 이름으로 짐작하지 않아요. 이름 끝(world_nether)으로 "
           "짐작하면 Bukkit 계열만 맞고, NeoForge·Fabric·바닐라의 world/DIM-1은 모두 오버월드로 읽혔어요."),
  OV_FIELD(world, Required, "지도를 열 때 쓰는 월드 폴더 이름. 월드에 딸린 차원이면 그 부모의 이름이에요."),
  OV_FIELD(insideParent, Required,
           "딸린 차원이 월드 폴더 안에 있는지(바닐라·NeoForge·Fabric의 world/DIM-1). 그러면 크기가 이미 부모에 "
           "들어 있어 합칠 때 두 번 세면 안 돼요. Bukkit 계열의 world_nether 같은 옆 폴더는 false예요."))

OV_DEFINE_RECORD(ov::PlayerEntry, "",
  OV_FIELD(name, Required, ""),
  OV_FIELD(uuid, Required, ""),
  OV_FIELD(whitelisted, Required, ""),
  OV_FIELD_KEY(operator_, "operator", Required, ""),
  OV_FIELD(banned, Required, ""),
  OV_FIELD(source, Required, ""))

OV_DEFINE_RECORD(ov::PlayerActivityEntry, "",
  OV_FIELD(name, Required, ""),
  OV_FIELD(sessions, Required, ""),
  OV_FIELD(lastSeenAt, Required, ""))

OV_DEFINE_RECORD(ov::PlayerSpot, "서버가 저장한 사람 한 명의 마지막 위치.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(uuid, Required, ""),
  OV_FIELD(dimension, Required, "저장된 차원 키(예: \"minecraft:overworld\")."),
  OV_FIELD(x, Required, ""),
  OV_FIELD(z, Required, ""),
  OV_FIELD(savedAt, Required, "플레이어 저장 파일을 마지막으로 건드린 시각(초). 위치가 얼마나 오래됐는지 알려 줘요."))

OV_DEFINE_RECORD(ov::PlayerAccessResult, "",
  OV_FIELD(viaConsole, Required, "서버가 켜져 있어서 콘솔 명령으로 바꿨는지."),
  OV_FIELD(added, Required, "권한을 줬으면(true) 또는 거뒀으면(false)."))

namespace ov {

// Values outside 0 to 3, such as 7 or -1, take the default label; an absent mode becomes 0 first
// and so never gets there.
std::string game_mode_label(std::optional<int32_t> mode) {
  switch (mode.value_or(0)) {
    case 0: return "서바이벌";
    case 1: return "크리에이티브";
    case 2: return "어드벤처";
    case 3: return "관전";
    default: return "알 수 없음";
  }
}

uint64_t folder_bytes(const std::filesystem::path& folder, std::unordered_map<std::string, uint64_t>* sizes) {
  namespace fs = std::filesystem;
  uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that cannot be opened, or a failing step to the next entry, ends the loop with the
  // total so far. Each entry has its own error code, so one unreadable entry does not stop the
  // rest from being counted.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // links are not followed: a link never pulls in what lies outside
    fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_directory(status)) {
      total += folder_bytes(it->path(), sizes);
    } else if (fs::is_regular_file(status)) {
      uint64_t size = it->file_size(entry_ec);
      if (!entry_ec) total += size;
    }
  }
  // Subfolders are stored before their parent, and a folder that could not be listed is stored
  // too, with 0. The key is the path exactly as walked, so a lookup must spell it the same way:
  // "/a/b/" does not find "/a/b".
  if (sizes) (*sizes)[folder.native()] = total;
  return total;
}

std::optional<WorldEntry> world_entry(const std::filesystem::path& folder, std::string name, std::string realm,
                                      std::string world, bool has_level_data, bool inside_parent,
                                      std::optional<uint64_t> bytes) {
  std::error_code ec;
  auto changed = std::filesystem::last_write_time(folder, ec);
  if (ec) return std::nullopt;
  // The epoch of the file clock is not fixed by the standard, so the time is converted to the
  // system clock before it is counted from 1970.
  auto since_epoch = std::chrono::file_clock::to_sys(changed).time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // Tests the finer count, not `secs`: half a second before 1970 truncates to 0 seconds and would
  // pass. It also keeps a negative number out of the unsigned cast below.
  if (since_epoch.count() < 0) return std::nullopt;
  WorldEntry entry;
  entry.name = std::move(name);
  // The folder is walked only when no size was passed in. 1572864 bytes give 1.5.
  entry.sizeMib = static_cast<double>(bytes ? *bytes : folder_bytes(folder)) / 1024.0 / 1024.0;
  entry.modifiedAt = static_cast<uint64_t>(secs);
  entry.hasLevelData = has_level_data;
  entry.realm = std::move(realm);
  entry.world = std::move(world);
  entry.insideParent = inside_parent;
  return entry;
}

std::string sanitize_realm_name(std::string_view realm) {
  // The loop below lets dots through, so ".." and a leading dot are ruled out here. "my_realm.2"
  // is kept, whereas "a..b", ".x", an empty text and "DIM-1", for its capitals, all become
  // "overworld".
  bool ok = !realm.empty() && realm.size() <= 96 && realm.find("..") == std::string_view::npos &&
            realm.front() != '.';
  for (char c : realm)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
  return ok ? std::string(realm) : "overworld";
}

std::optional<WorldLine> parse_world_line(std::string_view line) {
  auto f = reply::tab_fields(line, 7);
  if (f.size() < 7) return std::nullopt;
  // Both numbers must parse or the whole line is dropped; a row never carries a made-up 0 for its
  // size or time.
  auto size = parse_whole_number<uint64_t>(f[1]);
  auto modified = parse_whole_number<uint64_t>(f[2]);
  if (!size || !modified) return std::nullopt;
  // A flag is true for exactly "1"; other text, such as "true", reads as false. An unsuitable
  // realm does not drop the line but turns into "overworld".
  return WorldLine{std::move(f[0]), *size, *modified, f[3] == "1", sanitize_realm_name(f[4]), std::move(f[5]),
                   f[6] == "1"};
}

std::optional<PlayerEntry> PlayerEntry::from_list_item(std::string_view label, const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  // the lower-case key wins even when it holds no string
  const json::Value* name = reply::find(item, "name");
  if (!name) name = reply::find(item, "Name");
  if (!name || !name->is_string()) return std::nullopt;
  // The lower-case key has precedence here as well, but unlike the name a missing or non-text uuid
  // does not reject the item; it gets a dash.
  const json::Value* uuid = reply::find(item, "uuid");
  if (!uuid) uuid = reply::find(item, "UUID");
  PlayerEntry entry;
  entry.name = name->get<std::string>();
  entry.uuid = uuid && uuid->is_string() ? uuid->get<std::string>() : "—";
  // The label sets at most one of the three flags. A label like "known" sets none and shows up
  // only in `source`.
  entry.whitelisted = label == "whitelist";
  entry.operator_ = label == "ops";
  entry.banned = label == "banned";
  entry.source = std::string(label);
  return entry;
}

}  // namespace ov
