// Reading store text: the failure texts and places that reach the user.
#include <gtest/gtest.h>

#include "json/json.hpp"

namespace ov::test_records {

// All five fields are required, and their order matters too: in array form `["a","b","c","d",1]`
// fills the four strings and then createdAt, so a shorter row is refused with its length.
struct HistoryRow {
  std::string serverId, fromVersion, toVersion, previousJar;
  uint64_t createdAt = 0;
};
// Holds one field for each way a key may be absent: port must be there, count and note fall back
// to the initialisers written here, and label stays empty.
struct Limits {
  uint16_t port = 0;
  uint32_t count = 0;
  std::optional<std::string> label;
  std::string note = "none";
};
// A record holding a list of itself, so a text can nest as deep as a test asks. std::vector may be
// a member while Node is still incomplete.
struct Node {
  std::vector<Node> children;
};

}  // namespace ov::test_records

using namespace ov::test_records;

// Declared at global scope with bare names, which the using directive above resolves. The failure
// texts name a type the same way, without its namespace.
OV_RECORD(HistoryRow);
OV_RECORD(Limits);
OV_RECORD(Node);

// The order of the fields here is behaviour. When several required keys are absent the first one
// listed is reported: a row with just serverId fails on fromVersion, not on toVersion.
OV_DEFINE_RECORD(HistoryRow, "",
  OV_FIELD(serverId, Required, ""), OV_FIELD(fromVersion, Required, ""),
  OV_FIELD(toVersion, Required, ""), OV_FIELD(previousJar, Required, ""),
  OV_FIELD(createdAt, Required, ""))
OV_DEFINE_RECORD(Limits, "",
  OV_FIELD(port, Required, ""), OV_FIELD(count, Defaulted, ""),
  OV_FIELD(label, Optional, ""), OV_FIELD(note, Defaulted, ""))
OV_DEFINE_RECORD(Node, "", OV_FIELD(children, Defaulted, ""))

namespace ov::json {
namespace {

// Turns a result into one comparable string. A text that reads although it should fail yields
// "(read)", so the case shows a plain mismatch and error() is not asked of a success.
template <class T>
std::string error_of(std::string_view text) {
  auto result = parse_json<T>(text);
  return result ? std::string("(read)") : result.error();
}

TEST(TextRoad, FailureTextsCarryTheirPlace) {
  using Rows = std::vector<HistoryRow>;
  // Texts are compared whole, place included. The column counts the bytes taken on that line: in
  // the duplicate case the second `"serverId"` ends at byte 27. A value refused before it is taken
  // keeps the earlier count, so `{}` gives column 0.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n  ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"serverId":"a","serverId":"a"}])", "duplicate field `serverId` at line 1 column 27"},
      {"[\n  {\n    \"serverId\": \"a\"\n  }\n]", "missing field `fromVersion` at line 4 column 3"},
      {R"([["a","b"]])", "invalid length 2, expected struct HistoryRow with 5 elements at line 1 column 10"},
      {R"([["a","b","c","d",1,2]])", "trailing characters at line 1 column 21"},
      {R"([["a","b","c","d",1,]])", "trailing comma at line 1 column 21"},
      {R"([null])", "invalid type: null, expected struct HistoryRow at line 1 column 5"},
      {R"([{"serverId":null}])", "invalid type: null, expected a string at line 1 column 17"},
      {R"([{"serverId":"a" "x"}])", "expected `,` or `}` at line 1 column 18"},
      {R"([{"serverId" "a"}])", "expected `:` at line 1 column 14"},
      {R"([{"serverId":"a",}])", "trailing comma at line 1 column 18"},
      {R"([{serverId:1}])", "key must be a string at line 1 column 3"},
      {R"([{"serverId":"a\q"}])", "invalid escape at line 1 column 17"},
      {"[{\"serverId\":\"a\tb\"}]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 16"},
      {R"([{"serverId":"ab)", "EOF while parsing a string at line 1 column 16"},
      {R"([{"serverId":"a")", "EOF while parsing an object at line 1 column 16"},
      {R"([{"serverId":nul}])", "expected ident at line 1 column 17"},
      {R"([{"x":tru}])", "expected ident at line 1 column 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Rows>(c.text), c.error) << c.text;

  using Maps = std::vector<std::map<std::string, std::string>>;
  // Text maps accept free keys, so the first element reads cleanly and the failure comes from what
  // follows it. After a comma (byte 11) a value is awaited; without one (byte 10) the list itself
  // is unfinished.
  Case lists[] = {
      {R"([{"a":"b"},)", "EOF while parsing a value at line 1 column 11"},
      {R"([{"a":"b"})", "EOF while parsing a list at line 1 column 10"},
      {R"([{"a":"b"} {}])", "expected `,` or `]` at line 1 column 12"},
      {R"([{"a":"b"},])", "trailing comma at line 1 column 12"},
  };
  for (const auto& c : lists) EXPECT_EQ(error_of<Maps>(c.text), c.error) << c.text;
}

TEST(TextRoad, NumbersAreCheckedAgainstTheFieldWidth) {
  // The range check reports the integer as written, while a float is shown in the writer's form,
  // so 1e3 appears as `1000.0`. Even a whole float such as 1.0 is refused for an integer field.
  // For 70000 the place is its last digit, byte 13.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"port":1,"count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {R"({"port":1,"count":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 21"},
      {R"({"port":"8"})", "invalid type: string \"8\", expected u16 at line 1 column 11"},
      {R"({"port":true})", "invalid type: boolean `true`, expected u16 at line 1 column 12"},
      {R"({"port":[1]})", "invalid type: sequence, expected u16 at line 1 column 8"},
      {R"({"port":01})", "invalid number at line 1 column 10"},
      {R"({"port":1.})", "invalid number at line 1 column 11"},
      {R"({"port":1e})", "invalid number at line 1 column 11"},
      {R"({"port":-})", "invalid number at line 1 column 10"},
      {R"({"port":1e999})", "number out of range at line 1 column 13"},
      {R"({"port":1,"note":null})", "invalid type: null, expected a string at line 1 column 21"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Limits>(c.text), c.error) << c.text;
}

TEST(TextRoad, DefaultsOptionalsAndSkippedKeys) {
  // The unknown key `comment` stands here twice with different kinds of value: skipped keys are
  // not held to the duplicate check that record fields get.
  auto read = parse_json<Limits>(R"({"comment":[1,{"a":[[]]}],"port":8,"label":null,"comment":2})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->port, 8);
  EXPECT_EQ(read->count, 0u);
  EXPECT_FALSE(read->label);
  EXPECT_EQ(read->note, "none") << "a missing defaulted key keeps the record's own default";

  // After port, count may be missing because it is defaulted, but label at index 2 may not. That
  // is why the text says length 2 although the array holds one element.
  auto array = parse_json<Limits>(R"([9])");
  ASSERT_FALSE(array) << "an optional field is not defaulted in the array form";
  EXPECT_EQ(array.error(), "invalid length 2, expected struct Limits with 4 elements at line 1 column 3");
}

TEST(TextRoad, NestingStopsAtTheBudget) {
  // Builds `depth` records, each the one child of the record before it. Every opening piece
  // `{"children":[` is 13 characters long, which the column below depends on.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"children":[)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
  };
  // every record and list takes a level: 63 records hold 126 open levels
  EXPECT_TRUE(parse_json<Node>(nested(63)));
  // The 64th record opens level 127 and its list would be level 128, which is refused at the
  // bracket: 64 × 13 = column 832.
  auto deep = parse_json<Node>(nested(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 832");

  // a skipped value is not bound by the budget
  std::string wide = R"({"skip":)" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_TRUE(parse_json<Node>(wide));
}

TEST(TextRoad, StringsDecodeEscapes) {
  auto read = parse_json<std::map<std::string, std::string>>(
      R"({"a":"\u00e9\ud83d\ude00\n\/","a":"later","b":"한글"})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->at("a"), "later") << "a repeated key of a text map keeps the later value";
  EXPECT_EQ(read->at("b"), "한글");
  auto escapes = parse_json<std::string>(R"("\u00e9\ud83d\ude00\n\/")");
  ASSERT_TRUE(escapes);
  EXPECT_EQ(*escapes, "é😀\n/");
  // Column 8 is the closing quote, found where the second half of the pair had to begin.
  EXPECT_EQ(error_of<std::string>(R"("\ud83d")"), "lone leading surrogate in hex escape at line 1 column 8");
}

TEST(TextRoad, EveryByteThatNeedsAnEscapeIsEscapedWhereverItStands) {
  // long texts are scanned eight bytes at a time: each place of a step is tried
  for (std::string_view odd : {"\"", "\\", "\n", "\x01", "\x1f", "\t", "\x7f", "\xc3\xa9", "\x1b[0m"}) {
    // The text is 17 filler bytes plus the odd piece, which moves from the very start to the very
    // end. Eighteen places cover each offset within an eight-byte step at least twice, and also
    // the tail that fills no whole step.
    for (size_t at = 0; at < 18; ++at) {
      std::string text = std::string(at, 'a') + std::string(odd) + std::string(17 - at, 'b');
      std::string written = to_compact(text);
      // The cast is needed where char is signed: the bytes of é would be negative there and fail
      // the comparison.
      for (char c : written) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control byte at " << at;
      auto back = parse_json<std::string>(written);
      ASSERT_TRUE(back) << written;
      EXPECT_EQ(*back, text) << at;
    }
  }
  // The quote sits at index 10, inside the second step, with too few bytes after it to fill that
  // step.
  EXPECT_EQ(to_compact(std::string("0123456789\"x")), R"("0123456789\"x")");
}

}  // namespace
}  // namespace ov::json
