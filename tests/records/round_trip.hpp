#pragma once
// One check for every record: a sample written in all three forms reads back
// equal, and every key of the sample differs from the default record, so a
// field that a writer or reader drops cannot go unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json/json.hpp"

namespace ov::test {

template <class T>
void expect_round_trip(const T& sample) {
  const auto& info = json::record_info<T>();
  SCOPED_TRACE(std::string(info.name));

  json::Value written = json::to_value(sample);
  json::Value plain = json::to_value(T{});
  for (const auto& field : info.fields) {
    std::string key(field.key);
    ASSERT_TRUE(written.contains(key)) << "sample leaves out " << key;
    EXPECT_TRUE(!plain.contains(key) || plain[key] != written[key]) << "sample keeps the default of " << key;
  }

  auto from_pretty = json::parse_json<T>(json::to_pretty(sample));
  ASSERT_TRUE(from_pretty) << from_pretty.error();
  EXPECT_TRUE(*from_pretty == sample) << json::to_pretty(sample);
  auto from_compact = json::parse_json<T>(json::to_compact(sample));
  ASSERT_TRUE(from_compact) << from_compact.error();
  EXPECT_TRUE(*from_compact == sample);
  auto from_value = json::from_value<T>(written);
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_TRUE(*from_value == sample);
}

template <class... T>
void expect_round_trips(const T&... samples) {
  (expect_round_trip(samples), ...);
}

inline std::string fixture_text(const std::string& relative) {
  std::ifstream in(std::filesystem::path(OV_TEST_FIXTURES) / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline json::Value fixture_json(const std::string& relative) { return json::Value::parse(fixture_text(relative)); }

}  // namespace ov::test
