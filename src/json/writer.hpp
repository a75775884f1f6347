#pragma once
// Writing JSON: one interface, three targets (pretty text for stores, compact
// text for the window and events, a sorted-key value for the executor).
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
};

class TextWriter final : public Writer {
 public:
  enum class Style { Compact, Pretty };
  explicit TextWriter(Style style = Style::Compact) : pretty_(style == Style::Pretty) {}
  void null() override;
  void boolean(bool v) override;
  void u64(uint64_t v) override;
  void i64(int64_t v) override;
  void f64(double v) override;
  void f32(float v) override;
  void string(std::string_view v) override;
  void begin_object() override;
  void key(std::string_view k) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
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
  void null() override;
  void boolean(bool v) override;
  void u64(uint64_t v) override;
  void i64(int64_t v) override;
  void f64(double v) override;
  void f32(float v) override;
  void string(std::string_view v) override;
  void begin_object() override;
  void key(std::string_view k) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void value(const Value& v) override;
  Value take();

 private:
  Value& slot();
  std::unique_ptr<Value> root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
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
