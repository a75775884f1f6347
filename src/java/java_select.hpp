#pragma once
// The Java program a local server starts with: its chosen program, else the
// first suitable of "java" on PATH, the app's own runtime of the needed
// major and the runtimes found on this computer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// The path or bare program name to run, or why there is none. Blocking: it
// starts Java programs to ask their versions.
Result<std::string> select_server_java(std::string_view java_path, std::string_view core, std::string_view version);

struct SelectedJava {
  std::string program;
  std::optional<uint32_t> major;  // when the choice already asked this very program
};
// The same choice, with the major it learned so a caller need not ask again.
Result<SelectedJava> select_server_java_found(std::string_view java_path, std::string_view core,
                                              std::string_view version);

}  // namespace ov
