/*
 * Builds the exception thrown for an internal fault, which records its call stack as text while
 * being constructed, before unwinding discards the frames.
 */
#include "base/internal_fault.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace ov {
namespace {

// Turns "app(_ZN2ov5faultEv+0x12) [0x40]" into "app(ov::fault()+0x12) [0x40]"; a line it cannot
// take apart comes back unchanged.
std::string demangle_frame(const char* symbol) {
  // "binary(mangled+0x12) [0xaddr]"
  std::string line(symbol);
  auto open = line.find('(');
  // Searching from the bracket skips a plus sign in the binary's own path.
  auto plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

// Skipping 2 drops frames 0 to 2, which without inlining are capture_backtrace, this constructor
// and fault.
InternalFault::InternalFault(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)), where_(where), backtrace_(capture_backtrace(2)) {}

void fault(std::string message, std::source_location where) {
  throw InternalFault(std::move(message), where);
}

std::string capture_backtrace(int skip) {
  void* frames[64];
  int count = backtrace(frames, 64);
  // The strings lie in the same block as the array, so one free releases both.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                        &std::free);
  std::string out;
  int n = 0;
  for (int i = skip + 1; i < count; ++i) {
    if (!out.empty()) out += '\n';
    out += "  " + std::to_string(n++) + ": ";
    out += symbols ? demangle_frame(symbols.get()[i]) : "?";
  }
  return out;
}

}  // namespace ov
