#pragma once
// The Java program a local server starts with: its chosen program, else the
// first suitable of "java" on PATH, the app's own runtime of the needed
// major and the runtimes found on this computer.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// The path or bare program name to run, or why there is none. Blocking: it
// starts Java programs to ask their versions.
Result<std::string> select_server_java(std::string_view java_path, std::string_view core, std::string_view version);

}  // namespace ov
