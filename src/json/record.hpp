#pragma once
// One description per record: its name, docs and fields (key, presence,
// type). JSON reading, writing and the TypeScript bindings all walk it.
//
// In a header:   struct Bookmark { ... };  OV_RECORD(Bookmark);
// In its .cpp:   OV_DEFINE_RECORD(Bookmark, "A saved place.",
//                  OV_FIELD(id, Required, "..."), ...)
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov {
// A count of machine-word width: the same size as uint64_t, but a type of
// its own so that descriptions can tell "usize" from "u64".
using usize = unsigned long long;
static_assert(sizeof(usize) == sizeof(uint64_t));
}  // namespace ov

namespace ov::json {

class Source;
class Writer;
struct RecordInfo;

enum class Presence : uint8_t {
  Required,   // the key must be there
  Defaulted,  // a missing key keeps the value the record is built with
  Optional,   // a missing key or null is "no value"
};

enum class Shape : uint8_t { Bool, Unsigned, Signed, Float, String, Optional, List, Map, Record, Enum, Value };

struct TypeInfo {
  Shape shape;
  std::string_view name;  // "u32", "string", "f32", a record's or enum's name
  bool (*read)(Source&, void* out);
  void (*write)(Writer&, const void* in);
  const TypeInfo& (*inner)() = nullptr;    // optional, list and map elements
  const RecordInfo& (*record)() = nullptr;
  std::span<const std::string_view> words{};  // an enum's words, in value order
  bool (*absent)(const void* in) = nullptr;   // optionals: holds no value
};

enum FieldFlags : unsigned {
  kFlatten = 1,       // the nested record's fields are written inline
  kSkipIfAbsent = 2,  // an absent optional is left out instead of written null
};

struct FieldInfo {
  std::string_view key;
  Presence presence;
  std::string_view doc;
  const TypeInfo& (*type)();
  void* (*access)(void* record);
  const void* (*access_const)(const void* record);
  unsigned flags = 0;
};

// A field where a writer of sorted keys wants it: `through` are the
// flattened fields that lead to it, outermost first.
struct KeyedField {
  std::string_view key;
  std::string_view quoted;  // its field's quoted key, in the record that holds it
  const FieldInfo* field;
  std::vector<const FieldInfo*> through;
};

struct RecordInfo {
  RecordInfo(std::string_view name, std::string_view doc, std::vector<FieldInfo> fields);
  RecordInfo(const RecordInfo&) = delete;  // by_key points into its fields
  RecordInfo& operator=(const RecordInfo&) = delete;

  std::string_view name;
  std::string_view doc;
  std::vector<FieldInfo> fields;
  // ,"key": of each field, as a writer puts it after a member before it
  std::vector<std::string> quoted_keys;
  // Every written key, flattened records' among their parent's, in byte
  // order of the keys (equal keys in the order they are written).
  std::vector<KeyedField> by_key;
  bool keys_once = true;  // no key of by_key twice
  std::string expecting;        // "struct Name"
  std::string array_expecting;  // "struct Name with N elements"

  // The field a key names (whole key, byte for byte), or -1.
  int match(std::string_view key) const;
};

// Specialised once per record by OV_DEFINE_RECORD.
template <class T>
const RecordInfo& record_info();

// How a type is read and written; derived for fields, records and enums
// (json/types.hpp), or written by hand for a type declared OV_CUSTOM_TYPE.
template <class T>
const TypeInfo& type_info();

// Specialised once per enum by OV_DEFINE_ENUM: its name and words in value order.
template <class E>
std::string_view enum_name();
template <class E>
std::span<const std::string_view> enum_words();

bool read_record(Source& src, void* record, const RecordInfo& info);
void write_record(Writer& w, const void* record, const RecordInfo& info);

}  // namespace ov::json

#define OV_RECORD(T) \
  template <>        \
  const ::ov::json::RecordInfo& ov::json::record_info<T>()

// A type read and written by hand: define
//   template <> const ov::json::TypeInfo& ov::json::type_info<T>() { ... }
// in its .cpp (see Side for an example).
#define OV_CUSTOM_TYPE(T) \
  template <>             \
  const ::ov::json::TypeInfo& ov::json::type_info<T>()

#define OV_ENUM(E)                                          \
  template <>                                               \
  std::string_view ov::json::enum_name<E>();                \
  template <>                                               \
  std::span<const std::string_view> ov::json::enum_words<E>()

#define OV_DEFINE_RECORD(T, DOC, ...)                                       \
  template <>                                                               \
  const ::ov::json::RecordInfo& ov::json::record_info<T>() {                \
    using Self = T;                                                         \
    static const ::ov::json::RecordInfo info(#T, DOC, {__VA_ARGS__});       \
    return info;                                                            \
  }

#define OV_FIELD(member, presence, doc, ...)                                      \
  ::ov::json::make_field<&Self::member>(#member, ::ov::json::Presence::presence, \
                                        doc __VA_OPT__(, ) __VA_ARGS__)

// For a key that cannot be a member name.
#define OV_FIELD_KEY(member, key, presence, doc, ...)                            \
  ::ov::json::make_field<&Self::member>(key, ::ov::json::Presence::presence, \
                                        doc __VA_OPT__(, ) __VA_ARGS__)

#define OV_DEFINE_ENUM(E, NAME, ...)                                        \
  template <>                                                               \
  std::string_view ov::json::enum_name<E>() {                               \
    return NAME;                                                            \
  }                                                                         \
  template <>                                                               \
  std::span<const std::string_view> ov::json::enum_words<E>() {             \
    static constexpr std::string_view words[] = {__VA_ARGS__};              \
    return words;                                                           \
  }
