/*
 * Builds, for one C++ type, a TypeInfo: a shape, a name and functions that read into or write from
 * a void pointer to an object of that type. make_type_info picks the branch at compile time,
 * type_info keeps one result per type, and make_field joins a member pointer to the description of
 * its type. Containers fetch their element's functions through type_info<I> while a value is read
 * or written, so nested types are put together from the same pieces. A failed read returns false,
 * and the containers around it pass that up.
 */
#pragma once
// The type descriptions behind records: how each C++ type of a field is
// read and written. Included by the .cpp files that describe records and by
// the code that reads or writes them.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/record.hpp"
#include "json/source.hpp"
#include "json/writer.hpp"

namespace ov::json {

namespace detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type { using inner = T; };
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type { using inner = T; };
template <class T> struct is_string_map : std::false_type {};
// The comparator is part of a map's type, so both the transparent and the default one need a
// match. A map with another key type or comparator matches neither and falls through to the record
// branch of make_type_info.
template <class V> struct is_string_map<std::map<std::string, V, std::less<>>> : std::true_type { using inner = V; };
template <class V> struct is_string_map<std::map<std::string, V>> : std::true_type { using inner = V; };

template <class T>
constexpr std::string_view int_name() {
  // The first match wins: where usize is the same type as uint64_t, the name is "u64". The
  // assertion at the end depends on T, so it fires only when an unlisted type is used.
  if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, usize>) return "usize";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, int64_t>) return "i64";
  else static_assert(sizeof(T) == 0, "unsupported integer type");
}

std::optional<size_t> find_word(std::span<const std::string_view> words, std::string_view name);
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> words);
bool read_enum(Source& src, std::span<const std::string_view> words, size_t& index);

template <class T>
TypeInfo make_type_info() {
  // Must come before the integer branches: bool is also an unsigned integral type and would
  // otherwise be taken as a number.
  if constexpr (std::is_same_v<T, bool>) {
    return {Shape::Bool, "bool",
            [](Source& s, void* o) { return s.read_bool(*static_cast<bool*>(o)); },
            [](Writer& w, const void* i) { w.boolean(*static_cast<const bool*>(i)); }};
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    return {Shape::Unsigned, int_name<T>(),
            [](Source& s, void* o) {
              uint64_t v;
              // The reader gets the type's own maximum as the limit, 255 for uint8_t, because the
              // cast below checks nothing. The target is assigned only after success, so a failed
              // read leaves the old number in place.
              if (!s.read_unsigned(std::numeric_limits<T>::max(), int_name<T>(), v)) return false;
              *static_cast<T*>(o) = static_cast<T>(v);
              return true;
            },
            [](Writer& w, const void* i) { w.u64(*static_cast<const T*>(i)); }};
  } else if constexpr (std::is_integral_v<T>) {
    return {Shape::Signed, int_name<T>(),
            [](Source& s, void* o) {
              int64_t v;
              if (!s.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                 int_name<T>(), v))
                return false;
              *static_cast<T*>(o) = static_cast<T>(v);
              return true;
            },
            [](Writer& w, const void* i) { w.i64(*static_cast<const T*>(i)); }};
  } else if constexpr (std::is_same_v<T, double>) {
    return {Shape::Float, "f64",
            [](Source& s, void* o) { return s.read_number("f64", *static_cast<double*>(o)); },
            [](Writer& w, const void* i) { w.f64(*static_cast<const double*>(i)); }};
  } else if constexpr (std::is_same_v<T, float>) {
    return {Shape::Float, "f32",
            [](Source& s, void* o) {
              double v;
              if (!s.read_number("f32", v)) return false;
              *static_cast<float*>(o) = static_cast<float>(v);
              return true;
            },
            [](Writer& w, const void* i) { w.f32(*static_cast<const float*>(i)); }};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {Shape::String, "string",
            [](Source& s, void* o) { return s.read_string(*static_cast<std::string*>(o)); },
            [](Writer& w, const void* i) { w.string(*static_cast<const std::string*>(i)); }};
  } else if constexpr (std::is_same_v<T, Value>) {
    return {Shape::Value, "JsonValue", nullptr,
            [](Writer& w, const void* i) { w.value(*static_cast<const Value*>(i)); }};
  } else if constexpr (is_optional<T>::value) {
    using I = typename is_optional<T>::inner;
    // An optional goes by its inner type's name, so an optional uint32_t is also called "u32";
    // only the shape tells them apart.
    TypeInfo info{Shape::Optional, type_info<I>().name,
                  [](Source& s, void* o) {
                    auto& opt = *static_cast<T*>(o);
                    bool was_null;
                    if (!s.take_null(was_null)) return false;
                    if (was_null) {
                      opt.reset();
                      return true;
                    }
                    // Replaces whatever the optional held with a fresh inner value, so nothing old
                    // survives the read. If the inner read then fails, the optional stays engaged
                    // with whatever was read so far.
                    opt.emplace();
                    return type_info<I>().read(s, &*opt);
                  },
                  [](Writer& w, const void* i) {
                    const auto& opt = *static_cast<const T*>(i);
                    if (opt) type_info<I>().write(w, &*opt);
                    else w.null();
                  },
                  &type_info<I>};
    // Lets a caller that has only a void pointer ask whether the optional is empty.
    info.absent = [](const void* i) { return !static_cast<const T*>(i)->has_value(); };
    return info;
  } else if constexpr (is_vector<T>::value) {
    using I = typename is_vector<T>::inner;
    return {Shape::List, "list",
            [](Source& s, void* o) {
              auto& list = *static_cast<T*>(o);
              // The old elements go before anything is read, so even a failed read loses them, and
              // a failure midway leaves the elements read up to then.
              list.clear();
              if (!s.open_list()) return false;
              // Once open_list has succeeded, every way out of the loop goes through close_list,
              // which is told whether the elements were read without error. A failed open returns
              // before that and closes nothing.
              bool ok = true;
              while (true) {
                bool has;
                if (!s.next_element(has)) { ok = false; break; }
                if (!has) break;
                I element{};
                if (!type_info<I>().read(s, &element)) { ok = false; break; }
                list.push_back(std::move(element));
              }
              return s.close_list(ok);
            },
            [](Writer& w, const void* i) {
              w.begin_array();
              for (const auto& element : *static_cast<const T*>(i)) type_info<I>().write(w, &element);
              w.end_array();
            },
            &type_info<I>};
  } else if constexpr (is_string_map<T>::value) {
    using I = typename is_string_map<T>::inner;
    return {Shape::Map, "map",
            [](Source& s, void* o) {
              auto& map = *static_cast<T*>(o);
              map.clear();
              if (!s.open_map()) return false;
              bool ok = true;
              // Shared by all turns of the loop to reuse its buffer, which is why the key is
              // copied into the map while the element is moved.
              std::string key;
              while (true) {
                bool has;
                if (!s.next_key(key, has)) { ok = false; break; }
                if (!has) break;
                I element{};
                if (!type_info<I>().read(s, &element)) { ok = false; break; }
                map.insert_or_assign(key, std::move(element));  // a repeated key keeps the later value
              }
              return s.close_map(ok);
            },
            [](Writer& w, const void* i) {
              w.begin_object();
              // A std::map iterates in key order, so the keys come out in ascending byte order
              // whatever the order of insertion.
              for (const auto& [k, v] : *static_cast<const T*>(i)) {
                w.key(k);
                type_info<I>().write(w, &v);
              }
              w.end_object();
            },
            &type_info<I>};
  } else if constexpr (std::is_enum_v<T>) {
    TypeInfo info{Shape::Enum, enum_name<T>(),
                  [](Source& s, void* o) {
                    size_t index;
                    if (!read_enum(s, enum_words<T>(), index)) return false;
                    *static_cast<T*>(o) = static_cast<T>(index);
                    return true;
                  },
                  [](Writer& w, const void* i) {
                    // The subscript is unchecked, so the enum must hold a value below the number
                    // of words.
                    w.string(enum_words<T>()[static_cast<size_t>(*static_cast<const T*>(i))]);
                  }};
    info.words = enum_words<T>();
    return info;
  } else {
    static_assert(std::is_class_v<T>, "unsupported field type");
    TypeInfo info{Shape::Record, record_info<T>().name,
                  [](Source& s, void* o) { return read_record(s, o, record_info<T>()); },
                  [](Writer& w, const void* i) { write_record(w, i, record_info<T>()); }};
    info.record = &record_info<T>;
    return info;
  }
}

// Splits a pointer to member into the class it belongs to and the type of the member, so
// make_field needs only the pointer as its argument.
template <auto M> struct member_traits;
template <class C, class F, F C::*M>
struct member_traits<M> {
  using record = C;
  using field = F;
};

}  // namespace detail

template <class T>
const TypeInfo& type_info() {
  // Built on the first call for T and kept until the program ends, so callers may hold on to the
  // reference. The language makes this first initialization safe across threads.
  static const TypeInfo info = detail::make_type_info<T>();
  return info;
}

template <auto M>
FieldInfo make_field(std::string_view key, Presence presence, std::string_view doc,
                     unsigned flags = 0) {
  using R = typename detail::member_traits<M>::record;
  using F = typename detail::member_traits<M>::field;
  // The type is stored as a function address and not called, so describing a record does not build
  // the descriptions of its fields. A record with a vector of itself thus does not re-enter a
  // static still being initialized. The two accessors need no captures because M is a template
  // argument; the pointer they get must point to an R.
  return FieldInfo{key,
                   presence,
                   doc,
                   &type_info<F>,
                   [](void* r) -> void* { return &(static_cast<R*>(r)->*M); },
                   [](const void* r) -> const void* { return &(static_cast<const R*>(r)->*M); },
                   flags};
}

}  // namespace ov::json
