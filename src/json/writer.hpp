#pragma once
// Writing JSON: one interface, four targets (pretty text for stores, compact
// text for the window and events, a sorted-key value for the executor, and
// that value's compact text written without building the value).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace ov::json {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void null() = 0;
  virtual void boolean(bool v) = 0;
  virtual void u64(uint64_t v) = 0;
  virtual void i64(int64_t v) = 0;
  virtual void f64(double v) = 0;
  virtual void f32(float v) = 0;
  virtual void string(std::string_view v) = 0;
  virtual void begin_object() = 0;
  virtual void key(std::string_view k) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  // A ready value, written in place (sorted keys, as it holds them).
  virtual void value(const Value& v);
  // Records come with their keys in byte order for a writer that sorts them
  // anyway, which then has nothing left to sort.
  virtual bool wants_sorted_keys() const { return false; }
  // An object whose members come by record_key alone, each key once and in
  // byte order: a writer that sorts has nothing to look at in it.
  virtual void begin_sorted_object() { begin_object(); }
  // A record's key, text that outlives the writer, with its quoted text ready
  // as it follows another member: a comma, the key quoted, its colon.
  virtual void record_key(std::string_view k, std::string_view quoted) {
    (void)quoted;
    key(k);
  }
};

// What every target below implements of Writer.
#define OV_JSON_WRITER_TARGET                \
  void null() override;                      \
  void boolean(bool v) override;             \
  void u64(uint64_t v) override;             \
  void i64(int64_t v) override;              \
  void f64(double v) override;               \
  void f32(float v) override;                \
  void string(std::string_view v) override;  \
  void begin_object() override;              \
  void key(std::string_view k) override;     \
  void end_object() override;                \
  void begin_array() override;               \
  void end_array() override;

class TextWriter final : public Writer {
 public:
  enum class Style { Compact, Pretty };
  explicit TextWriter(Style style = Style::Compact) : pretty_(style == Style::Pretty) {}
  OV_JSON_WRITER_TARGET
  void record_key(std::string_view k, std::string_view quoted) override;
  std::string take() { return std::move(out_); }
  const std::string& text() const { return out_; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> empty_;  // one per open level: nothing written in it yet
};

class ValueWriter final : public Writer {
 public:
  ValueWriter();
  ~ValueWriter() override;
  OV_JSON_WRITER_TARGET
  void value(const Value& v) override;
  Value take();

 private:
  Value& slot();
  std::unique_ptr<Value> root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
};

// Compact text with the members of every object in byte order of their keys,
// the last of equal keys kept: byte for byte what a ValueWriter's value
// gives through a TextWriter, numbers included, without the value's nodes.
class SortedTextWriter final : public Writer {
 public:
  // room for a common reply from the start: growing by doubling moves it again and again
  SortedTextWriter() {
    out_.reserve(4096);
    members_.reserve(64);
    levels_.reserve(8);
  }
  OV_JSON_WRITER_TARGET
  bool wants_sorted_keys() const override { return true; }
  void begin_sorted_object() override;
  void record_key(std::string_view k, std::string_view quoted) override;
  // "null" when nothing was written, as an empty value reads
  std::string take();

 private:
  // A member's raw key lies in keys_, or is a record's own key; `"key":value` in out_.
  struct Member {
    const char* lasting;
    size_t key_at, key_size, text_at, text_end;
  };
  struct Level {
    bool object;
    bool empty = true;   // nothing in it yet
    size_t members = 0;  // an object's first entry in members_
    size_t keys = 0;     // and in keys_
    size_t text = 0;     // where its members begin in out_
    bool sorted = false;  // begun by begin_sorted_object: no member is kept
  };
  void before_value();
  void open_object(bool sorted);
  void close_member();
  void open_member(std::string_view k, bool lasting);
  bool after_key_ = false;
  std::string out_;
  std::string keys_;
  std::vector<Member> members_;
  std::vector<Level> levels_;
  std::vector<size_t> order_;  // scratch of end_object
  std::string sorted_;         // scratch of end_object
};

// Number and string forms shared by every writer and by the reader's messages.
// Doubles: the shortest text that reads back the same, ".0" on whole numbers,
// an exponent for very large or small magnitudes (1e20, 1.5e-7).
std::string format_f64(double v);
std::string format_f32(float v);
void append_quoted(std::string& out, std::string_view text);

// A value as text, with our number and string forms.
std::string to_text(const Value& v, TextWriter::Style style = TextWriter::Style::Compact);

}  // namespace ov::json
