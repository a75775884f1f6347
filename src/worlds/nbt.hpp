#pragma once
// Minecraft's named binary tags, read from files that may be hostile and
// written back in the form they came in. A tree read and written unchanged
// gives the same payload bytes: compound order, the Modified-UTF-8 bytes of
// names and strings, and the bits of floats are all kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace ov::nbt {

enum class Tag : uint8_t {
  End = 0, Byte, Short, Int, Long, Float, Double, ByteArray, String, List, Compound, IntArray, LongArray,
};

// The compression a document came in, and is written back in.
enum class Form : uint8_t { Gzip, Zlib, None };

inline constexpr size_t kMaxDepth = 512;
inline constexpr size_t kMaxInflated = 64u * 1024 * 1024;
// Real level and player files hold a few thousand values; the cap keeps a
// crafted file from turning 64 MiB into gigabytes of tree.
inline constexpr size_t kMaxValues = 1'000'000;

struct Value;

struct Float {
  uint32_t bits = 0;
  bool operator==(const Float&) const = default;
};
struct Double {
  uint64_t bits = 0;
  bool operator==(const Double&) const = default;
};
struct ByteArray {
  std::vector<int8_t> items;
  bool operator==(const ByteArray&) const = default;
};
// Modified-UTF-8 bytes, as stored.
struct String {
  std::string bytes;
  bool operator==(const String&) const = default;
};
struct List {
  Tag element = Tag::End;
  std::vector<Value> items;
  bool operator==(const List&) const;
};
// Entries in file order; names are Modified-UTF-8 bytes.
struct Compound {
  std::vector<std::pair<std::string, Value>> entries;
  bool operator==(const Compound&) const;

  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  // Replaces the entry in its place, or appends it.
  void set(std::string_view name, Value value);
};
struct IntArray {
  std::vector<int32_t> items;
  bool operator==(const IntArray&) const = default;
};
struct LongArray {
  std::vector<int64_t> items;
  bool operator==(const LongArray&) const = default;
};

// The alternative's index is the tag number less one.
struct Value {
  std::variant<int8_t, int16_t, int32_t, int64_t, Float, Double, ByteArray, String, List, Compound, IntArray,
               LongArray>
      v;
  bool operator==(const Value&) const = default;

  Tag tag() const { return static_cast<Tag>(v.index() + 1); }
  const Compound* compound() const { return std::get_if<Compound>(&v); }
  Compound* compound() { return std::get_if<Compound>(&v); }
  const List* list() const { return std::get_if<List>(&v); }
};

Value byte_value(int8_t b);
Value int_value(int32_t i);
Value long_value(int64_t l);
Value string_value(std::string_view utf8);

struct Document {
  std::string root_name;
  Value root;
  Form form = Form::Gzip;
};

// "NBT 형식을 읽을 수 없어요: " and the reason for anything that is not a
// whole document within the limits above.
Result<Document> read_nbt_bytes(std::string_view bytes);
// "파일을 읽을 수 없어요: " and the system's text when the file cannot be read.
Result<Document> read_nbt_file(const std::filesystem::path& path);
// The uncompressed bytes of a document.
std::string encode_payload(const Document& doc);
// Compressed in the document's form, written through a temporary file in the
// same folder that replaces the old one ("파일을 저장할 수 없어요: " and the
// system's text).
Result<> write_nbt_file(const std::filesystem::path& path, const Document& doc);

// Readings of the value under a key; a missing value counts as given below.
// Whole number: integers as they are, reals truncated (clamped, NaN 0), else 0.
int64_t whole_number(const Value* value);
// Real number: Int, Long, Float and Double; everything else 0.0.
double real_number(const Value* value);
// Text: a String's text (Modified UTF-8 decoded), else the debug form such as
// "Int(-1)"; missing is empty.
std::string text(const Value* value);
// Whether the value is one of the six number kinds.
bool is_number(const Value* value);

// Modified UTF-8 to UTF-8 (surrogate pairs joined, C0 80 to NUL; anything
// malformed becomes U+FFFD), and back.
std::string utf8_from_modified(std::string_view bytes);
std::string modified_from_utf8(std::string_view utf8);

}  // namespace ov::nbt
