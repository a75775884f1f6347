/*
 * Reads and writes any described struct through a table of its fields, so no struct needs code of
 * its own. The table is prepared once in the constructor, which quotes keys, flattens nested
 * records into a sorted index and composes error texts; reading and writing then only walk it.
 * Reading accepts an object or an array of values in field order, and writing follows declaration
 * order or key order, as the writer asks. Enum words are looked up here as well.
 */
#include "json/record.hpp"

#include <algorithm>
#include <cassert>
#include <functional>

#include "json/source.hpp"
#include "json/types.hpp"
#include "json/writer.hpp"

namespace ov::json {

// Only the part after the last colon is kept as the name, so "ov::JavaRuntime" becomes
// "JavaRuntime". by_key stores pointers into `fields`, so that vector must not change once this
// has run.
RecordInfo::RecordInfo(std::string_view name_, std::string_view doc_, std::vector<FieldInfo> fields_)
    : name(name_.substr(name_.rfind(':') == std::string_view::npos ? 0 : name_.rfind(':') + 1)),
      doc(doc_),
      fields(std::move(fields_)) {
  for (const FieldInfo& field : fields) {
    // Comma, quoted key and colon are joined ahead of time, as in ,"path": so that writing a field
    // need not quote its key again. This has to be done before gather, which picks these texts by
    // field index.
    std::string& quoted = quoted_keys.emplace_back(",");
    append_quoted(quoted, field.key);
    quoted += ':';
  }
  std::function<void(const RecordInfo&, std::vector<const FieldInfo*>&)> gather =
      [&](const RecordInfo& info, std::vector<const FieldInfo*>& through) {
        // A flattened field gets no entry of its own; its record's fields are entered instead, at
        // any nesting depth. `through` is the chain of flattened fields crossed so far, which
        // write_fields_by_key later follows to reach the value.
        for (const FieldInfo& field : info.fields) {
          if (field.flags & kFlatten) {
            through.push_back(&field);
            gather(field.type().record(), through);
            through.pop_back();
          } else {
            by_key.push_back({field.key, info.quoted_keys[static_cast<size_t>(&field - info.fields.data())], &field,
                              through});
          }
        }
      };
  std::vector<const FieldInfo*> through;
  gather(*this, through);
  std::stable_sort(by_key.begin(), by_key.end(), [](const KeyedField& a, const KeyedField& b) { return a.key < b.key; });
  // After sorting, equal keys are neighbours, so comparing each with the one before finds every
  // repeat, including those between an outer record and a flattened one.
  for (size_t i = 1; i < by_key.size(); ++i) keys_once = keys_once && by_key[i - 1].key != by_key[i].key;
  expecting = "struct " + std::string(name);
  // Gives texts such as "struct JavaRuntime with 4 elements", used when an array is too short.
  array_expecting = expecting + " with " + std::to_string(fields.size()) +
                    (fields.size() == 1 ? " element" : " elements");
}

int RecordInfo::match(std::string_view key) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].key == key) return static_cast<int>(i);
  return -1;
}

namespace {

// Keys may come in any order. Unknown ones are skipped with their value, a repeated one is an
// error, and a field that is absent but not Required keeps the value the record already had.
bool read_object(Source& src, void* record, const RecordInfo& info) {
  std::vector<bool> seen(info.fields.size());
  std::string key;
  while (true) {
    bool has;
    if (!src.next_key(key, has)) return false;
    if (!has) break;
    int f = info.match(key);
    if (f < 0) {
      if (!src.skip_value()) return false;
      continue;
    }
    if (seen[f]) return src.custom("duplicate field `" + key + "`");
    seen[f] = true;
    const FieldInfo& field = info.fields[f];
    if (!field.type().read(src, field.access(record))) return false;
  }
  for (size_t f = 0; f < info.fields.size(); ++f) {
    const FieldInfo& field = info.fields[f];
    // Checked in declaration order, so with several fields missing the first declared one is
    // named.
    if (!seen[f] && field.presence == Presence::Required)
      return src.custom("missing field `" + std::string(field.key) + "`");
  }
  return true;
}

// Elements are matched to fields by position alone. When the array ends early, Defaulted fields
// are passed over, and the first other field fails with the number of elements read: two values
// for four required fields give "invalid length 2".
bool read_array(Source& src, void* record, const RecordInfo& info) {
  for (size_t f = 0; f < info.fields.size(); ++f) {
    const FieldInfo& field = info.fields[f];
    bool has;
    if (!src.next_element(has)) return false;
    if (!has) {
      if (field.presence == Presence::Defaulted) continue;
      return src.custom("invalid length " + std::to_string(f) + ", expected " + info.array_expecting);
    }
    if (!field.type().read(src, field.access(record))) return false;
  }
  return src.no_more_elements();
}

// `quoted`: a comma, the key's text quoted, and its colon.
void write_field(Writer& w, const void* value, const FieldInfo& field, std::string_view quoted) {
  const TypeInfo& type = field.type();
  // Leaving a field out takes both the flag and a type that can tell when its value is absent;
  // otherwise it is written.
  if ((field.flags & kSkipIfAbsent) && type.absent && type.absent(value)) return;
  w.record_key(field.key, quoted);
  type.write(w, value);
}

void write_fields(Writer& w, const void* record, const RecordInfo& info) {
  for (size_t i = 0; i < info.fields.size(); ++i) {
    const FieldInfo& field = info.fields[i];
    const void* value = field.access_const(record);
    // A flattened record is written without opening an object, so its keys stand among those of
    // the outer one.
    if (field.flags & kFlatten) write_fields(w, value, field.type().record());
    else write_field(w, value, field, info.quoted_keys[i]);
  }
}

void write_fields_by_key(Writer& w, const void* record, const RecordInfo& info) {
  for (const KeyedField& keyed : info.by_key) {
    const void* at = record;
    // Goes from the outer record inwards, one flattened field at a time, until `at` points to the
    // struct that really holds the field.
    for (const FieldInfo* flattened : keyed.through) at = flattened->access_const(at);
    write_field(w, keyed.field->access_const(at), *keyed.field, keyed.quoted);
  }
}

}  // namespace

bool read_record(Source& src, void* record, const RecordInfo& info) {
  Source::Form form;
  if (!src.open_record(info.expecting, form)) return false;
  bool ok = form == Source::Form::Object ? read_object(src, record, info)
                                         : read_array(src, record, info);
  // Also called after a failed read, with `ok` passed along, so each opened record is closed. Only
  // a failed open returns without it.
  return src.close_record(form, ok);
}

void write_record(Writer& w, const void* record, const RecordInfo& info) {
  if (!w.wants_sorted_keys()) {
    w.begin_object();
    write_fields(w, record, info);
  } else {
    // The sorted start is used only when no key occurs twice; a record with repeated keys takes
    // the ordinary start.
    if (info.keys_once) w.begin_sorted_object();
    else w.begin_object();
    write_fields_by_key(w, record, info);
  }
  w.end_object();
}

namespace detail {

std::optional<size_t> find_word(std::span<const std::string_view> words, std::string_view name) {
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == name) return i;
  return std::nullopt;
}

// One word reads "expected `a`", two read "`a` or `b`", and more read "one of `a`, `b`, `c`".
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> words) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  if (words.size() == 1) {
    text += "`" + std::string(words[0]) + "`";
  } else if (words.size() == 2) {
    text += "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  } else {
    text += "one of ";
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) text += ", ";
      text += "`" + std::string(words[i]) + "`";
    }
  }
  return text;
}

// `index` is set only on success; on an unknown word it keeps its old value and the error lists
// the accepted words.
bool read_enum(Source& src, std::span<const std::string_view> words, size_t& index) {
  std::string name;
  if (!src.read_variant(name)) return false;
  if (auto found = find_word(words, name)) {
    index = *found;
    return true;
  }
  return src.reject(unknown_variant_text(name, words));
}

}  // namespace detail
}  // namespace ov::json
