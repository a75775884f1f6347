// The companion add-on's files read tolerantly, and the results written with
// absent optionals left out.
#include "records/live.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/round_trip.hpp"

namespace ov {
namespace {

using test::fixture_json;
using test::fixture_text;

// Must equal the "at" of the live.json fixture; the tests for staleness count their limits from
// it, so changing only one of the two shifts them.
constexpr uint64_t kLiveAt = 1767225600000;

// Gives a value to each optional number and at least one element to each list, so a field lost in
// the round trip is noticed. A new field of LiveState should be set here as well.
LiveState full_state() {
  LiveState s;
  s.at = kLiveAt;
  s.tps = 19.5;
  s.mspt = 23.25;
  s.memoryMib = 2048;
  s.maxMemoryMib = 4096;
  s.chunks = 812;
  s.entities = 1430;
  s.entityKinds = {{"minecraft:item", 640}};
  s.hotspots = {{"world", -12, 40, 310, "minecraft:item"}};
  s.worlds = {{"world", 700, 1300}};
  s.players = {{"Steve", "world", 10.5, 64, -3.25, 20, 17, 35}};
  return s;
}

TEST(LiveRecords, RoundTrip) {
  // Filled by position, with the start of the covered time span after the counts and the two block
  // maps last. A member inserted in the middle would shift the values that follow it.
  GameEvent event{1777593720000, "blocks", "Alex", "world", 1.5, 64, -2, 19.5, 21.25, 2100, 3, 800, 1200,
                  1777593600000, std::map<std::string, uint64_t>{{"STONE", 3}}, std::map<std::string, uint64_t>{{"DIRT", 1}}};
  CommandNode node{"literal", "difficulty", {5, 6}, 0, true, "minecraft"};
  ServerCommand command{"difficulty", "difficulty (peaceful|easy|normal|hard)", "minecraft", {"easy"}};
  // The elements are also passed one by one, so a failure can be traced to a single record type
  // and not only to the state around it.
  test::expect_round_trips(full_state().players[0], full_state().worlds[0], full_state().entityKinds[0],
                           full_state().hotspots[0], full_state(), event, node, command,
                           CommandBook{{node}, {command}});
}

// One bad element costs only itself, never the whole state. The lists differ in how strict they
// are: a hotspot with a bad number is dropped, while a player with a name is kept and its bad
// numbers become 0.
TEST(LiveRecords, ReadsTheLiveFileElementByElement) {
  auto state = LiveState::from_live_json(fixture_text("live/live.json"), kLiveAt + 1000);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->tps, 19.5);
  EXPECT_EQ(state->memoryMib, 2048u);
  // the zombie's count is -1: left out
  EXPECT_EQ(state->entityKinds, (std::vector<EntityKind>{{"minecraft:item", 640}, {"minecraft:cow", 55}}));
  // x 3.5 and a missing count are left out; a hotspot without world or top reads
  EXPECT_EQ(state->hotspots, (std::vector<Hotspot>{{"world", -12, 40, 310, "minecraft:item"},
                                                   {std::nullopt, 7, -9, 44, std::nullopt}}));
  EXPECT_EQ(state->worlds, (std::vector<LiveWorld>{{"world", 700, 1300}}));
  // Alex: x given as a string counts 0, health 20.0 is no integer; the nameless element is dropped
  EXPECT_EQ(state->players, (std::vector<LivePlayer>{{"Steve", "world", 10.5, 64, -3.25, 20, 17, 35},
                                                     {"Alex", std::nullopt, 0, 0, 0, 0, 0, 0}}));
}

TEST(LiveRecords, StaleOrBrokenLiveFilesGiveNoState) {
  std::string text = fixture_text("live/live.json");
  // The age limit is 15000 and inclusive: at 15000 the state is still given, at 15001 it is not. A
  // reading from the future counts as fresh; the times are unsigned, so a plain now minus at would
  // wrap to a huge age there. Beyond that, "at" must be a non-negative integer and players must be
  // an array.
  struct Case {
    std::string text;
    uint64_t now;
    bool fresh;
  } cases[] = {
      {text, kLiveAt + 15000, true},
      {text, kLiveAt + 15001, false},
      {text, kLiveAt - 60000, true},  // a clock behind the add-on's
      {R"({"at":1000,"players":[]})", 1000, true},
      {R"({"at":1000,"players":{}})", 1000, false},
      {R"({"at":1000.0,"players":[]})", 1000, false},
      {R"({"at":-1,"players":[]})", 0, false},
      {R"({"players":[]})", 0, false},
      {R"([1000])", 1000, false},
      {"{\"at\":1000,", 1000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiveState::from_live_json(c.text, c.now).has_value(), c.fresh) << c.text << " at " << c.now;
}

// Only at and players decide whether there is a state. Everything else of a wrong type is treated
// as absent: the text "20" is not converted to a number, and -4 is not raised to 0.
TEST(LiveRecords, OptionalListsAndNumbersFallBack) {
  auto state = LiveState::from_live_json(
      R"({"at":5,"tps":"20","mspt":null,"memoryMib":-4,"chunks":1.5,"entityKinds":{},"hotspots":3,"players":[]})", 5);
  ASSERT_TRUE(state);
  // Comparing with a state that has only its time set checks all remaining fields at once.
  EXPECT_EQ(*state, (LiveState{5}));
}

// Optional values without content lose their key here, also inside a player, whereas the lists are
// always written, even when empty. A reader of this output must expect missing keys rather than
// null.
TEST(LiveRecords, AbsentOptionalsAreLeftOutOfBothTargets) {
  LiveState state{1234};
  state.maxMemoryMib = 4096;
  state.players = {{"Steve", std::nullopt, 1, 2, 3, 20, 20, 9}};
  EXPECT_EQ(json::to_compact(state),
            R"({"at":1234,"maxMemoryMib":4096,"entityKinds":[],"hotspots":[],"worlds":[],)"
            R"("players":[{"name":"Steve","x":1.0,"y":2.0,"z":3.0,"health":20,"food":20,"ping":9}]})");
  EXPECT_EQ(json::to_text(json::to_value(state)),
            R"({"at":1234,"entityKinds":[],"hotspots":[],"maxMemoryMib":4096,)"
            R"("players":[{"food":20,"health":20,"name":"Steve","ping":9,"x":1.0,"y":2.0,"z":3.0}],"worlds":[]})");
  EXPECT_EQ(json::to_compact(Hotspot{std::nullopt, 1, 2, 3, std::nullopt}), R"({"x":1,"z":2,"count":3})");
  // read_live without a fresh state
  EXPECT_EQ(json::to_compact(std::optional<LiveState>{}), "null");
  // Leaving out applies to fields only: an absent state as a whole is still written as null.
  EXPECT_TRUE(json::to_value(std::optional<LiveState>{}).is_null());
}

TEST(LiveRecords, EventLinesOfADay) {
  std::string text = fixture_text("live/events-2026-05-01.jsonl");
  std::vector<GameEvent> events;
  // Walks the text line by line, including a last line without a newline. For "a\nb" the first end
  // is 1 and start becomes 2; then no newline is found, end becomes the size 3, and start at 4
  // ends the loop.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A line that gives no event is skipped and the rest of the day is still read.
    if (auto e = GameEvent::from_event_line(std::string_view(text).substr(start, end - start)))
      events.push_back(*e);
    start = end + 1;
  }
  // The checks below index up to events[4], so the test must stop if fewer were read.
  ASSERT_EQ(events.size(), 5u);
  // Texts and maps that this kind of event does not carry have no key at all, instead of being
  // written as null.
  EXPECT_EQ(json::to_compact(events[1]),
            R"({"at":1777593660000,"kind":"perf","tps":19.8,"mspt":21.5,"memoryMib":2100,"players":3,)"
            R"("chunks":800,"entities":1200})");
  // placed is written in byte order of the block names; a map with no count read is absent
  EXPECT_EQ(json::to_compact(events[2]),
            R"({"at":1777593720000,"kind":"blocks","player":"Alex","from":1777593600000,"placed":{"DIRT":5,"STONE":3}})");
  // an empty player text and a world that is no text are absent
  EXPECT_EQ(json::to_compact(events[3]), R"({"at":1777593840000,"kind":"chat"})");
  EXPECT_EQ(events[4].player, "Steve");  // the line ended in a carriage return
}

TEST(LiveRecords, CommandBookChildrenAreDigitStrings) {
  CommandBook book = CommandBook::from_commands_json(fixture_text("live/commands.json"));
  // Leaving out a node moves the later ones up, while the positions stored in children are kept as
  // read: the root still says 2 and 3.
  ASSERT_EQ(book.nodes.size(), 5u);  // the node without kind is left out
  // "2" and "+3" are positions; 1, 4.0, -1, "-1", "+", "" and "x" are not
  EXPECT_EQ(book.nodes[0], (CommandNode{"root", std::nullopt, {2, 3}, std::nullopt, false, std::nullopt}));
  EXPECT_TRUE(book.nodes[1].children.empty()) << "a number is no position";
  EXPECT_EQ(book.nodes[2], (CommandNode{"literal", "execute", {}, 0, false, std::nullopt}));  // run "true" is no boolean
  EXPECT_EQ(book.nodes[3].name, "gamemode");  // moved up by one
  EXPECT_TRUE(book.nodes[3].children.empty());
  // args is read from its own list and not worked out from usage: "normal" stands in the usage
  // text but not in the arguments.
  EXPECT_EQ(book.flat, (std::vector<ServerCommand>{
                           {"difficulty", "difficulty (peaceful|easy|normal|hard)", std::nullopt, {"peaceful", "easy", "hard"}},
                           {"spark", std::nullopt, "spark", {}}}));
  // Unlike hotspots and events, nodes and commands keep the key of an absent optional and write
  // null.
  EXPECT_EQ(json::to_compact(book.nodes[0]),
            R"({"kind":"root","name":null,"children":[2,3],"redirect":null,"run":false,"from":null})");
  EXPECT_EQ(json::to_compact(book.flat[1]), R"({"name":"spark","usage":null,"from":"spark","args":[]})");
}

// Empty text, broken JSON, a wrong top level and lists of a wrong type all give the same empty
// book. There is no error to tell them apart from a server without commands.
TEST(LiveRecords, CommandFilesThatAreNoBook) {
  for (std::string_view text : {"", "nope", "[]", R"({"nodes":{},"commands":7})"})
    EXPECT_EQ(CommandBook::from_commands_json(text), CommandBook{}) << text;
}

TEST(LiveRecords, EventDayFromFileName) {
  // The prefix, the suffix and the zero-padded digits must match exactly, including case, and
  // month and day are checked for range: 13 and 00 are refused. The name with the byte \xff shows
  // that text which isn't valid UTF-8 gives no day either.
  struct Case {
    std::string name;
    std::optional<std::string> day;
  } cases[] = {
      {"events-2026-05-01.jsonl", "2026-05-01"},
      {"events-1999-12-31.jsonl", "1999-12-31"},
      // only a date names a day: anything else would sort before every real one
      {"events-.jsonl", std::nullopt},
      {"events-x.jsonl", std::nullopt},
      {"events-zzzz-01-01.jsonl", std::nullopt},
      {"events-2026-13-01.jsonl", std::nullopt},
      {"events-2026-05-00.jsonl", std::nullopt},
      {"events-2026-5-1.jsonl", std::nullopt},
      {"events-2026-05-01 .jsonl", std::nullopt},
      {"events-\xff.jsonl", std::nullopt},
      {"events-2026-05-01.json", std::nullopt},
      {"Events-2026-05-01.jsonl", std::nullopt},
      {"events.jsonl", std::nullopt},
      {"live.json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(event_day_from_file_name(c.name), c.day) << c.name;
}

// The filter ignores case and accepts a part of the name, as "ste" for "Steve". An empty filter
// lets everything through, even events without a player, which any other filter leaves out.
TEST(LiveRecords, PlayerFilter) {
  GameEvent steve{1, "join", "Steve"};
  GameEvent nobody{2, "perf"};
  GameEvent greek{3, "join", "ΟΔΥΣΣΕΥΣ"};
  EXPECT_TRUE(event_matches_player("ste", steve));
  EXPECT_FALSE(event_matches_player("ste", nobody));
  EXPECT_TRUE(event_matches_player("", steve));
  EXPECT_TRUE(event_matches_player("", nobody));
  EXPECT_FALSE(event_matches_player("alex", steve));
  // Lowering letter by letter would turn the last Σ into σ and miss the typed ς; the match needs
  // lowering that knows the end of a word.
  EXPECT_TRUE(event_matches_player("οδυσσευς", greek));  // the final sigma lowers to ς
}

}  // namespace
}  // namespace ov
