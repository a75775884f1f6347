// Reading parsed values (command arguments, outside replies) and the three
// writer targets.
#include <gtest/gtest.h>

#include <cmath>

#include "json/json.hpp"

namespace ov::value_records {

struct Pair {
  std::string serverId;
  std::string name;
  std::optional<uint32_t> page;
  double ratio = 0;
  float level = 0;
};
enum class Role { User, Admin };
struct Host {
  Role role = Role::User;
  std::vector<std::string> hidden;
};

}  // namespace ov::value_records

using namespace ov::value_records;

OV_RECORD(Pair);
OV_RECORD(Host);
OV_ENUM(Role);

OV_DEFINE_RECORD(Pair, "",
  OV_FIELD(serverId, Required, ""), OV_FIELD(name, Required, ""),
  OV_FIELD(page, Optional, ""), OV_FIELD(ratio, Defaulted, ""), OV_FIELD(level, Defaulted, ""))
OV_DEFINE_RECORD(Host, "", OV_FIELD(role, Defaulted, ""), OV_FIELD(hidden, Defaulted, ""))
OV_DEFINE_ENUM(Role, "Role", "user", "admin")

namespace ov::json {
namespace {

template <class T>
std::string value_error_of(std::string_view text) {
  auto result = from_value<T>(Value::parse(text));
  return result ? std::string("(read)") : result.error();
}

TEST(ValueRoad, FailureTexts) {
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
  auto negative = from_value<Pair>(Value{{"serverId", "a"}, {"name", "b"}, {"page", -7}});
  EXPECT_EQ(negative ? "" : negative.error(), "invalid value: integer `-7`, expected u32");
}

TEST(ValueRoad, Enums) {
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
  EXPECT_EQ(parse_json<Host>(R"({"role":"Admin"})").error(),
            "unknown variant `Admin`, expected `user` or `admin` at line 1 column 15");
}

TEST(Writers, ThreeTargetsGiveTheSameKeysAndValues) {
  Pair p{"s1", "이름\t\"q\"", std::nullopt, 3, 0.1f};
  EXPECT_EQ(to_compact(p), R"({"serverId":"s1","name":"이름\t\"q\"","page":null,"ratio":3.0,"level":0.1})");
  EXPECT_EQ(to_pretty(p),
            "{\n  \"serverId\": \"s1\",\n  \"name\": \"이름\\t\\\"q\\\"\",\n  \"page\": null,\n"
            "  \"ratio\": 3.0,\n  \"level\": 0.1\n}");
  EXPECT_EQ(to_text(to_value(p)), R"({"level":0.1,"name":"이름\t\"q\"","page":null,"ratio":3.0,"serverId":"s1"})");
  EXPECT_EQ(to_pretty(std::vector<Pair>{}), "[]");
  EXPECT_EQ(to_pretty(Host{}), "{\n  \"role\": \"user\",\n  \"hidden\": []\n}");

  for (const auto& text : {to_compact(p), to_pretty(p)}) {
    auto back = parse_json<Pair>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->name, p.name);
    EXPECT_EQ(back->level, p.level);
  }
}

TEST(Writers, NumberForms) {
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
  append_quoted(escaped, std::string("a/\x01\x1f\b\f\r", 7));
  EXPECT_EQ(escaped, R"("a/\u0001\u001f\b\f\r")");
}

}  // namespace
}  // namespace ov::json
