// server.properties as text and the catalogue's judgement of each value.
#include <gtest/gtest.h>

#include "core/list_orders.hpp"
#include "json/json.hpp"
#include "live/properties.hpp"

namespace ov::live {
namespace {

// Turns literals into entries in the order written. Repeated and empty keys are kept, as the
// parser is expected to keep them.
std::vector<PropertyEntry> pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<PropertyEntry> out;
  for (auto [k, v] : list) out.push_back({k, v});
  return out;
}

TEST(PropertiesText, LinesBecomePairsInFileOrder) {
  std::string text =
      "#Minecraft server properties\r\n"
      "   ! old comment\n"
      "motd=Hello: World\r\n"
      "a:b=c\n"
      "a:b\n"
      "  \t \n"
      "no separator here\n"
      "pvp=true   \n"
      "level-name   = world\n"
      "=empty key\n"
      "pvp=false\n"
      "escaped=A\\=B\\:C\\\\D\n"
      "accent=caf\\u00e9 \\u00E9\n"
      "odd=\\u00g1|\\ud800|x\\u12";
  EXPECT_EQ(parse_properties(text), pairs({{"motd", "Hello: World"},
                                           {"a:b", "c"},
                                           {"a", "b"},
                                           {"pvp", "true"},
                                           {"level-name", "world"},
                                           {"", "empty key"},
                                           {"pvp", "false"},
                                           {"escaped", "A=B:C\\D"},
                                           {"accent", "café é"},
                                           {"odd", "u00g1|ud800|xu12"}}));
}

TEST(PropertiesText, ValuesRoundTrip) {
  struct Case {
    const char* written;  // as in the file
    const char* value;    // as read
  } cases[] = {
      {"A\\=B\\:C\\\\D", "A=B:C\\D"},
      {"tab\\there\\nline\\rcr", "tab\there\nline\rcr"},
      {"caf\u00e9 #! spaced", "caf\u00e9 #! spaced"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unescape_property_value(c.written), c.value) << c.written;
    EXPECT_EQ(escape_property_value(c.value), c.written) << c.written;
    // The third check goes through a whole rendered line, so it also covers the separators and the
    // trimming of the parser.
    EXPECT_EQ(parse_properties(render_properties({{"k", c.value}}, false)), pairs({{"k", c.value}})) << c.written;
  }
  EXPECT_EQ(unescape_property_value("\\u+0e9"), "é") << "the number reader takes a sign";
  // A backslash with nothing after it is kept as it is.
  EXPECT_EQ(unescape_property_value("end\\"), "end\\");
  // \f is a form feed. Before a space or a # the backslash is simply dropped.
  EXPECT_EQ(unescape_property_value("\\f\\ \\#"), "\f #");
}

TEST(PropertiesText, RenderingKeepsOrderOrSortsBytes) {
  // Keys and values are trimmed when written, and the pairs whose key is blank after that, "  "
  // and "", are left out.
  auto given = pairs({{"rcon.port", "25575"}, {" max-tick-time ", " 60000 "}, {"  ", "x"}, {"max-players", "20"},
                      {"rcon.password", "p=w"}, {"", "y"}});
  EXPECT_EQ(render_properties(given, false), "rcon.port=25575\nmax-tick-time=60000\nmax-players=20\nrcon.password=p\\=w\n");
  EXPECT_EQ(render_properties(given, true), "max-players=20\nmax-tick-time=60000\nrcon.password=p\\=w\nrcon.port=25575\n");
  // No pairs still give one line end, not an empty text.
  EXPECT_EQ(render_properties({}, false), "\n");
}

TEST(PropertyCatalogue, ValidateTexts) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;  // "" = accepted
  } cases[] = {
      {"server-port", "1", ""},
      {"server-port", "65535", ""},
      {"server-port", "+25565", ""},
      {"server-port", "0008", ""},
      {"server-port", "0", "server-port는 1 이상이어야 해요."},
      {"server-port", "65536", "server-port는 65535 이하여야 해요."},
      {"server-port", "70000", "server-port는 65535 이하여야 해요."},
      {"server-port", "25 565", "server-port에는 숫자만 입력할 수 있어요. 지금 값: 25 565"},
      {"server-port", "-", "server-port에는 숫자만 입력할 수 있어요. 지금 값: -"},
      {"server-port", "", "server-port에는 숫자만 입력할 수 있어요. 지금 값: "},
      {"server-port", "9223372036854775808", "server-port에는 숫자만 입력할 수 있어요. 지금 값: 9223372036854775808"},
      {"max-players", "-9223372036854775808", "max-players는 1 이상이어야 해요."},
      {"network-compression-threshold", "-1", ""},
      {"max-world-size", "29999984", ""},
      {"max-world-size", "29999985", "max-world-size는 29999984 이하여야 해요."},
      {"pvp", "yes", "pvp는 true 또는 false만 입력할 수 있어요."},
      {"pvp", "True", "pvp는 true 또는 false만 입력할 수 있어요."},
      {"difficulty", "Hard", "difficulty에는 peaceful, easy, normal, hard 중 하나만 입력할 수 있어요."},
      {"level-type", "minecraft:flat", ""},
      {"level-type", "flat",
       "level-type에는 minecraft:normal, minecraft:flat, minecraft:large_biomes, minecraft:amplified, "
       "minecraft:single_biome_surface 중 하나만 입력할 수 있어요."},
      {"motd", "a\nb", "motd에는 줄 바꿈을 입력할 수 없어요."},
      {"motd", "a\rb", "motd에는 줄 바꿈을 입력할 수 없어요."},
      {"level-seed", "", ""},
      {"Server-Port", "not a number\n", ""},
      {"my-plugin-key", "anything", ""},
  };
  for (const Case& c : cases) {
    auto error = validate_property(c.key, c.value);
    // No error becomes "", the mark for an accepted value in the table. 9223372036854775808 is one
    // more than an int64_t holds and is refused as no number, while -9223372036854775808 just fits
    // and fails on the minimum. Keys are matched by case, so "Server-Port" is unknown and even a
    // line break in its value passes.
    EXPECT_EQ(error.value_or(""), c.error) << c.key << "=" << c.value;
  }
}

TEST(PropertyCatalogue, RowsOfKnownAndUnknownKeys) {
  // For a known key the kind comes from the catalogue, so pvp stays a toggle although "yes" is no
  // valid value. Describing a value does not check it.
  EXPECT_EQ(json::to_compact(describe_property("pvp", "yes")),
            R"({"key":"pvp","value":"yes","kind":"toggle","options":[],"min":null,"max":null,"common":true})");
  EXPECT_EQ(json::to_compact(describe_property("server-port", "25565")),
            R"({"key":"server-port","value":"25565","kind":"number","options":[],"min":1,"max":65535,"common":true})");
  PropertyInfo difficulty = describe_property("difficulty", "easy");
  EXPECT_EQ(difficulty.kind, ValueKind::Choice);
  EXPECT_EQ(difficulty.options, (std::vector<std::string>{"peaceful", "easy", "normal", "hard"}));
  // For an unknown key the value decides: exactly "true" or "false" makes a toggle, and other
  // spellings such as "FALSE" or "1" are text.
  struct Case {
    const char* value;
    ValueKind kind;
  } unknown[] = {{"false", ValueKind::Toggle}, {"true", ValueKind::Toggle}, {"FALSE", ValueKind::Text}, {"1", ValueKind::Text}};
  for (const Case& c : unknown) {
    PropertyInfo row = describe_property("custom-key", c.value);
    EXPECT_EQ(row.kind, c.kind) << c.value;
    EXPECT_FALSE(row.common);
    EXPECT_FALSE(row.min || row.max);
  }
}

TEST(PropertyCatalogue, KeysThatWouldBreakTheirLineAreRefused) {
  // A line break would start a second line, = or : would end the key too early, and a leading # or
  // ! would turn the pair into a comment.
  for (const char* key : {"a\nb", "a\rb", "a=b", "a:b", "#comment", "!bang"})
    EXPECT_EQ(check_property_key(key).value_or(""), kBadPropertyKey) << key;
  // Inside a key # and ! do no harm, because they start a comment just at the beginning of a line.
  for (const char* key : {"motd", "rcon.password", "a#b", "a!b", "with space"})
    EXPECT_FALSE(check_property_key(key)) << key;
}

}  // namespace
}  // namespace ov::live
