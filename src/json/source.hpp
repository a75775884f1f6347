#pragma once
// Reading JSON into records: one pull interface over two roads. The text road
// reads store files in file order, refuses repeated keys and reports line and
// column; the value road reads a parsed value (keys in byte order, no place).
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace ov::json {

// Every method returns false on failure, with the failure kept in the source.
class Source {
 public:
  enum class Form { Object, Array };

  virtual ~Source() = default;

  virtual bool read_string(std::string& out) = 0;
  virtual bool read_bool(bool& out) = 0;
  // Integers within [0, max] / [min, max]; `type` names the type in messages.
  virtual bool read_unsigned(uint64_t max, std::string_view type, uint64_t& out) = 0;
  virtual bool read_signed(int64_t min, int64_t max, std::string_view type, int64_t& out) = 0;
  // Any number.
  virtual bool read_number(std::string_view type, double& out) = 0;
  // For optional values: when the next value is null, consumes it.
  virtual bool take_null(bool& was_null) = 0;
  // A unit-variant enum: a string, or an object with one key whose value is null.
  virtual bool read_variant(std::string& name) = 0;

  // A record: an object or an array; any other value is a type error
  // against `expecting` ("struct Name").
  virtual bool open_record(std::string_view expecting, Form& form) = 0;
  // Ends a record opened with open_record. `ok` says whether reading its
  // entries succeeded; the first failure wins.
  virtual bool close_record(Form form, bool ok) = 0;
  virtual bool open_list() = 0;
  virtual bool close_list(bool ok) = 0;
  virtual bool open_map() = 0;
  virtual bool close_map(bool ok) = 0;

  // The next key of the open object; `has` false at its end.
  virtual bool next_key(std::string& key, bool& has) = 0;
  // Before each element of the open array; `has` false at its end.
  virtual bool next_element(bool& has) = 0;
  // The value of an entry the reader does not want.
  virtual bool skip_value() = 0;
  // After a record's array form has taken all its fields: refuses leftovers.
  virtual bool no_more_elements() = 0;

  // A failure found by the record reader itself (missing field, duplicate
  // field, invalid length); placed when the record closes.
  bool custom(std::string message);
  // A failure about the value just read (unknown variant); placed right there.
  virtual bool reject(std::string message) = 0;

  const std::string& error() const { return error_; }

 protected:
  std::string error_;
  bool positioned_ = false;
};

// Text of a store file, already known to be UTF-8.
class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : s_(text) {}

  bool read_string(std::string& out) override;
  bool read_bool(bool& out) override;
  bool read_unsigned(uint64_t max, std::string_view type, uint64_t& out) override;
  bool read_signed(int64_t min, int64_t max, std::string_view type, int64_t& out) override;
  bool read_number(std::string_view type, double& out) override;
  bool take_null(bool& was_null) override;
  bool read_variant(std::string& name) override;
  bool open_record(std::string_view expecting, Form& form) override;
  bool close_record(Form form, bool ok) override;
  bool open_list() override;
  bool close_list(bool ok) override;
  bool open_map() override;
  bool close_map(bool ok) override;
  bool next_key(std::string& key, bool& has) override;
  bool next_element(bool& has) override;
  bool skip_value() override;
  bool no_more_elements() override;

  bool reject(std::string message) override { return fail_here(std::move(message)); }

  // After the top value: only white space may follow.
  bool end();

 private:
  struct Number {
    enum { U64, I64, F64 } kind;
    uint64_t u;
    int64_t i;
    double f;
  };
  struct Frame {
    bool first = true;
  };

  // failures
  bool error_at(std::string message, size_t index);
  bool fail_here(std::string message) { return error_at(std::move(message), i_); }
  bool fail_peek(std::string message);
  bool fix_position();
  bool invalid_type_here(std::string_view expecting);

  // lexing
  int whitespace();  // next non-blank byte, or -1 at the end; not consumed
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  bool ident(std::string_view rest);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_hex4(uint32_t& out);
  bool parse_number(bool positive, Number& out);
  bool lex_number(std::string_view type, Number& out);
  bool parse_float_tail(bool positive, size_t start, Number& out);
  bool colon();
  bool prepare();  // the colon of the entry whose key was read last
  bool open(std::string_view accepted, std::string_view expecting, char& opened);
  bool enter();
  bool check_commas(bool& has, char close, std::string_view comma_or_end,
                    std::string_view eof_inside);

  std::string_view s_;
  size_t i_ = 0;
  int depth_left_ = 128;
  std::vector<Frame> frames_;
  std::string scratch_;
  bool colon_pending_ = false;
};

// A parsed value (command arguments, outside replies).
class ValueSource final : public Source {
 public:
  explicit ValueSource(const Value& root);
  ~ValueSource() override;

  bool read_string(std::string& out) override;
  bool read_bool(bool& out) override;
  bool read_unsigned(uint64_t max, std::string_view type, uint64_t& out) override;
  bool read_signed(int64_t min, int64_t max, std::string_view type, int64_t& out) override;
  bool read_number(std::string_view type, double& out) override;
  bool take_null(bool& was_null) override;
  bool read_variant(std::string& name) override;
  bool open_record(std::string_view expecting, Form& form) override;
  bool close_record(Form form, bool ok) override;
  bool open_list() override;
  bool close_list(bool ok) override;
  bool open_map() override;
  bool close_map(bool ok) override;
  bool next_key(std::string& key, bool& has) override;
  bool next_element(bool& has) override;
  bool skip_value() override;
  bool no_more_elements() override;
  bool reject(std::string message) override { return custom(std::move(message)); }

 private:
  struct Frame;
  const Value& current();
  void advance();
  bool open_container(bool want_object);
  bool invalid_type(std::string_view expecting);

  const Value& root_;
  std::vector<Frame> frames_;
};

// "null", "boolean `true`", "integer `7`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const Value& v);

}  // namespace ov::json
