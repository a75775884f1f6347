/*
 * Turns a sequence of writer calls into JSON text, a Value tree, or compact text with sorted keys,
 * using shared helpers for numbers and quoting. Before output, each value finds its place: the
 * text writers use before_value, which settles the comma, and ValueWriter uses slot, which finds
 * the node to fill. All three keep a stack of open levels, so begin and end calls must balance.
 * SortedTextWriter writes members as they arrive and rearranges them when their object closes, if
 * their keys were out of order.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ov::json {
namespace {

// Formats the shortest round-trip digits the way ryu's pretty form does:
// plain notation while the number stays readable, else d.ddde±x.
template <class F>
std::string format_float(F v, int plain_limit, int small_limit) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same number:
  // 1234.5 becomes "1.2345e+03", from which the digits "12345" and the exponent 3 are taken.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // value = 0.d1d2d3... × 10^kk
  int length = static_cast<int>(digits.size());
  // kk is where the decimal point falls among the digits, and k how many zeros are missing before
  // it. For 1234.5, kk is 4 and k is -1; for 1200, with digits "12", kk is 4 and k is 2, giving
  // "1200.0".
  int kk = exp10 + 1;
  int k = kk - length;
  std::string out = negative ? "-" : "";
  if (digits == "0") return out + "0.0";
  if (0 <= k && kk <= plain_limit) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= plain_limit) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (small_limit < kk && kk <= 0) {
    // Here the point lies before the first digit: 0.0015 has digits "15" and kk -2, so two zeros
    // go in between.
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    // 1.5e-7 has digits "15" and kk -6, so the exponent is written as kk - 1, which is -7.
    // Positive exponents get no plus sign.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void append_u64(std::string& out, uint64_t v) {
  // The longest 64-bit integer takes 20 characters, sign included, so the conversion cannot run
  // out of room and its error code can be ignored.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

void append_i64(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Whether one of eight bytes is below 0x20, a quote or a backslash.
bool any_needs_escape(uint64_t eight) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // Subtracting one sets the top bit of a zero byte, and ~v rules out bytes that had it set
  // already. A borrow can also mark a higher byte, but only when a lower one is truly zero, so the
  // yes-or-no answer holds.
  auto has_zero = [&](uint64_t v) { return (v - ones) & ~v & highs; };
  // The first term finds bytes below 0x20 and passes those from 0x80 up, so UTF-8 text stays on
  // the fast path. The xor turns a quote or backslash into a zero byte.
  return ((eight - ones * 0x20) & ~eight & highs) | has_zero(eight ^ (ones * '"')) | has_zero(eight ^ (ones * '\\'));
}

}  // namespace

std::string format_f64(double v) { return format_float(v, 16, -5); }
// Floats turn to exponents at other magnitudes than doubles: 1e13 is "1e13" here but
// "10000000000000.0" as a double, and 1e-6 is "0.000001" here but "1e-6" there.
std::string format_f32(float v) { return format_float(v, 13, -6); }

namespace {

// The bytes a JSON string cannot hold as they are.
constexpr auto kNeedsEscape = [] {
  // Must name the same bytes as any_needs_escape; one listed only here would be skipped unescaped
  // by the eight-byte loop.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

// Where the first byte from `i` on that needs an escape is, or the text's end.
size_t plain_until(std::string_view text, size_t i) {
  // plain text goes eight bytes at a time
  while (i + 8 <= text.size()) {
    uint64_t eight;
    std::memcpy(&eight, text.data() + i, 8);
    // The test does not say which byte matched, so i stays at the block's start and the loop below
    // finds it. That loop also handles a tail shorter than eight bytes.
    if (any_needs_escape(eight)) break;
    i += 8;
  }
  while (i < text.size() && !kNeedsEscape[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

}  // namespace

// The text must not lie inside out, whose buffer can move as it grows.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  size_t i = plain_until(text, 0);
  // most text needs no escape: quoted in one copy
  if (i == text.size()) {
    const size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* p = out.data() + at;
    p[0] = '"';
    std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    return;
  }
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  size_t run = 0;  // start of the pending run of bytes that need no escape
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Flushes the plain bytes before the escape. For a"b this adds a, then the escaped quote; run
    // becomes 2 and the final append adds b.
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    run = i + 1;
    i = plain_until(text, run);
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: null(); break;
    case Value::value_t::boolean: boolean(v.get<bool>()); break;
    case Value::value_t::number_unsigned: u64(v.get<uint64_t>()); break;
    case Value::value_t::number_integer: i64(v.get<int64_t>()); break;
    case Value::value_t::number_float: f64(v.get<double>()); break;
    case Value::value_t::string: string(v.get_ref<const std::string&>()); break;
    case Value::value_t::array:
      begin_array();
      for (const auto& element : v) value(element);
      end_array();
      break;
    case Value::value_t::object:
      begin_object();
      for (const auto& [k, element] : v.items()) {
        key(k);
        value(element);
      }
      end_object();
      break;
    default: null(); break;  // binary and discarded values never occur here
  }
}

// ---- text

void TextWriter::before_value() {
  // The key has already placed the comma and line break for its value. Clearing the flag lets the
  // next member get its own.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
}

void TextWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  empty_.push_back(true);
}

void TextWriter::close(char bracket) {
  bool was_empty = empty_.back();
  empty_.pop_back();
  // An empty level closes on the same line, as {} or []. The level is popped first, so the bracket
  // lines up with the line that opened it.
  if (pretty_ && !was_empty) {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  out_ += bracket;
}

void TextWriter::null() { before_value(); out_ += "null"; }
void TextWriter::boolean(bool v) { before_value(); out_ += v ? "true" : "false"; }
void TextWriter::u64(uint64_t v) { before_value(); append_u64(out_, v); }
void TextWriter::i64(int64_t v) { before_value(); append_i64(out_, v); }
void TextWriter::f64(double v) { before_value(); out_ += format_f64(v); }
void TextWriter::f32(float v) { before_value(); out_ += format_f32(v); }
void TextWriter::string(std::string_view v) { before_value(); append_quoted(out_, v); }
void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }
void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }

void TextWriter::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += ':';
  if (pretty_) out_ += ' ';
  after_key_ = true;
}

void TextWriter::record_key(std::string_view, std::string_view quoted) {
  before_value();
  // The quoted text starts with a comma, which is dropped because before_value has just decided
  // whether one is needed.
  out_ += quoted.substr(1);
  if (pretty_) out_ += ' ';
  after_key_ = true;
}

// ---- value

ValueWriter::ValueWriter() = default;
// Defined here because deleting the unique_ptr's Value needs the complete type, and the header has
// only its forward declaration.
ValueWriter::~ValueWriter() = default;

// The pointers in stack_ stay valid because a parent array grows only while it is on top, when its
// earlier children are closed and popped.
Value& ValueWriter::slot() {
  if (stack_.empty()) {
    root_ = std::make_unique<Value>();
    return *root_;
  }
  Value& parent = *stack_.back();
  if (parent.is_array()) {
    parent.push_back(nullptr);
    return parent.back();
  }
  return parent[pending_key_];
}

void ValueWriter::null() { slot() = nullptr; }
void ValueWriter::boolean(bool v) { slot() = v; }
void ValueWriter::u64(uint64_t v) { slot() = v; }
void ValueWriter::i64(int64_t v) {
  // Non-negative integers are unsigned in a value, as when text is parsed.
  if (v >= 0)
    slot() = static_cast<uint64_t>(v);
  else
    slot() = v;
}
void ValueWriter::f64(double v) {
  if (std::isfinite(v))
    slot() = v;
  else
    slot() = nullptr;
}
void ValueWriter::f32(float v) {
  // Keep the float's own shortest digits: 0.1f stays 0.1, not 0.10000000149.
  if (!std::isfinite(v)) {
    slot() = nullptr;
    return;
  }
  slot() = std::strtod(format_f32(v).c_str(), nullptr);
}
void ValueWriter::string(std::string_view v) { slot() = std::string(v); }
void ValueWriter::begin_object() {
  Value& s = slot();
  s = Value::object();
  stack_.push_back(&s);
}
void ValueWriter::key(std::string_view k) { pending_key_.assign(k); }
void ValueWriter::end_object() { stack_.pop_back(); }
void ValueWriter::begin_array() {
  Value& s = slot();
  s = Value::array();
  stack_.push_back(&s);
}
void ValueWriter::end_array() { stack_.pop_back(); }
void ValueWriter::value(const Value& v) { slot() = v; }

Value ValueWriter::take() {
  Value out = root_ ? std::move(*root_) : Value();
  root_.reset();
  return out;
}

// ---- sorted text

namespace {
constexpr size_t kOpen = static_cast<size_t>(-1);  // a member whose value is still being written
}

void SortedTextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.object) {
    // a value without its key goes under "", as a value's empty pending key
    key("");
    after_key_ = false;
    return;
  }
  if (!level.empty) out_ += ',';
  level.empty = false;
}

void SortedTextWriter::close_member() {
  // The first test keeps an inner object from ending its parent's member: after {"a":{ the entry
  // for a lies below the inner level's start and stays open.
  if (members_.size() > levels_.back().members && members_.back().text_end == kOpen)
    members_.back().text_end = out_.size();
}

void SortedTextWriter::null() { before_value(); out_ += "null"; }
void SortedTextWriter::boolean(bool v) { before_value(); out_ += v ? "true" : "false"; }
void SortedTextWriter::u64(uint64_t v) { before_value(); append_u64(out_, v); }
void SortedTextWriter::i64(int64_t v) { before_value(); append_i64(out_, v); }
void SortedTextWriter::f64(double v) { before_value(); out_ += format_f64(v); }
void SortedTextWriter::f32(float v) {
  before_value();
  // as ValueWriter keeps it: the float's shortest digits read back as a double
  out_ += std::isfinite(v) ? format_f64(std::strtod(format_f32(v).c_str(), nullptr)) : "null";
}
void SortedTextWriter::string(std::string_view v) { before_value(); append_quoted(out_, v); }

void SortedTextWriter::open_member(std::string_view k, bool lasting) {
  Level& level = levels_.back();
  // Must come before the comma is added, or the comma would become part of the previous member's
  // text.
  close_member();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (lasting) {
    members_.push_back({k.data(), 0, k.size(), out_.size(), kOpen});
  } else {
    // An offset is kept, not a pointer, since keys_ may move as it grows.
    members_.push_back({nullptr, keys_.size(), k.size(), out_.size(), kOpen});
    keys_.append(k);
  }
  after_key_ = true;
}

void SortedTextWriter::key(std::string_view k) {
  assert(!levels_.back().sorted);
  open_member(k, false);
  append_quoted(out_, k);
  out_ += ':';
}

void SortedTextWriter::record_key(std::string_view k, std::string_view quoted) {
  if (Level& level = levels_.back(); level.sorted) {
    out_ += level.empty ? quoted.substr(1) : quoted;
    level.empty = false;
    after_key_ = true;
  } else {
    open_member(k, true);  // a record's key lives as long as the program
    out_ += quoted.substr(1);
  }
}

void SortedTextWriter::open_object(bool sorted) {
  before_value();
  out_ += '{';
  // Remembers the sizes after the opening brace, so that end_object can cut all three buffers back
  // to this object's start.
  levels_.push_back({true, true, members_.size(), keys_.size(), out_.size(), sorted});
}

void SortedTextWriter::begin_object() { open_object(false); }
void SortedTextWriter::begin_sorted_object() { open_object(true); }

void SortedTextWriter::end_object() {
  if (levels_.back().sorted) {
    levels_.pop_back();
    out_ += '}';
    return;
  }
  close_member();
  Level level = levels_.back();
  levels_.pop_back();
  auto key_of = [&](size_t i) {
    const Member& m = members_[i];
    return m.lasting ? std::string_view(m.lasting, m.key_size) : std::string_view(keys_).substr(m.key_at, m.key_size);
  };
  bool in_order = true;
  // The strict comparison makes equal neighbours count as out of order too, so duplicates reach
  // the step that drops them.
  for (size_t i = level.members + 1; in_order && i < members_.size(); ++i) in_order = key_of(i - 1) < key_of(i);
  if (!in_order) {
    // members in byte order of their keys; of equal keys the last written stands
    order_.clear();
    for (size_t i = level.members; i < members_.size(); ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return key_of(a) < key_of(b); });
    sorted_.clear();
    for (size_t n = 0; n < order_.size(); ++n) {
      // The stable sort keeps equal keys in the order written, so skipping all but the last lets
      // the latest win: b:1, a:2, b:3 becomes {"a":2,"b":3}.
      if (n + 1 < order_.size() && key_of(order_[n + 1]) == key_of(order_[n])) continue;
      const Member& member = members_[order_[n]];
      if (!sorted_.empty()) sorted_ += ',';
      sorted_.append(out_, member.text_at, member.text_end - member.text_at);
    }
    out_.resize(level.text);
    out_ += sorted_;
  }
  out_ += '}';
  // With this object's entries gone, the parent's open member is last again and can be ended by
  // the next close_member.
  members_.resize(level.members);
  keys_.resize(level.keys);
}

void SortedTextWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({false, true, 0, 0, out_.size()});
}

void SortedTextWriter::end_array() {
  levels_.pop_back();
  out_ += ']';
}

std::string SortedTextWriter::take() { return out_.empty() ? std::string("null") : std::move(out_); }

std::string to_text(const Value& v, TextWriter::Style style) {
  // TextWriter inherits Writer::value, which walks the tree and writes keys in the order the Value
  // holds them.
  TextWriter w(style);
  w.value(v);
  return w.take();
}

}  // namespace ov::json
