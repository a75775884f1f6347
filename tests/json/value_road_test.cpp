// Reading parsed values (command arguments, outside replies) and the three
// writer targets.
#include <gtest/gtest.h>

#include <cmath>

#include "json/json.hpp"

namespace ov::value_records {

// Has both a double and a float, so the tests can tell whether each is written with the digits of
// its own width. Page is optional without a skip flag and is written as null when empty.
struct Pair {
  std::string serverId;
  std::string name;
  std::optional<uint32_t> page;
  double ratio = 0;
  float level = 0;
};
// The names in OV_DEFINE_ENUM follow the order of these enumerators, so User is "user" and Admin
// is "admin". Reordering one list without the other would swap the roles.
enum class Role { User, Admin };
struct Host {
  Role role = Role::User;
  std::vector<std::string> hidden;
};
// a flattened part, and a key that both write
struct Listed {
  // Flattening puts the keys of Pair directly into the outer object, with no `pair` key around
  // them. Its name then meets the outer name, and the later one has to stand.
  Pair pair;
  std::string name;
  std::optional<std::string> note;
};

}  // namespace ov::value_records

using namespace ov::value_records;

OV_RECORD(Pair);
OV_RECORD(Host);
OV_RECORD(Listed);
OV_ENUM(Role);

OV_DEFINE_RECORD(Pair, "",
  OV_FIELD(serverId, Required, ""), OV_FIELD(name, Required, ""),
  OV_FIELD(page, Optional, ""), OV_FIELD(ratio, Defaulted, ""), OV_FIELD(level, Defaulted, ""))
OV_DEFINE_RECORD(Host, "", OV_FIELD(role, Defaulted, ""), OV_FIELD(hidden, Defaulted, ""))
OV_DEFINE_RECORD(Listed, "",
  OV_FIELD(pair, Required, "", ov::json::kFlatten), OV_FIELD(name, Required, ""),
  OV_FIELD(note, Optional, "", ov::json::kSkipIfAbsent))
OV_DEFINE_ENUM(Role, "Role", "user", "admin")

namespace ov::json {
namespace {

// The text becomes a Value first, so it must be well-formed JSON. By the time from_value runs no
// position is left, which is why these failures carry no line or column.
template <class T>
std::string value_error_of(std::string_view text) {
  auto result = from_value<T>(Value::parse(text));
  return result ? std::string("(read)") : result.error();
}

TEST(ValueRoad, FailureTexts) {
  // Present keys are read before absent ones are reported: `{"serverId":5}` fails on the type, not
  // on the missing name. In array form the optional page must be present, so two elements are too
  // few, while a sixth gets a text of its own. 4294967296 is one above the u32 range, and null
  // does not stand for a defaulted number.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"(null)", "invalid type: null, expected struct Pair"},
      {R"(5)", "invalid type: integer `5`, expected struct Pair"},
      {R"({"serverId":5})", "invalid type: integer `5`, expected a string"},
      // keys are read in byte order, so `name` (bad) is reported before `serverId` (bad)
      {R"({"serverId":1,"name":2})", "invalid type: integer `2`, expected a string"},
      {R"({"ID":"x","serverId":"a"})", "missing field `name`"},
      {R"({"serverId":"a","name":"b","page":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"serverId":"a","name":"b","page":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"serverId":"a","name":"b","page":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"serverId":"a","name":"b","ratio":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"serverId":"a","name":"b","ratio":null})", "invalid type: null, expected f64"},
      {R"([])", "invalid length 0, expected struct Pair with 5 elements"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 5 elements"},
      {R"(["a","b"])", "invalid length 2, expected struct Pair with 5 elements"},
      {R"(["a","b",null,1,2,3])", "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error_of<Pair>(c.text), c.error) << c.text;
}

TEST(ValueRoad, NumbersBuiltInCodeReadAsTheirValue) {
  // nlohmann keeps an int literal as a signed number, text as an unsigned one
  auto read = from_value<Pair>(Value{{"serverId", "a"}, {"name", "b"}, {"page", 7}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->page, 7u);
  // Signed storage alone is no reason to refuse a number, but a negative value still is.
  auto negative = from_value<Pair>(Value{{"serverId", "a"}, {"name", "b"}, {"page", -7}});
  EXPECT_EQ(negative ? "" : negative.error(), "invalid value: integer `-7`, expected u32");
}

TEST(ValueRoad, Enums) {
  // A variant may be a string or a map with one key, as in `{"admin":null}`. An empty map gives no
  // variant, and names are matched with their case, so `Admin` is unknown.
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"role":"Admin"})", "unknown variant `Admin`, expected `user` or `admin`"},
      {R"({"role":3})", "invalid type: integer `3`, expected string or map"},
      {R"({"role":{}})", "invalid value: map, expected map with a single key"},
      {R"({"role":{"admin":null}})", "(read)"},
      {R"({"role":"admin","hidden":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"hidden":null})", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error_of<Host>(c.text), c.error) << c.text;
  // The same failure read from text gains its place: `{"role":"Admin"` is 15 bytes long.
  EXPECT_EQ(parse_json<Host>(R"({"role":"Admin"})").error(),
            "unknown variant `Admin`, expected `user` or `admin` at line 1 column 15");
}

TEST(Writers, ThreeTargetsGiveTheSameKeysAndValues) {
  // Chosen for the awkward forms: a tab, quotes and Korean in a string, an empty optional, a whole
  // double that must keep its `.0`, and a float with no exact binary value.
  Pair p{"s1", "이름\t\"q\"", std::nullopt, 3, 0.1f};
  EXPECT_EQ(to_compact(p), R"({"serverId":"s1","name":"이름\t\"q\"","page":null,"ratio":3.0,"level":0.1})");
  EXPECT_EQ(to_pretty(p),
            "{\n  \"serverId\": \"s1\",\n  \"name\": \"이름\\t\\\"q\\\"\",\n  \"page\": null,\n"
            "  \"ratio\": 3.0,\n  \"level\": 0.1\n}");
  // Through a Value the keys come out in byte order, while the two direct writers keep the field
  // order of the record.
  EXPECT_EQ(to_text(to_value(p)), R"({"level":0.1,"name":"이름\t\"q\"","page":null,"ratio":3.0,"serverId":"s1"})");
  // An empty list stays on one line in pretty form, both at the top and as a member.
  EXPECT_EQ(to_pretty(std::vector<Pair>{}), "[]");
  EXPECT_EQ(to_pretty(Host{}), "{\n  \"role\": \"user\",\n  \"hidden\": []\n}");

  // Level is compared exactly: the digits 0.1 must read back as the very float that was written.
  for (const auto& text : {to_compact(p), to_pretty(p)}) {
    auto back = parse_json<Pair>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->name, p.name);
    EXPECT_EQ(back->level, p.level);
  }
}

// The sorted text must be byte for byte the value's text, whatever is written.
TEST(Writers, SortedTextIsTheTextOfTheValue) {
  using Script = void (*)(Writer&);
  // Lambdas without captures convert to plain function pointers, so one script can drive both
  // writers with the same calls and hold no state between the runs.
  const Script scripts[] = {
      [](Writer& w) { w.null(); },
      [](Writer& w) { w.string("a\"b\n\x01"); },
      [](Writer& w) { w.i64(-5); },
      [](Writer& w) { w.i64(5); },
      [](Writer& w) { w.u64(UINT64_MAX); },
      [](Writer& w) {  // floats: a float's digits, a double's form, non-finite as null
        // Widened to double, 0.1f would print as 0.10000000149011612, so f32 has to keep the
        // float's own short digits. NAN and the infinity become null in both writers.
        w.begin_array();
        for (float f : {0.1f, 1e-6f, 1e13f, 16777216.0f, NAN, -INFINITY}) w.f32(f);
        for (double d : {1e20, 1.5e-7, 3.0, double(NAN)}) w.f64(d);
        w.end_array();
      },
      [](Writer& w) {  // keys out of order, nested, in arrays, empty ones
        // The outer keys are written as zeta, alpha, Beta and the empty key, and must come out as
        // empty, Beta, alpha, zeta. The object inside the array needs its own sorting, b and a,
        // without disturbing the order of the elements.
        w.begin_object();
        w.key("zeta");
        w.begin_array();
        w.begin_object();
        w.key("b");
        w.u64(1);
        w.key("a");
        w.boolean(false);
        w.end_object();
        w.begin_object();
        w.end_object();
        w.begin_array();
        w.end_array();
        w.end_array();
        w.key("alpha");
        w.begin_object();
        w.key("y");
        w.null();
        w.key("x");
        w.string("x");
        w.end_object();
        w.key("Beta");
        w.i64(-1);
        w.key("");
        w.string("empty key");
        w.end_object();
      },
      [](Writer& w) {  // byte order: upper case, then lower case, then UTF-8 past ASCII
        w.begin_object();
        // Sorted, these become 1, Name, _, na, name, 이름: the underscore lies between the two
        // letter cases, and a prefix precedes the longer key.
        for (const char* k : {"이름", "name", "Name", "na", "_", "1"}) {
          w.key(k);
          w.string(k);
        }
        w.end_object();
      },
      [](Writer& w) {  // the last of equal keys stands, an object over a number too
        // The expected text is `{"j":2,"k":{"in":3}}`: the earlier number under k has to disappear
        // entirely when the object replaces it.
        w.begin_object();
        w.key("k");
        w.u64(1);
        w.key("j");
        w.u64(2);
        w.key("k");
        w.begin_object();
        w.key("in");
        w.u64(3);
        w.end_object();
        w.end_object();
      },
      [](Writer& w) {  // a ready value in place
        // The ready value has nested keys of its own, and a smaller key is written after it, so
        // the whole value must move behind `a` in the output.
        w.begin_object();
        w.key("v");
        w.value(Value::parse(R"({"b":[1,{"d":null,"c":2.5}],"a":"x"})"));
        w.key("a");
        w.u64(0);
        w.end_object();
      },
      [](Writer& w) {
        // type_info writes a record into whichever Writer it is handed, so records take the same
        // road here as the hand-written calls.
        Pair p{"s1", "n", 4, 0.25, 0.1f};
        type_info<Pair>().write(w, &p);
      },
      [](Writer& w) {
        // The first row lacks both page and note, the second has both. Page leaves a null behind
        // and note leaves no key, and both rows write `name` twice.
        std::vector<Listed> list{{{"s1", "inner", std::nullopt, 1, 2}, "outer", std::nullopt},
                                 {{"s2", "inner", 3, 0, 0}, "outer", "a note"}};
        type_info<std::vector<Listed>>().write(w, &list);
      },
      [](Writer& w) {  // records, whose keys come in order, among members that do not
        Pair p{"s1", "n", 4, 0.25, 0.1f};
        Host h{Role::Admin, {"b", "a"}};
        w.begin_object();
        w.key("z");
        type_info<Pair>().write(w, &p);
        w.key("a");
        w.begin_array();
        type_info<Host>().write(w, &h);
        type_info<Pair>().write(w, &p);
        w.end_array();
        w.key("m");
        w.u64(1);
        w.end_object();
      },
  };
  for (size_t i = 0; i < std::size(scripts); ++i) {
    // Each script starts with new writers, so nothing from an earlier one can reach its result.
    ValueWriter value;
    scripts[i](value);
    SortedTextWriter sorted;
    scripts[i](sorted);
    // The text of the built Value is the yardstick. The index is printed because the scripts have
    // no names.
    EXPECT_EQ(sorted.take(), to_text(value.take())) << "script " << i;
  }
  // A writer that was given nothing still yields valid JSON.
  EXPECT_EQ(SortedTextWriter().take(), "null");
}

TEST(Writers, NumberForms) {
  // The pairs sit on both sides of the switch to exponent form: 1e15 is written out in full and
  // 1e16 is not, 0.0001 is plain and 1.5e-7 is not. Floats switch earlier, as 1e13f below shows.
  struct Case {
    double v;
    std::string text;
  } doubles[] = {
      {3, "3.0"},     {-2.5, "-2.5"},  {1e20, "1e20"},       {1e16, "1e16"},
      {1e15, "1000000000000000.0"},    {1.5e-7, "1.5e-7"},   {0.0001, "0.0001"},
      {0, "0.0"},     {0.1, "0.1"},    {123.456, "123.456"}, {NAN, "null"},
      {INFINITY, "null"},
  };
  for (const auto& c : doubles) EXPECT_EQ(format_f64(c.v), c.text) << c.text;
  EXPECT_EQ(format_f32(0.1f), "0.1");
  EXPECT_EQ(format_f32(16777216.0f), "16777216.0");
  EXPECT_EQ(format_f32(1e13f), "1e13");

  std::string escaped;
  // Backspace, form feed and carriage return have short escapes; 0x01 and 0x1f have none and take
  // four lower-case hex digits. The slash stays as it is.
  append_quoted(escaped, std::string("a/\x01\x1f\b\f\r", 7));
  EXPECT_EQ(escaped, R"("a/\u0001\u001f\b\f\r")");
}

}  // namespace
}  // namespace ov::json
