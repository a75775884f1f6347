#pragma once
// Faults raised on purpose: what the crash log (core/fault.hpp) records for
// a thread that ends by one.
#include <source_location>
#include <stdexcept>
#include <string>

namespace ov {

// A fault raised on purpose by our own code; carries where it was raised and
// the backtrace of that moment.
class InternalFault : public std::runtime_error {
 public:
  explicit InternalFault(std::string message,
                         std::source_location where = std::source_location::current());
  const std::source_location& where() const { return where_; }
  const std::string& backtrace() const { return backtrace_; }

 private:
  std::source_location where_;
  std::string backtrace_;
};

[[noreturn]] void fault(std::string message,
                        std::source_location where = std::source_location::current());

// The backtrace of the calling thread, one frame a line.
std::string capture_backtrace(int skip = 0);

}  // namespace ov
