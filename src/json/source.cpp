/*
 * Turns JSON into typed values through one pull interface with two implementations: one lexes text
 * byte by byte, the other walks an already parsed tree. A reader opens a container, asks for the
 * next key or element, reads or skips the value when `has` is true, then closes with a flag saying
 * whether the inside went well. Both keep a stack of open containers, so a successful open must be
 * paired with one close. A failure returns false and leaves its message in `error_`. The text side
 * adds line and column at once, or on closing the container for messages set through `custom`.
 */
#include "json/source.hpp"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "json/writer.hpp"

namespace ov::json {

// Clearing `positioned_` is what lets `fix_position` add a place later, when the text reader
// closes the enclosing container. The value reader has no place to add, so there the message stays
// as given.
bool Source::custom(std::string message) {
  error_ = std::move(message);
  positioned_ = false;
  return false;
}

namespace {

// Used when the kind of value is wrong, such as a string for a number; `invalid_value` is for the
// right kind with content that does not fit, such as an integer out of range.
std::string invalid_type(std::string_view found, std::string_view expecting) {
  std::string text = "invalid type: ";
  text += found;
  text += ", expected ";
  text += expecting;
  return text;
}

std::string invalid_value(std::string_view found, std::string_view expecting) {
  std::string text = "invalid value: ";
  text += found;
  text += ", expected ";
  text += expecting;
  return text;
}

std::string integer_text(uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string integer_text(int64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string float_text(double v) { return "floating point `" + format_f64(v) + "`"; }

}  // namespace

// Containers are named by kind only, while scalars show their content. `default` takes objects, so
// a new case must go above it.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned: return integer_text(v.get<uint64_t>());
    case Value::value_t::number_integer: return integer_text(v.get<int64_t>());
    case Value::value_t::number_float: return float_text(v.get<double>());
    case Value::value_t::string: {
      std::string out = "string ";
      append_quoted(out, v.get_ref<const std::string&>());
      return out;
    }
    case Value::value_t::array: return "sequence";
    default: return "map";
  }
}

// ================================================================ text road

bool TextSource::error_at(std::string message, size_t index) {
  size_t start_of_line = 0;
  size_t line = 1;
  for (size_t k = 0; k < index; ++k)
    if (s_[k] == '\n') ++line, start_of_line = k + 1;
  error_ = std::move(message) + " at line " + std::to_string(line) + " column " +
           std::to_string(index - start_of_line);
  positioned_ = true;
  return false;
}

// Blames the byte not yet consumed, hence one further than `fail_here`; at the end of the text
// there is no such byte, so the index is held at the size.
bool TextSource::fail_peek(std::string message) {
  return error_at(std::move(message), std::min(s_.size(), i_ + 1));
}

// Safe to run at each enclosing close: once a message has its place, outer containers leave it
// alone, so the innermost position wins.
bool TextSource::fix_position() {
  if (!positioned_) return error_at(std::move(error_), i_);
  return false;
}

// Returning an int from an unsigned byte keeps -1 apart from byte 0xFF.
int TextSource::whitespace() {
  while (i_ < s_.size()) {
    char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++i_;
  }
  return -1;
}

// The caller has consumed the first letter and passes what is left, "ull" for null. The byte is
// consumed before it is compared, so a mismatch is reported at the wrong letter itself.
bool TextSource::ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= s_.size()) return fail_here("EOF while parsing a value");
    if (s_[i_++] != expected) return fail_here("expected ident");
  }
  return true;
}

// Reads exactly four digits, either case: "00e9" runs 0, 0, 14, then 14 * 16 + 9 = 233. A bad
// digit is left unconsumed, so the error points at the byte before it.
bool TextSource::parse_hex4(uint32_t& out) {
  out = 0;
  for (int n = 0; n < 4; ++n) {
    if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
    char c = s_[i_];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return fail_here("unexpected end of hex escape");
    ++i_;
    out = out * 16 + digit;
  }
  return true;
}

// Entered with the backslash already consumed; appends the decoded bytes to `out`.
bool TextSource::parse_escape(std::string& out) {
  if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
  char c = s_[i_++];
  switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  uint32_t n;
  if (!parse_hex4(n)) return false;
  // A low surrogate is only valid as the second half of a pair, which is handled below, so one met
  // first is refused.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here("invalid unicode code point");
  if (n >= 0xD800 && n <= 0xDBFF) {
    if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
      // Steps onto the offending byte so that the column names it, unless the text ends here.
      if (i_ < s_.size()) ++i_;
      return fail_here("lone leading surrogate in hex escape");
    }
    i_ += 2;
    uint32_t low;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    n = (((n - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
  }
  utf8_append(out, n);
  return true;
}

// The opening quote is already consumed.
bool TextSource::parse_string(std::string& out) {
  out.clear();
  // `run` marks the start of plain bytes not yet copied. They are appended in one piece at an
  // escape or the closing quote, and `run` must restart after each escape or its raw text would be
  // copied too. On failure `out` may hold part of the string.
  size_t run = i_;
  while (true) {
    if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
    // Unsigned, because with a signed char the bytes of multi-byte UTF-8 would be negative and
    // fall under the 0x20 test below.
    unsigned char c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      out.append(s_.substr(run, i_ - run));
      ++i_;
      return true;
    }
    if (c == '\\') {
      out.append(s_.substr(run, i_ - run));
      ++i_;
      if (!parse_escape(out)) return false;
      run = i_;
      continue;
    }
    if (c < 0x20) {
      ++i_;
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++i_;
  }
}

// Also reached with neither a dot nor an exponent, when the digits overflowed uint64_t; both
// branches are then skipped and the digits alone are converted. `start` is the first digit, after
// a minus sign, so the sign is applied at the end.
bool TextSource::parse_float_tail(bool positive, size_t start, Number& out) {
  // digits before are consumed; i_ at '.', 'e' or 'E'
  if (peek() == '.') {
    ++i_;
    bool any = false;
    while (peek() >= '0' && peek() <= '9') ++i_, any = true;
    // At least one digit must follow the dot: "1." and "1.e5" are refused here, though strtod
    // would accept them.
    if (!any) {
      if (peek() == -1) return fail_peek("EOF while parsing a value");
      return fail_peek("invalid number");
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    ++i_;
    if (peek() == '+' || peek() == '-') ++i_;
    if (!(peek() >= '0' && peek() <= '9')) {
      if (i_ < s_.size()) ++i_;
      return fail_here("invalid number");
    }
    while (peek() >= '0' && peek() <= '9') ++i_;
  }
  // strtod gives HUGE_VAL on overflow and 0 on underflow, as wanted
  std::string text(s_.substr(start, i_ - start));
  double value = std::strtod(text.c_str(), nullptr);
  // Catches a literal such as 1e999, which becomes infinity; one too small for a double quietly
  // becomes zero or a subnormal.
  if (!std::isfinite(value)) return fail_here("number out of range");
  out.kind = Number::F64;
  out.f = positive ? value : -value;
  return true;
}

// After an optional '-' (consumed).
bool TextSource::parse_number(bool positive, Number& out) {
  // Kept so that the float path can convert the literal again from its first digit rather than
  // from the accumulated integer.
  size_t start = i_;
  if (i_ >= s_.size()) return fail_here("EOF while parsing a value");
  char first = s_[i_++];
  if (first == '0') {
    // A zero may not be followed by another digit, so "01" is refused while "0", "0.5" and "0e1"
    // pass.
    if (peek() >= '0' && peek() <= '9') return fail_peek("invalid number");
  } else if (!(first >= '1' && first <= '9')) {
    return fail_here("invalid number");
  }
  uint64_t significand = static_cast<uint64_t>(first - '0');
  bool overflow = false;
  while (peek() >= '0' && peek() <= '9') {
    uint64_t digit = static_cast<uint64_t>(peek() - '0');
    // Tests before multiplying, since the product itself could wrap. With 1844674407370955161 so
    // far, a next digit 5 gives exactly UINT64_MAX and fits, while 6 lowers the bound to ...160
    // and overflows. The loop goes on after that, because the remaining digits must still be
    // consumed.
    if (!overflow && significand > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) significand = significand * 10 + digit;
    ++i_;
  }
  if (overflow || peek() == '.' || peek() == 'e' || peek() == 'E')
    return parse_float_tail(positive, start, out);
  if (positive) {
    out.kind = Number::U64;
    out.u = significand;
  } else if (significand == 0 || significand > static_cast<uint64_t>(INT64_MAX) + 1) {
    // "-0" and integers below i64 are doubles, as the parser we match does
    out.kind = Number::F64;
    // -0 needs a double to keep its sign. The other case is a magnitude above 2^63, such as
    // -9223372036854775809.
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::I64;
    // Negating while unsigned is well defined even for 2^63, which has no positive int64_t; it
    // becomes INT64_MIN. A number of kind I64 is therefore below zero, which the integer readers
    // rely on.
    out.i = static_cast<int64_t>(0 - significand);
  }
  return true;
}

bool TextSource::colon() {
  int c = whitespace();
  if (c == ':') {
    ++i_;
    return true;
  }
  if (c == -1) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

// Needs `i_` on a non-blank byte. Scalars are parsed in full, both to quote them in the message
// and to put the error at their end; if the scalar is itself malformed, that syntax error is
// reported instead. Arrays and objects are named without being entered. It returns false on each
// path, so callers can return it directly.
bool TextSource::invalid_type_here(std::string_view expecting) {
  int c = peek();
  std::string found;
  if (c == 'n') {
    ++i_;
    if (!ident("ull")) return false;
    found = "null";
  } else if (c == 't' || c == 'f') {
    ++i_;
    if (!ident(c == 't' ? "rue" : "alse")) return false;
    found = c == 't' ? "boolean `true`" : "boolean `false`";
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    bool positive = c != '-';
    if (!positive) ++i_;
    Number n;
    if (!parse_number(positive, n)) return false;
    found = n.kind == Number::U64 ? integer_text(n.u)
            : n.kind == Number::I64 ? integer_text(n.i)
                                    : float_text(n.f);
  } else if (c == '"') {
    ++i_;
    if (!parse_string(scratch_)) return false;
    found = "string ";
    append_quoted(found, scratch_);
  } else if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    return fail_peek("expected value");
  }
  return fail_here(invalid_type(found, expecting));
}

bool TextSource::read_string(std::string& out) {
  if (!prepare()) return false;
  int c = whitespace();
  if (c == -1) return fail_peek("EOF while parsing a value");
  if (c != '"') return invalid_type_here("a string");
  ++i_;
  return parse_string(out);
}

bool TextSource::read_bool(bool& out) {
  if (!prepare()) return false;
  int c = whitespace();
  if (c == -1) return fail_peek("EOF while parsing a value");
  if (c == 't' || c == 'f') {
    ++i_;
    if (!ident(c == 't' ? "rue" : "alse")) return false;
    out = c == 't';
    return true;
  }
  return invalid_type_here("a boolean");
}

// A number where a value of `type` is expected.
bool TextSource::lex_number(std::string_view type, Number& out) {
  if (!prepare()) return false;
  int c = whitespace();
  if (c == -1) return fail_peek("EOF while parsing a value");
  if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type_here(type);
  bool positive = c != '-';
  if (!positive) ++i_;
  return parse_number(positive, out);
}

bool TextSource::read_unsigned(uint64_t max, std::string_view type, uint64_t& out) {
  Number n;
  if (!lex_number(type, n)) return false;
  // The literal's spelling decides: 7 is accepted but 7.0 and -0 arrive as F64 and are type
  // errors. With a `max` of 255, 300 is the right kind but an invalid value, and so is -1.
  switch (n.kind) {
    case Number::U64:
      if (n.u > max) return fail_here(invalid_value(integer_text(n.u), type));
      out = n.u;
      return true;
    case Number::I64: return fail_here(invalid_value(integer_text(n.i), type));
    default: return fail_here(invalid_type(float_text(n.f), type));
  }
}

bool TextSource::read_signed(int64_t min, int64_t max, std::string_view type, int64_t& out) {
  Number n;
  if (!lex_number(type, n)) return false;
  switch (n.kind) {
    case Number::U64:
      // Compared as unsigned, because `n.u` may exceed INT64_MAX; this needs `max` to be zero or
      // more.
      if (n.u > static_cast<uint64_t>(max)) return fail_here(invalid_value(integer_text(n.u), type));
      out = static_cast<int64_t>(n.u);
      return true;
    case Number::I64:
      if (n.i < min || n.i > max) return fail_here(invalid_value(integer_text(n.i), type));
      out = n.i;
      return true;
    default: return fail_here(invalid_type(float_text(n.f), type));
  }
}

bool TextSource::read_number(std::string_view type, double& out) {
  Number n;
  if (!lex_number(type, n)) return false;
  // Integers above 2^53 may be rounded to the nearest double here.
  out = n.kind == Number::U64 ? static_cast<double>(n.u)
        : n.kind == Number::I64 ? static_cast<double>(n.i)
                                : n.f;
  return true;
}

bool TextSource::take_null(bool& was_null) {
  was_null = false;
  if (!prepare()) return false;
  // Just the first byte decides. Anything else, the end of the text included, is left for the read
  // that follows, which reports it if needed. The colon is gone by then, and `prepare` will not
  // ask for it twice.
  if (whitespace() != 'n') return true;
  ++i_;
  if (!ident("ull")) return false;
  was_null = true;
  return true;
}

bool TextSource::read_variant(std::string& name) {
  if (!prepare()) return false;
  int c = whitespace();
  if (c == '"') {
    ++i_;
    return parse_string(name);
  }
  if (c == '{') {
    // The object form is read inline, without a frame, since it holds exactly one entry. It still
    // counts as a nesting level, so the level is given back by hand after the closing brace.
    if (!enter()) return false;
    ++i_;
    if (whitespace() != '"') return invalid_type_here("variant identifier");
    ++i_;
    if (!parse_string(name) || !colon()) return false;
    int v = whitespace();
    if (v == -1) return fail_peek("EOF while parsing a value");
    if (v != 'n') return invalid_type_here("unit variant");
    ++i_;
    if (!ident("ull")) return false;
    int e = whitespace();
    if (e == '}') {
      ++i_;
      ++depth_left_;
      return true;
    }
    if (e == -1) return fail_here("EOF while parsing an object");
    // A second entry ends up here: after {"A": null only a closing brace is accepted.
    return fail_here("expected value");
  }
  if (c == -1) return fail_peek("EOF while parsing a value");
  return fail_peek("expected value");
}

bool TextSource::prepare() {
  if (!colon_pending_) return true;
  // Cleared before the colon is read, so that `take_null` followed by a real read of the same
  // value consumes one colon. Each method that starts a value must call `prepare` first, or it
  // would meet the colon as the value.
  colon_pending_ = false;
  return colon();
}

bool TextSource::enter() {
  // The count drops before the test, so from 128 the 127th nested container still opens and the
  // 128th fails. Callers have not consumed the bracket yet, which is why the error points one byte
  // ahead.
  if (--depth_left_ == 0) return fail_peek("recursion limit exceeded");
  return true;
}

// Opens the container whose opening bracket is one of `accepted`.
bool TextSource::open(std::string_view accepted, std::string_view expecting, char& opened) {
  if (!prepare()) return false;
  int c = whitespace();
  if (c == -1) return fail_peek("EOF while parsing a value");
  if (accepted.find(static_cast<char>(c)) == std::string_view::npos) return invalid_type_here(expecting);
  if (!enter()) return false;
  ++i_;
  opened = static_cast<char>(c);
  frames_.push_back({});
  return true;
}

bool TextSource::open_record(std::string_view expecting, Form& form) {
  char opened;
  if (!open("{[", expecting, opened)) return false;
  form = opened == '{' ? Form::Object : Form::Array;
  return true;
}

bool TextSource::open_list() {
  char opened;
  return open("[", "a sequence", opened);
}

bool TextSource::open_map() {
  char opened;
  return open("{", "a map", opened);
}

// The closing bracket is eaten even after a failure inside, so that the
// failure's place is where the reader we match puts it.
bool TextSource::close_record(Form form, bool ok) {
  // Undoes what `open` did, on failure too. When `next_key` or `next_element` reported the end,
  // the closing bracket is still unread and is consumed here. For a missing field in {"a":1} the
  // message is thus placed at column 7, the brace.
  frames_.pop_back();
  ++depth_left_;
  int c = whitespace();
  char close = form == Form::Object ? '}' : ']';
  if (c == close) {
    ++i_;
    return ok ? true : fix_position();
  }
  if (!ok) return fix_position();
  // An array read as a record can stop after its last field with elements left over. For two
  // fields, [1,2,3] gives "trailing characters" and [1,2,] gives "trailing comma".
  if (form == Form::Array && c == ',') {
    ++i_;
    return fail_peek(whitespace() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c == -1)
    return fail_peek(form == Form::Object ? "EOF while parsing an object" : "EOF while parsing a list");
  if (form == Form::Object && c == ',') return fail_peek("trailing comma");
  return fail_peek("trailing characters");
}

bool TextSource::close_list(bool ok) { return close_record(Form::Array, ok); }
bool TextSource::close_map(bool ok) { return close_record(Form::Object, ok); }

bool TextSource::check_commas(bool& has, char close, std::string_view comma_or_end,
                              std::string_view eof_inside) {
  // `first` is true until the first entry is announced, and tells whether a comma is due. The
  // closing bracket is seen but not consumed, as `close_record` expects to find it. A comma before
  // the first entry is not caught here; it fails as a bad key or value in the next read.
  Frame& frame = frames_.back();
  int c = whitespace();
  if (c == close) {
    has = false;
    return true;
  }
  if (c == ',' && !frame.first) {
    ++i_;
    c = whitespace();
  } else if (c == -1) {
    return fail_peek(std::string(eof_inside));
  } else if (frame.first) {
    frame.first = false;
  } else {
    return fail_peek(std::string(comma_or_end));
  }
  if (c == close) return fail_peek("trailing comma");
  if (c == -1) return fail_peek("EOF while parsing a value");
  has = true;
  return true;
}

bool TextSource::next_key(std::string& key, bool& has) {
  if (!check_commas(has, '}', "expected `,` or `}`", "EOF while parsing an object")) return false;
  if (!has) return true;
  if (peek() != '"') return fail_peek("key must be a string");
  ++i_;
  if (!parse_string(key)) return false;
  // The colon belongs to the value, so that a refused key is reported
  // right after its closing quote.
  colon_pending_ = true;
  return true;
}

bool TextSource::next_element(bool& has) {
  return check_commas(has, ']', "expected `,` or `]`", "EOF while parsing a list");
}

bool TextSource::skip_value() {
  if (!prepare()) return false;
  // Iterative: a skipped value may nest as deep as it likes.
  std::string stack;
  while (true) {
    int c = whitespace();
    if (c == -1) return fail_peek("EOF while parsing a value");
    bool opened = false;
    if (c == 'n' || c == 't' || c == 'f') {
      ++i_;
      if (!ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') ++i_;
      Number n;
      if (!parse_number(c != '-', n)) return false;
    } else if (c == '"') {
      ++i_;
      if (!parse_string(scratch_)) return false;
    } else if (c == '[' || c == '{') {
      ++i_;
      stack += static_cast<char>(c);
      opened = true;
    } else {
      return fail_peek("expected value");
    }
    // After a value, or right after an opening bracket: close what ends here.
    bool first = opened;
    while (!stack.empty()) {
      char frame = stack.back();
      char close = frame == '[' ? ']' : '}';
      int n = whitespace();
      if (n == close) {
        ++i_;
        stack.pop_back();
        first = false;
        continue;
      }
      if (n == -1) return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (!first) {
        if (n != ',') return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        ++i_;
        if (whitespace() == close) return fail_peek("trailing comma");
      }
      if (frame == '{') {
        int k = whitespace();
        if (k == -1) return fail_peek("EOF while parsing an object");
        if (k != '"') return fail_peek("key must be a string");
        ++i_;
        if (!parse_string(scratch_) || !colon()) return false;
      }
      // Stands at the start of the next value, with its comma, key and colon consumed; the outer
      // loop reads it.
      break;
    }
    // Nothing is left open, so the one value asked for is complete; a scalar gets here on the
    // first pass.
    if (stack.empty()) return true;
  }
}

bool TextSource::no_more_elements() { return true; }  // close_record refuses leftovers

bool TextSource::end() {
  if (whitespace() != -1) return fail_peek("trailing characters");
  return true;
}

// ================================================================ value road

struct ValueSource::Frame {
  const Value* container;
  Value::const_iterator entry;  // objects: the entry being read
  size_t index = 0;             // arrays: the element being read
};

ValueSource::ValueSource(const Value& root) : root_(root) {}
// Defined here, where `Frame` is complete; the header only declares it, and destroying the vector
// needs its full definition.
ValueSource::~ValueSource() = default;

// The value to read next: the root while nothing is open. Inside a container it needs an entry to
// be there, so call it only after `next_key` or `next_element` has set `has`.
const Value& ValueSource::current() {
  if (frames_.empty()) return root_;
  Frame& f = frames_.back();
  if (f.container->is_object()) return f.entry.value();
  return (*f.container)[f.index];
}

// Readers call this only after success, so a refused value is still the current one when its
// message is built. The root has no successor and stays put.
void ValueSource::advance() {
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (f.container->is_object())
    ++f.entry;
  else
    ++f.index;
}

bool ValueSource::invalid_type(std::string_view expecting) {
  // Qualified because this member hides the free function of the same name, which only builds the
  // text.
  return custom(json::invalid_type(describe(current()), expecting));
}

bool ValueSource::read_string(std::string& out) {
  const Value& v = current();
  if (!v.is_string()) return invalid_type("a string");
  out = v.get_ref<const std::string&>();
  advance();
  return true;
}

bool ValueSource::read_bool(bool& out) {
  const Value& v = current();
  if (!v.is_boolean()) return invalid_type("a boolean");
  out = v.get<bool>();
  advance();
  return true;
}

bool ValueSource::read_unsigned(uint64_t max, std::string_view type, uint64_t& out) {
  const Value& v = current();
  // a value built in code holds small numbers as signed ones
  bool whole = v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
  if (whole) {
    if (v.get<uint64_t>() > max) return custom(invalid_value(describe(v), type));
    out = v.get<uint64_t>();
    advance();
    return true;
  }
  // Non-negative integers were handled above, so this one is below zero: the right kind, but out
  // of range.
  if (v.is_number_integer()) return custom(invalid_value(describe(v), type));
  return invalid_type(type);
}

bool ValueSource::read_signed(int64_t min, int64_t max, std::string_view type, int64_t& out) {
  const Value& v = current();
  // Must come before the integer test, because `is_number_integer` is true for unsigned numbers as
  // well. In the other order a value above INT64_MAX would be converted to int64_t before its
  // range was checked.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(max)) return custom(invalid_value(describe(v), type));
    out = static_cast<int64_t>(v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    if (v.get<int64_t>() < min || v.get<int64_t>() > max) return custom(invalid_value(describe(v), type));
    out = v.get<int64_t>();
  } else {
    return invalid_type(type);
  }
  advance();
  return true;
}

bool ValueSource::read_number(std::string_view type, double& out) {
  const Value& v = current();
  if (!v.is_number()) return invalid_type(type);
  out = v.get<double>();
  advance();
  return true;
}

bool ValueSource::take_null(bool& was_null) {
  was_null = current().is_null();
  if (was_null) advance();
  return true;
}

bool ValueSource::read_variant(std::string& name) {
  const Value& v = current();
  if (v.is_string()) {
    name = v.get_ref<const std::string&>();
    advance();
    return true;
  }
  if (v.is_object()) {
    // Also turns away an empty object, so `begin()` below refers to a real entry.
    if (v.size() != 1) return custom(invalid_value("map", "map with a single key"));
    if (!v.begin().value().is_null())
      return custom(json::invalid_type(describe(v.begin().value()), "unit variant"));
    name = v.begin().key();
    advance();
    return true;
  }
  return invalid_type("string or map");
}

bool ValueSource::open_container(bool want_object) {
  const Value& v = current();
  // The parent's cursor stays on this container while it is open; `close_record` moves it on. `v`
  // refers into the tree, not into `frames_`, so growing the vector does not disturb it.
  frames_.push_back({&v, want_object ? v.begin() : Value::const_iterator(), 0});
  return true;
}

bool ValueSource::open_record(std::string_view expecting, Form& form) {
  const Value& v = current();
  if (v.is_object()) form = Form::Object;
  else if (v.is_array()) form = Form::Array;
  else return invalid_type(expecting);
  return open_container(v.is_object());
}

bool ValueSource::open_list() {
  if (!current().is_array()) return invalid_type("a sequence");
  return open_container(false);
}

bool ValueSource::open_map() {
  if (!current().is_object()) return invalid_type("a map");
  return open_container(true);
}

bool ValueSource::close_record(Form, bool ok) {
  // Popped before advancing, so that the step moves the parent past the finished container and not
  // the frame being dropped. Unread elements are not noticed here; `no_more_elements` has to be
  // asked before closing.
  frames_.pop_back();
  if (!ok) return false;
  advance();
  return true;
}

bool ValueSource::close_list(bool ok) { return close_record(Form::Array, ok); }
bool ValueSource::close_map(bool ok) { return close_record(Form::Object, ok); }

bool ValueSource::next_key(std::string& key, bool& has) {
  Frame& f = frames_.back();
  // Looks without moving. Reading or skipping the value is what advances, so an entry that gets
  // neither would be returned again.
  has = f.entry != f.container->end();
  if (has) key = f.entry.key();
  return true;
}

bool ValueSource::next_element(bool& has) {
  Frame& f = frames_.back();
  has = f.index < f.container->size();
  return true;
}

bool ValueSource::skip_value() {
  advance();
  return true;
}

bool ValueSource::no_more_elements() {
  Frame& f = frames_.back();
  // `index` equals the number of elements consumed. With two fields read from an array of three, 2
  // < 3 gives "invalid length 3".
  if (f.index < f.container->size())
    return custom("invalid length " + std::to_string(f.container->size()) +
                  ", expected fewer elements in array");
  return true;
}

}  // namespace ov::json
