/*
 * Reads NBT from bytes or files into a tree of values, writes such a tree back, and converts
 * single values for display or arithmetic. Reading detects the compression, inflates if needed and
 * parses by recursive descent; the compression found is kept in the document, and writing uses it
 * again. Strings stay in the file's modified UTF-8 and floating-point numbers stay as raw bits, so
 * values nobody touched are written back unchanged. Lengths, depth, value count and inflated size
 * are all bounded while reading, so a damaged file ends in an error instead of a huge allocation
 * or a stack overflow.
 */
#include "worlds/nbt.hpp"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/whole_file.hpp"

namespace ov::nbt {

bool List::operator==(const List& o) const { return element == o.element && items == o.items; }
// Order counts: two compounds with the same entries in a different order are not equal.
bool Compound::operator==(const Compound& o) const { return entries == o.entries; }

// Compares raw bytes. Names from a file are in modified UTF-8, which matches plain ASCII except
// for the zero character, so ordinary ASCII names can be given directly. If a name occurs twice,
// the first entry is found. The pointer refers to the compound's own storage.
const Value* Compound::find(std::string_view name) const {
  for (const auto& [key, value] : entries)
    if (key == name) return &value;
  return nullptr;
}

Value* Compound::find(std::string_view name) {
  for (auto& [key, value] : entries)
    if (key == name) return &value;
  return nullptr;
}

// Replacing keeps the entry at its place and a new name goes to the end, so the order of the file
// is preserved. The name is stored as given, without conversion to modified UTF-8.
void Compound::set(std::string_view name, Value value) {
  if (Value* old = find(name)) *old = std::move(value);
  else entries.emplace_back(std::string(name), std::move(value));
}

Value byte_value(int8_t b) { return Value{b}; }
Value int_value(int32_t i) { return Value{i}; }
Value long_value(int64_t l) { return Value{l}; }
Value string_value(std::string_view utf8) { return Value{String{modified_from_utf8(utf8)}}; }

namespace {

constexpr std::string_view kNbtUnreadable = "NBT 형식을 읽을 수 없어요: ";

// Tells the compression from the first two bytes: the gzip magic, or a zlib header with method 8,
// a window code up to 7 and a sum divisible by 31. For 0x78 0x9c that is 120 * 256 + 156 = 30876 =
// 31 * 996. Uncompressed data starts with the compound tag 0x0a, whose low four bits are 10 and
// not 8, so it is not taken for zlib.
Form form_of(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f && static_cast<uint8_t>(bytes[1]) == 0x8b)
    return Form::Gzip;
  if (bytes.size() >= 2) {
    auto cmf = static_cast<uint8_t>(bytes[0]), flg = static_cast<uint8_t>(bytes[1]);
    if ((cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0) return Form::Zlib;
  }
  return Form::None;
}

// Inflates one stream, stopping at kMaxInflated.
Result<std::string> inflate_nbt(std::string_view in, Form form) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib expect a gzip wrapper instead of its own.
  if (inflateInit2(&z, form == Form::Gzip ? 15 + 16 : 15) != Z_OK) return fail("inflate could not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), std::numeric_limits<uInt>::max()));
  std::string out;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Reached only while the stream has not ended, so output that fills the whole limit without an
    // end marker is refused.
    if (out.size() >= kMaxInflated) {
      inflateEnd(&z);
      return fail("more than 64 MiB once inflated");
    }
    size_t have = out.size();
    // Starts with 64 KiB and then doubles (64, 128, 256 KiB and so on), but never grows past
    // kMaxInflated.
    size_t grow = std::min<size_t>(kMaxInflated - have, std::max<size_t>(have, 64 * 1024));
    out.resize(have + grow);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(grow);
    rc = inflate(&z, Z_NO_FLUSH);
    // Drops the part of the buffer that zlib left unused, so out.size() is again the number of
    // real bytes before the next round.
    out.resize(have + grow - z.avail_out);
    if (rc == Z_STREAM_END) break;
    // No progress and no input left means the end marker never came. The same code with input
    // remaining only asks for another round.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      inflateEnd(&z);
      return fail("the compressed stream is cut short");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      // Copied before inflateEnd, since the message belongs to the stream being closed.
      std::string why = z.msg ? z.msg : "corrupt compressed stream";
      inflateEnd(&z);
      return fail(why);
    }
  }
  inflateEnd(&z);
  return out;
}

Result<std::string> deflate_nbt(std::string_view in, Form form) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, form == Form::Gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail("deflate could not start");
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // the stream. Any result other than Z_STREAM_END is therefore an error.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("compression failed");
  return out;
}

// Parses uncompressed NBT front to back. at_ is the next unread byte and moves forward only after
// a bounds check; values_ counts every value of the document, across all levels.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : data_(bytes) {}

  Result<Document> document() {
    Document doc;
    auto tag = u8();
    if (!tag) return fail(tag.error());
    if (*tag != static_cast<uint8_t>(Tag::Compound)) return fail("the root is not a compound");
    auto name = string_bytes();
    if (!name) return fail(name.error());
    doc.root_name = std::move(*name);
    auto root = payload(Tag::Compound, 0);
    if (!root) return fail(root.error());
    doc.root = std::move(*root);
    return doc;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
  size_t values_ = 0;

  size_t left() const { return data_.size() - at_; }
  std::string cut_short() const { return "unexpected end of data at byte " + std::to_string(at_); }

  template <class T>
  Result<T> number() {
    if (left() < sizeof(T)) return fail(cut_short());
    std::make_unsigned_t<T> raw = 0;
    // Big-endian: each byte shifts the earlier ones up by eight bits. The bytes 0x01 0x02 give
    // 258. Collecting in the unsigned type keeps the sign bit out of the shifts; 0xff 0xfe becomes
    // -2 only in the final cast to int16_t.
    for (size_t i = 0; i < sizeof(T); ++i) raw = static_cast<decltype(raw)>((raw << 8) | static_cast<uint8_t>(data_[at_ + i]));
    at_ += sizeof(T);
    return static_cast<T>(raw);
  }
  Result<uint8_t> u8() { return number<uint8_t>(); }

  Result<std::string> string_bytes() {
    auto length = number<uint16_t>();
    if (!length) return fail(length.error());
    if (left() < *length) return fail(cut_short());
    std::string s(data_.substr(at_, *length));
    at_ += *length;
    return s;
  }

  // A length prefix, checked against what is left before anything is made.
  Result<size_t> count(size_t least_bytes_each) {
    auto n = number<int32_t>();
    if (!n) return fail(n.error());
    if (*n < 0) return fail("negative length " + std::to_string(*n) + " at byte " + std::to_string(at_ - 4));
    auto c = static_cast<size_t>(*n);
    // Dividing instead of multiplying means the test cannot overflow. With 100 bytes left and 4
    // bytes per item, any count above 25 is refused before memory is reserved. A least size of 0
    // skips the test, which happens only for lists of end tags; list() handles those itself.
    if (least_bytes_each > 0 && c > left() / least_bytes_each)
      return fail("length " + std::to_string(c) + " at byte " + std::to_string(at_ - 4) +
                  " is more than the data left");
    return c;
  }

  template <class Array, class Item>
  Result<Value> array() {
    auto n = count(sizeof(Item));
    if (!n) return fail(n.error());
    Array a;
    a.items.resize(*n);
    // The result is used unchecked because count() has already made sure that all n items fit in
    // the data left.
    for (auto& item : a.items) item = *number<Item>();
    return Value{std::move(a)};
  }

  // The fewest bytes one list item of this type can take up, used by count(). Strings need their
  // 2-byte length, arrays their 4-byte length, a list its element tag plus length (1 + 4 = 5), and
  // a compound at least its end byte.
  static size_t least_size(Tag tag) {
    switch (tag) {
      case Tag::Byte: return 1;
      case Tag::Short: return 2;
      case Tag::Int: case Tag::Float: return 4;
      case Tag::Long: case Tag::Double: return 8;
      case Tag::ByteArray: case Tag::IntArray: case Tag::LongArray: return 4;
      case Tag::String: return 2;
      case Tag::List: return 5;
      case Tag::Compound: return 1;
      case Tag::End: return 0;
    }
    return 1;
  }

  Result<Value> payload(Tag tag, size_t depth) {
    // Counted here because every value passes through, including list items and the root. This
    // also bounds the memory for many tiny values, which take far more room as objects than as
    // bytes.
    if (++values_ > kMaxValues) return fail("more than " + std::to_string(kMaxValues) + " values");
    switch (tag) {
      case Tag::Byte: { auto n = number<int8_t>(); if (!n) return fail(n.error()); return Value{*n}; }
      case Tag::Short: { auto n = number<int16_t>(); if (!n) return fail(n.error()); return Value{*n}; }
      case Tag::Int: { auto n = number<int32_t>(); if (!n) return fail(n.error()); return Value{*n}; }
      case Tag::Long: { auto n = number<int64_t>(); if (!n) return fail(n.error()); return Value{*n}; }
      case Tag::Float: { auto n = number<uint32_t>(); if (!n) return fail(n.error()); return Value{Float{*n}}; }
      case Tag::Double: { auto n = number<uint64_t>(); if (!n) return fail(n.error()); return Value{Double{*n}}; }
      case Tag::ByteArray: return array<ByteArray, int8_t>();
      case Tag::IntArray: return array<IntArray, int32_t>();
      case Tag::LongArray: return array<LongArray, int64_t>();
      case Tag::String: { auto s = string_bytes(); if (!s) return fail(s.error()); return Value{String{std::move(*s)}}; }
      case Tag::List: return list(depth);
      case Tag::Compound: return compound(depth);
      case Tag::End: break;
    }
    return fail("unknown tag at byte " + std::to_string(at_));
  }

  Result<Value> list(size_t depth) {
    // The root compound is level 1, so kMaxDepth containers may be nested and the next one fails.
    // Since each level is a recursive call, this also limits stack use.
    if (depth + 1 > kMaxDepth) return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    auto element = u8();
    if (!element) return fail(element.error());
    if (*element > static_cast<uint8_t>(Tag::LongArray))
      return fail("unknown tag " + std::to_string(*element) + " at byte " + std::to_string(at_ - 1));
    List l;
    l.element = static_cast<Tag>(*element);
    auto n = count(least_size(l.element));
    if (!n) return fail(n.error());
    // End tags take no bytes, so count() could not judge this length; without this test a few
    // bytes could claim billions of items.
    if (l.element == Tag::End && *n > 0) return fail("a list of end tags that is not empty");
    l.items.reserve(*n);
    for (size_t i = 0; i < *n; ++i) {
      auto item = payload(l.element, depth + 1);
      if (!item) return fail(item.error());
      l.items.push_back(std::move(*item));
    }
    return Value{std::move(l)};
  }

  Result<Value> compound(size_t depth) {
    if (depth + 1 > kMaxDepth) return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    Compound c;
    for (;;) {
      auto tag = u8();
      if (!tag) return fail(tag.error());
      if (*tag == static_cast<uint8_t>(Tag::End)) break;
      if (*tag > static_cast<uint8_t>(Tag::LongArray))
        return fail("unknown tag " + std::to_string(*tag) + " at byte " + std::to_string(at_ - 1));
      auto name = string_bytes();
      if (!name) return fail(name.error());
      auto value = payload(static_cast<Tag>(*tag), depth + 1);
      if (!value) return fail(value.error());
      // Entries are appended without looking for duplicates, so a repeated name is kept and
      // written back.
      c.entries.emplace_back(std::move(*name), std::move(*value));
    }
    return Value{std::move(c)};
  }
};

// The counterpart of Reader: appends uncompressed big-endian NBT to `out`. Tags are written by the
// container, not by the value itself, which is why payload() never writes one.
class Writer {
 public:
  std::string out;

  template <class T>
  void number(T v) {
    auto raw = static_cast<std::make_unsigned_t<T>>(v);
    // Goes from the highest byte to the lowest, so the int32_t 258 becomes 00 00 01 02.
    for (size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<char>((raw >> (8 * i)) & 0xff));
  }
  void string_bytes(std::string_view s) {
    number<uint16_t>(static_cast<uint16_t>(s.size()));
    out.append(s);
  }
  void payload(const Value& value) {
    std::visit([&](const auto& x) { item(x); }, value.v);
  }

 private:
  // Limited to integers so that the struct kinds pick their own overloads below. The C++ type sets
  // the width: int8_t writes one byte, int64_t eight.
  template <class T>
    requires std::is_integral_v<T>
  void item(T v) { number<T>(v); }
  void item(const Float& f) { number<uint32_t>(f.bits); }
  void item(const Double& d) { number<uint64_t>(d.bits); }
  void item(const String& s) { string_bytes(s.bytes); }
  template <class A>
  void items(const A& a) {
    number<int32_t>(static_cast<int32_t>(a.items.size()));
    for (auto x : a.items) number(x);
  }
  void item(const ByteArray& a) { items(a); }
  void item(const IntArray& a) { items(a); }
  void item(const LongArray& a) { items(a); }
  void item(const List& l) {
    // A filled list takes its tag from the first item, so all items must be of one kind. An empty
    // list keeps the element type it was read with, as there is no item to ask.
    Tag element = l.items.empty() ? l.element : l.items.front().tag();
    out.push_back(static_cast<char>(element));
    number<int32_t>(static_cast<int32_t>(l.items.size()));
    for (const Value& v : l.items) payload(v);
  }
  void item(const Compound& c) {
    for (const auto& [name, v] : c.entries) {
      out.push_back(static_cast<char>(v.tag()));
      string_bytes(name);
      payload(v);
    }
    // The end tag that Reader::compound stops at.
    out.push_back(0);
  }
};

std::string debug_form(const Value& value);

std::string debug_contents(const Value& value) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                      std::is_same_v<T, int64_t>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, Float>) {
          return std::to_string(std::bit_cast<float>(x.bits));
        } else if constexpr (std::is_same_v<T, Double>) {
          return std::to_string(std::bit_cast<double>(x.bits));
        } else if constexpr (std::is_same_v<T, String>) {
          return utf8_from_modified(x.bytes);
        } else if constexpr (std::is_same_v<T, List>) {
          return std::to_string(x.items.size()) + " items";
        } else if constexpr (std::is_same_v<T, Compound>) {
          return std::to_string(x.entries.size()) + " entries";
        } else {
          return std::to_string(x.items.size()) + " items";
        }
      },
      value.v);
}

// Indexed by the variant's position, so the order here must follow the order of the alternatives
// in Value.
constexpr std::string_view kKindNames[] = {"Byte",      "Short", "Int",      "Long",     "Float",    "Double",
                                           "ByteArray", "String", "List",    "Compound", "IntArray", "LongArray"};

// Gives the kind and a short content, such as "Int(5)" or "List(3 items)". Containers show only
// their size, so there is no recursion into large trees.
std::string debug_form(const Value& value) {
  return std::string(kKindNames[value.v.index()]) + "(" + debug_contents(value) + ")";
}

}  // namespace

Result<Document> read_nbt_bytes(std::string_view bytes) {
  Form form = form_of(bytes);
  // Declared outside the branch because `payload` may point into it until parsing is done.
  std::string inflated;
  std::string_view payload = bytes;
  if (form != Form::None) {
    auto out = inflate_nbt(bytes, form);
    if (!out) return fail(kNbtUnreadable, out.error());
    inflated = std::move(*out);
    payload = inflated;
  }
  auto doc = Reader(payload).document();
  if (!doc) return fail(kNbtUnreadable, doc.error());
  doc->form = form;
  return doc;
}

Result<Document> read_nbt_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return fail("파일을 읽을 수 없어요: ", bytes.error());
  return read_nbt_bytes(*bytes);
}

std::string encode_payload(const Document& doc) {
  Writer w;
  w.out.push_back(static_cast<char>(Tag::Compound));
  w.string_bytes(doc.root_name);
  w.payload(doc.root);
  return std::move(w.out);
}

Result<> write_nbt_file(const std::filesystem::path& path, const Document& doc) {
  // encode_payload writes a compound tag without looking at the root, so the root's kind has to be
  // checked before.
  if (!doc.root.compound()) return fail("NBT를 생성할 수 없어요: ", "the root is not a compound");
  std::string bytes = encode_payload(doc);
  if (doc.form != Form::None) {
    auto packed = deflate_nbt(bytes, doc.form);
    if (!packed) return fail(packed.error());
    bytes = std::move(*packed);
  }
  auto written = write_file_atomically(path, bytes);
  if (!written) return fail("파일을 저장할 수 없어요: ", written.error());
  return {};
}

// Integers pass through and fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A
// null pointer and values that are not numbers give 0.
int64_t whole_number(const Value* value) {
  if (!value) return 0;
  return std::visit(
      [](const auto& x) -> int64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_integral_v<T>) {
          return x;
        } else if constexpr (std::is_same_v<T, Float> || std::is_same_v<T, Double>) {
          double d = std::is_same_v<T, Float> ? double(std::bit_cast<float>(static_cast<uint32_t>(x.bits)))
                                              : std::bit_cast<double>(static_cast<uint64_t>(x.bits));
          // NaN must be caught first: both comparisons below are false for it, and converting it
          // to an integer is undefined.
          if (std::isnan(d)) return 0;
          // The literal rounds to 2^63 as a double, the first value that no longer fits, hence >=
          // and not >. Values out of range end at the nearest limit.
          if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
          if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
          return static_cast<int64_t>(d);
        } else {
          return 0;
        }
      },
      value->v);
}

double real_number(const Value* value) {
  if (!value) return 0.0;
  if (auto i = std::get_if<int32_t>(&value->v)) return *i;
  if (auto l = std::get_if<int64_t>(&value->v)) return static_cast<double>(*l);
  if (auto f = std::get_if<Float>(&value->v)) return std::bit_cast<float>(f->bits);
  if (auto d = std::get_if<Double>(&value->v)) return std::bit_cast<double>(d->bits);
  return 0.0;
}

// Strings come back as UTF-8 without a label, and a null pointer gives an empty string. Other
// kinds use the labelled form, so a byte 1 reads "Byte(1)".
std::string text(const Value* value) {
  if (!value) return {};
  if (auto s = std::get_if<String>(&value->v)) return utf8_from_modified(s->bytes);
  return debug_form(*value);
}

// Relies on the six numeric kinds standing first in the variant, at positions 0 to 5.
bool is_number(const Value* value) { return value && value->v.index() <= 5; }

std::string utf8_from_modified(std::string_view bytes) {
  // Decode to UTF-16 units first, then join surrogate pairs.
  std::vector<char32_t> units;
  units.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<uint8_t>(bytes[i]);
    // True when the k-th byte after this one exists and is a continuation byte (10xxxxxx), so a
    // sequence cut off at the end is never read past the data.
    auto cont = [&](size_t k) { return i + k < bytes.size() && (static_cast<uint8_t>(bytes[i + k]) & 0xc0) == 0x80; };
    if (b < 0x80) {
      units.push_back(b);
      i += 1;
    } else if ((b & 0xe0) == 0xc0 && cont(1)) {
      units.push_back(((b & 0x1f) << 6) | (static_cast<uint8_t>(bytes[i + 1]) & 0x3f));
      i += 2;
    } else if ((b & 0xf0) == 0xe0 && cont(1) && cont(2)) {
      units.push_back(((b & 0x0f) << 12) | ((static_cast<uint8_t>(bytes[i + 1]) & 0x3f) << 6) |
                      (static_cast<uint8_t>(bytes[i + 2]) & 0x3f));
      i += 3;
    } else {
      // Skips a single byte, so decoding picks up again at the next valid start. An ordinary
      // four-byte UTF-8 character is not valid here and turns into four replacement marks.
      units.push_back(0xfffd);
      i += 1;
    }
  }
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the
      // second half, which is already used.
      utf8_append(out, 0x10000 + ((u - 0xd800) << 10) + (units[i + 1] - 0xdc00));
      ++i;
    } else if (u >= 0xd800 && u <= 0xdfff) {
      // A surrogate without its partner has no valid UTF-8 form, so it becomes the replacement
      // mark.
      utf8_append(out, 0xfffd);
    } else {
      utf8_append(out, u);
    }
  }
  return out;
}

std::string modified_from_utf8(std::string_view utf8) {
  std::string out;
  auto unit = [&](char32_t u) {
    // Zero is left out on purpose and falls to the two-byte branch as C0 80, so the encoded text
    // never contains a zero byte.
    if (u != 0 && u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xe0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
    }
  };
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(utf8, i, length);
    i += length;
    if (c >= 0x10000) {
      // Characters beyond 0xFFFF are split into two surrogates of three bytes each. For 0x1F600
      // the remainder is 0xF600, giving D83D and DE00, written as ED A0 BD ED B8 80.
      unit(0xd800 + ((c - 0x10000) >> 10));
      unit(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace ov::nbt
