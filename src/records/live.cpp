/*
 * Reads the companion add-on's JSON into records and declares how those records are described and
 * written. Text goes through parse_text, then a top-level reader (from_live_json, from_event_line
 * or from_commands_json) picks out the keys, and elements() hands each list entry to the
 * from_addon_json of its type. Bad input is absorbed at the smallest level that can lose it: a
 * field, a list entry, a line or the whole state. Nothing is kept between calls. The last
 * functions choose event logs by file name and events by player.
 */
#include "records/live.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "json/types.hpp"
#include "records/reply_fields.hpp"
#include "records/text_case.hpp"

using ov::json::kSkipIfAbsent;

// Optional fields of the player, hotspot, state and event records carry kSkipIfAbsent; those of
// CommandNode and ServerCommand do not. A new optional field should follow the record it joins.
OV_DEFINE_RECORD(ov::LivePlayer, "지금 서버에 들어와 있는 사람 한 명.",
  OV_FIELD(name, Required, "플레이어 이름."),
  OV_FIELD(world, Optional, "지금 있는 월드.", kSkipIfAbsent),
  OV_FIELD(x, Required, "위치 x."),
  OV_FIELD(y, Required, "위치 y."),
  OV_FIELD(z, Required, "위치 z."),
  OV_FIELD(health, Required, "체력. 0~20이고 하트 열 칸이 20이에요."),
  OV_FIELD(food, Required, "배고픔 수치."),
  OV_FIELD(ping, Required, "지연 시간(ms)."))

OV_DEFINE_RECORD(ov::LiveWorld, "월드 하나의 청크와 엔티티 수.",
  OV_FIELD(name, Required, "월드 이름."),
  OV_FIELD(chunks, Required, "이 월드에 불러온 청크 수."),
  OV_FIELD(entities, Required, "이 월드의 엔티티 수."))

OV_DEFINE_RECORD(ov::EntityKind, "엔티티 종류 하나와 그 수.",
  OV_FIELD(type, Required, "게임이 부르는 엔티티 id. 예: minecraft:zombie"),
  OV_FIELD(count, Required, "살아 있는 수."))

OV_DEFINE_RECORD(ov::Hotspot, "엔티티가 몰린 청크 하나.",
  OV_FIELD(world, Optional, "청크가 있는 월드.", kSkipIfAbsent),
  OV_FIELD(x, Required, "청크 좌표(블록 좌표 ÷ 16). 블록 좌표는 이 값 × 16이에요."),
  OV_FIELD(z, Required, "청크 좌표. x와 같아요."),
  OV_FIELD(count, Required, "그 청크의 엔티티 수."),
  OV_FIELD(top, Optional, "그 청크에 가장 많은 엔티티 종류.", kSkipIfAbsent))

OV_DEFINE_RECORD(ov::LiveState, "서버의 지금 상태.",
  OV_FIELD(at, Required,
           "애드온이 이 상태를 만든 시각(1970년부터 ms). 너무 오래되면 서버가 꺼진 것으로 봐요."),
  OV_FIELD(tps, Optional, "초당 틱.", kSkipIfAbsent),
  OV_FIELD(mspt, Optional, "틱 하나에 걸리는 ms(20 TPS면 50ms).", kSkipIfAbsent),
  OV_FIELD(memoryMib, Optional,
           "서버가 직접 잰 사용 중인 힙(MiB). 실제로 쓰는 힙만 세서 밖에서 보는 값보다 정확해요.",
           kSkipIfAbsent),
  OV_FIELD(maxMemoryMib, Optional, "힙의 상한(MiB).", kSkipIfAbsent),
  OV_FIELD(chunks, Optional, "불러온 청크 수.", kSkipIfAbsent),
  OV_FIELD(entities, Optional, "살아 있는 엔티티 수. 많을수록 서버가 무거워요.", kSkipIfAbsent),
  OV_FIELD(entityKinds, Required, "종류별 엔티티 수, 많은 것부터. 애드온 15 이전에는 비어 있어요."),
  OV_FIELD(hotspots, Required, "엔티티가 몰린 청크, 많은 것부터. 몹 농장이나 쌓인 아이템이 여기 보여요."),
  OV_FIELD(worlds, Required, "월드마다의 청크와 엔티티 수."),
  OV_FIELD(players, Required, "접속 중인 플레이어."))

OV_DEFINE_RECORD(ov::GameEvent, "화면에 넘기는 이벤트 하나. 종류마다 채워지는 칸이 달라요(해당 없는 칸은 비어 있어요).",
  OV_FIELD(at, Required, "일어난 시각(1970년부터 ms). 시간대와 상관없어요."),
  OV_FIELD(kind, Required, "무슨 일인지. \"perf\"는 애드온이 1분마다 남기는 성능 줄이에요."),
  OV_FIELD(player, Optional, "관련된 플레이어.", kSkipIfAbsent),
  OV_FIELD(world, Optional, "관련된 월드.", kSkipIfAbsent),
  OV_FIELD(x, Optional, "위치 x.", kSkipIfAbsent),
  OV_FIELD(y, Optional, "위치 y.", kSkipIfAbsent),
  OV_FIELD(z, Optional, "위치 z.", kSkipIfAbsent),
  OV_FIELD(tps, Optional, "그 1분의 초당 틱.", kSkipIfAbsent),
  OV_FIELD(mspt, Optional, "그 1분의 틱당 ms.", kSkipIfAbsent),
  OV_FIELD(memoryMib, Optional, "사용 중인 힙(MiB).", kSkipIfAbsent),
  OV_FIELD(players, Optional, "접속해 있던 사람 수. 렉의 원인을 짐작하는 데 써요.", kSkipIfAbsent),
  OV_FIELD(chunks, Optional, "그때 불러온 청크 수.", kSkipIfAbsent),
  OV_FIELD(entities, Optional, "그때 살아 있던 엔티티 수. 언제부터 쌓였는지 지난 그래프에 보여요.",
           kSkipIfAbsent),
  OV_FIELD(from, Optional, "placed와 broken을 세기 시작한 시각.", kSkipIfAbsent),
  OV_FIELD(placed, Optional, "놓은 블록과 그 수. 키는 게임이 쓰는 영어 블록 이름(예: STONE)이에요.",
           kSkipIfAbsent),
  OV_FIELD(broken, Optional, "부순 블록과 그 수. 키는 placed와 같아요.", kSkipIfAbsent))

OV_DEFINE_RECORD(ov::CommandNode,
  "명령 트리의 노드 하나. 0번이 뿌리예요. 트리를 펼치지 않고 그대로 넘겨요: 자식은 번호로 가리키고, "
  "뿌리로 돌아가는 길(execute 뒤처럼)은 redirect 번호 하나로 끝나요.",
  OV_FIELD(kind, Required, "\"root\", \"literal\" 또는 \"argument\"."),
  OV_FIELD(name, Optional, "노드의 낱말. 뿌리에는 없어요. 화면은 argument 노드를 <이름>으로 보여요."),
  OV_FIELD(children, Required, "이 노드 뒤에 올 수 있는 노드들의 번호."),
  OV_FIELD(redirect, Optional, "여기서부터 해석을 이어 가는 노드 번호."),
  OV_FIELD(run, Required, "여기서 명령이 끝나도 되는지."),
  OV_FIELD(from, Optional, "명령을 더한 쪽(Paper 서버에서만 알아요)."))

OV_DEFINE_RECORD(ov::ServerCommand, "서버가 아는 명령 하나. 콘솔 자동 완성에 써요.",
  OV_FIELD(name, Required, "앞의 / 없는 명령 이름."),
  OV_FIELD(usage, Optional, "사용법 한 줄. 예: difficulty (peaceful|easy|normal|hard)"),
  OV_FIELD(from, Optional, "명령을 더한 쪽(Paper 서버에서만 알아요)."),
  OV_FIELD(args, Required, "이름 바로 뒤에 올 수 있는 낱말. <player>처럼 화면이 채울 수 없는 자리는 빠져요."))

OV_DEFINE_RECORD(ov::CommandBook,
  "화면에 넘기는 명령 목록: 명령 트리가 있으면 트리, 없으면 예전의 한 줄 목록.",
  OV_FIELD(nodes, Required, "명령 트리(애드온 2부터). 비어 있으면 flat에 명령이 있어요."),
  OV_FIELD(flat, Required, "애드온 1이 쓰던 한 단계 목록. Paper 서버는 아직 이것을 줘요."))

namespace ov {
namespace {

// The null callback and the `false` make nlohmann return a discarded value instead of throwing, so
// a half-written file ends as nullopt. Only syntax is judged: `[]` and `7` are JSON and pass, and
// the callers look for the keys.
std::optional<json::Value> parse_text(std::string_view text) {
  json::Value v = json::Value::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// A missing key or a value that is no array gives an empty list, not a failure. An entry its type
// rejects is left out and the others keep their order, so one bad world does not cost the caller
// the rest.
template <class T>
std::vector<T> elements(const json::Value& object, std::string_view key) {
  std::vector<T> out;
  const json::Value* list = reply::find(object, key);
  if (!list || !list->is_array()) return out;
  for (const auto& element : *list)
    if (auto record = T::from_addon_json(element)) out.push_back(std::move(*record));
  return out;
}

// A returned map is never empty: a missing key, a value that is no object and an object without
// one usable count all give nullopt. An entry whose value is no count is left out alone.
std::optional<std::map<std::string, uint64_t>> block_counts(const json::Value& object,
                                                            std::string_view key) {
  const json::Value* v = reply::find(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  std::map<std::string, uint64_t> out;
  for (auto it = v->begin(); it != v->end(); ++it)
    if (auto n = reply::as_count(it.value())) out[it.key()] = *n;
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Only the name is needed. The numbers are not optional in the record, so a missing one reads as
// 0, and a health of 0 can also mean that none was given.
std::optional<LivePlayer> LivePlayer::from_addon_json(const json::Value& e) {
  auto name = reply::text(e, "name");
  if (!name) return std::nullopt;
  LivePlayer p;
  p.name = std::move(*name);
  p.world = reply::text(e, "world");
  p.x = reply::number(e, "x").value_or(0);
  p.y = reply::number(e, "y").value_or(0);
  p.z = reply::number(e, "z").value_or(0);
  p.health = reply::whole(e, "health").value_or(0);
  p.food = reply::whole(e, "food").value_or(0);
  p.ping = reply::whole(e, "ping").value_or(0);
  return p;
}

// Unlike a player's numbers, both counts are needed: without one the world is dropped, so a 0 here
// was really reported.
std::optional<LiveWorld> LiveWorld::from_addon_json(const json::Value& e) {
  auto name = reply::text(e, "name");
  auto chunks = reply::count(e, "chunks");
  auto entities = reply::count(e, "entities");
  if (!name || !chunks || !entities) return std::nullopt;
  // Filled by position: `chunks` and `entities` have the same type, so swapping them in the struct
  // would compile and mix them up.
  return LiveWorld{std::move(*name), *chunks, *entities};
}

std::optional<EntityKind> EntityKind::from_addon_json(const json::Value& e) {
  auto type = reply::text(e, "type");
  auto count = reply::count(e, "count");
  if (!type || !count) return std::nullopt;
  return EntityKind{std::move(*type), *count};
}

// The position stays in chunks: x = 10 covers blocks 160 to 175. LagFinding holds block
// coordinates, so a value passed on to it must be multiplied by 16 first.
std::optional<Hotspot> Hotspot::from_addon_json(const json::Value& e) {
  auto x = reply::whole(e, "x");
  auto z = reply::whole(e, "z");
  auto count = reply::count(e, "count");
  if (!x || !z || !count) return std::nullopt;
  return Hotspot{reply::text(e, "world"), *x, *z, *count, reply::text(e, "top")};
}

std::optional<LiveState> LiveState::from_live_json(std::string_view text, uint64_t now_ms) {
  auto v = parse_text(text);
  if (!v) return std::nullopt;
  const json::Value* players = reply::find(*v, "players");
  auto at = reply::count(*v, "at");
  // These two keys decide whether the text is a state at all. An empty `players` array is fine, a
  // missing one is not; the remaining keys may be absent.
  if (!players || !players->is_array() || !at) return std::nullopt;
  // The first test guards the unsigned subtraction, which would wrap to a huge age when `at` lies
  // ahead of `now_ms`; such a state counts as fresh. With `at` 100000, a `now_ms` of 115000 is
  // still accepted and 115001 is not.
  if (now_ms > *at && now_ms - *at > kLiveStaleMs) return std::nullopt;
  LiveState s;
  s.at = *at;
  s.tps = reply::number(*v, "tps");
  s.mspt = reply::number(*v, "mspt");
  s.memoryMib = reply::count(*v, "memoryMib");
  s.maxMemoryMib = reply::count(*v, "maxMemoryMib");
  s.chunks = reply::count(*v, "chunks");
  s.entities = reply::count(*v, "entities");
  // The lists keep the order of the file; nothing is sorted here, so "most first" rests on the
  // add-on.
  s.entityKinds = elements<EntityKind>(*v, "entityKinds");
  s.hotspots = elements<Hotspot>(*v, "hotspots");
  s.worlds = elements<LiveWorld>(*v, "worlds");
  s.players = elements<LivePlayer>(*v, "players");
  return s;
}

// A blank or cut-off line gives nullopt, which lets a caller skip it and go on with the next one.
std::optional<GameEvent> GameEvent::from_event_line(std::string_view line) {
  auto v = parse_text(trim(line));
  if (!v) return std::nullopt;
  auto at = reply::count(*v, "at");
  auto kind = reply::non_empty_text(*v, "kind");
  if (!at || !kind) return std::nullopt;
  GameEvent e;
  e.at = *at;
  e.kind = std::move(*kind);
  // An empty name counts as absent, so `player` is never an engaged but empty string.
  e.player = reply::non_empty_text(*v, "player");
  e.world = reply::non_empty_text(*v, "world");
  e.x = reply::number(*v, "x");
  e.y = reply::number(*v, "y");
  e.z = reply::number(*v, "z");
  e.tps = reply::number(*v, "tps");
  e.mspt = reply::number(*v, "mspt");
  e.memoryMib = reply::count(*v, "memoryMib");
  e.players = reply::count(*v, "players");
  e.chunks = reply::count(*v, "chunks");
  e.entities = reply::count(*v, "entities");
  e.from = reply::count(*v, "from");
  e.placed = block_counts(*v, "placed");
  e.broken = block_counts(*v, "broken");
  return e;
}

std::optional<CommandNode> CommandNode::from_addon_json(const json::Value& e) {
  auto kind = reply::text(e, "kind");
  if (!kind) return std::nullopt;
  CommandNode n;
  n.kind = std::move(*kind);
  n.name = reply::text(e, "name");
  // The add-on writes positions as digit strings; a number element is not
  // one of its positions and is dropped.
  if (const json::Value* list = reply::find(e, "children"); list && list->is_array()) {
    for (const auto& child : *list) {
      // Has to come before get_ref, which throws on an element that is not a string.
      if (!child.is_string()) continue;
      // "12" becomes position 12, and text that is no whole number is skipped. The position is not
      // compared with the size of the node list, which a single node cannot see.
      if (auto at = parse_whole_number<uint64_t>(child.get_ref<const std::string&>())) n.children.push_back(*at);
    }
  }
  n.redirect = reply::count(e, "redirect");
  // Without the key a command is taken not to end at this node.
  n.run = reply::flag(e, "run").value_or(false);
  n.from = reply::text(e, "from");
  return n;
}

std::optional<ServerCommand> ServerCommand::from_addon_json(const json::Value& e) {
  auto name = reply::text(e, "name");
  if (!name) return std::nullopt;
  return ServerCommand{std::move(*name), reply::text(e, "usage"), reply::text(e, "from"),
                       reply::texts(e, "args")};
}

CommandBook CommandBook::from_commands_json(std::string_view text) {
  CommandBook book;
  auto v = parse_text(text);
  if (!v) return book;
  // The two lists are read independently: a file with only "commands" leaves `nodes` empty and
  // fills `flat`.
  book.nodes = elements<CommandNode>(*v, "nodes");
  book.flat = elements<ServerCommand>(*v, "commands");
  return book;
}

namespace {

// "YYYY-MM-DD" with a month of 01 to 12 and a day of 01 to 31.
bool is_date_text(std::string_view day) {
  // The length comes first, since the fixed indexes below rely on ten characters.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  // Checks each position but the dashes at 4 and 7, so the arithmetic below sees digits only.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  // For "2024-13-01" the month is 1 * 10 + 3 = 13, which is refused.
  int month = (day[5] - '0') * 10 + (day[6] - '0'), date = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

}  // namespace

std::optional<std::string> event_day_from_file_name(std::string_view file_name) {
  constexpr std::string_view prefix = "events-", suffix = ".jsonl";
  // Prefix and suffix take 7 + 6 = 13 characters, so the length test keeps the subtraction below
  // from going under zero. "events-2024-05-01.jsonl" has 23 and leaves the 10 of the day.
  if (file_name.size() < prefix.size() + suffix.size() || !file_name.starts_with(prefix) || !file_name.ends_with(suffix))
    return std::nullopt;
  // only dates: any other name would sort before every real day
  std::string_view day = file_name.substr(prefix.size(), file_name.size() - prefix.size() - suffix.size());
  if (!is_date_text(day)) return std::nullopt;
  // Copied, because `day` only points into the caller's file name.
  return std::string(day);
}

bool event_matches_player(std::string_view filter, const GameEvent& event) {
  if (filter.empty()) return true;
  // Matches any part of the name, lower-casing only the event's side: "ste" finds "Steve", while a
  // filter of "Ste" would find nothing. An event without a player passes only the empty filter.
  return event.player && lowercase(*event.player).find(filter) != std::string::npos;
}

}  // namespace ov
