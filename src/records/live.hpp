#pragma once
// What the companion add-on writes into its data folder (live.json, the daily
// event logs, commands.json), read tolerantly and handed on as command
// results. The application never writes these records into that folder.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace ov {

struct LivePlayer {
  std::string name;
  std::optional<std::string> world;
  double x = 0;
  double y = 0;
  double z = 0;
  int64_t health = 0;
  int64_t food = 0;
  int64_t ping = 0;

  bool operator==(const LivePlayer&) const = default;
  static std::optional<LivePlayer> from_addon_json(const json::Value& element);
};

struct LiveWorld {
  std::string name;
  uint64_t chunks = 0;
  uint64_t entities = 0;

  bool operator==(const LiveWorld&) const = default;
  static std::optional<LiveWorld> from_addon_json(const json::Value& element);
};

struct EntityKind {
  std::string type;
  uint64_t count = 0;

  bool operator==(const EntityKind&) const = default;
  static std::optional<EntityKind> from_addon_json(const json::Value& element);
};

struct Hotspot {
  std::optional<std::string> world;
  int64_t x = 0;  // chunk coordinates
  int64_t z = 0;
  uint64_t count = 0;
  std::optional<std::string> top;

  bool operator==(const Hotspot&) const = default;
  static std::optional<Hotspot> from_addon_json(const json::Value& element);
};

// A live.json older than this (against `at`) means the server has stopped.
inline constexpr uint64_t kLiveStaleMs = 15000;

struct LiveState {
  uint64_t at = 0;  // milliseconds since 1970
  std::optional<double> tps;
  std::optional<double> mspt;
  std::optional<uint64_t> memoryMib;
  std::optional<uint64_t> maxMemoryMib;
  std::optional<uint64_t> chunks;
  std::optional<uint64_t> entities;
  std::vector<EntityKind> entityKinds;
  std::vector<Hotspot> hotspots;
  std::vector<LiveWorld> worlds;
  std::vector<LivePlayer> players;

  bool operator==(const LiveState&) const = default;

  // The text of live.json, or nothing when it is no state or one stale at
  // `now_ms`.
  static std::optional<LiveState> from_live_json(std::string_view text, uint64_t now_ms);
};

// One line of an event log; which fields are filled depends on `kind`.
struct GameEvent {
  uint64_t at = 0;  // milliseconds since 1970
  std::string kind;
  std::optional<std::string> player;
  std::optional<std::string> world;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> z;
  std::optional<double> tps;
  std::optional<double> mspt;
  std::optional<uint64_t> memoryMib;
  std::optional<uint64_t> players;
  std::optional<uint64_t> chunks;
  std::optional<uint64_t> entities;
  std::optional<uint64_t> from;
  std::optional<std::map<std::string, uint64_t>> placed;
  std::optional<std::map<std::string, uint64_t>> broken;

  bool operator==(const GameEvent&) const = default;

  static std::optional<GameEvent> from_event_line(std::string_view line);
};

struct CommandNode {
  std::string kind;  // "root", "literal" or "argument"
  std::optional<std::string> name;
  std::vector<uint64_t> children;  // positions in CommandBook::nodes
  std::optional<uint64_t> redirect;
  bool run = false;
  std::optional<std::string> from;

  bool operator==(const CommandNode&) const = default;
  static std::optional<CommandNode> from_addon_json(const json::Value& element);
};

struct ServerCommand {
  std::string name;
  std::optional<std::string> usage;
  std::optional<std::string> from;
  std::vector<std::string> args;

  bool operator==(const ServerCommand&) const = default;
  static std::optional<ServerCommand> from_addon_json(const json::Value& element);
};

struct CommandBook {
  std::vector<CommandNode> nodes;
  std::vector<ServerCommand> flat;  // filled from the add-on's "commands"

  bool operator==(const CommandBook&) const = default;

  // Text that is not JSON gives an empty book.
  static CommandBook from_commands_json(std::string_view text);
};

// "events-<YYYY-MM-DD>.jsonl" -> the day; any other name (no date, a date
// that cannot be, bytes that are no text) -> nothing.
std::optional<std::string> event_day_from_file_name(std::string_view file_name);

// `filter` is already lower-cased by the caller; empty passes everything.
bool event_matches_player(std::string_view filter, const GameEvent& event);

}  // namespace ov

OV_RECORD(ov::LivePlayer);
OV_RECORD(ov::LiveWorld);
OV_RECORD(ov::EntityKind);
OV_RECORD(ov::Hotspot);
OV_RECORD(ov::LiveState);
OV_RECORD(ov::GameEvent);
OV_RECORD(ov::CommandNode);
OV_RECORD(ov::ServerCommand);
OV_RECORD(ov::CommandBook);
