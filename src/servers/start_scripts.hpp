#pragma once
// Start files: a server may start from one file at the top of its folder
// (.sh run with bash, for local and SSH servers alike on Linux) instead of
// the command line built from its launch settings. Choosing one records the
// SHA-256 of its content; every later start must find the same content
// unless it was asked for at this computer.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

// The trimmed name when it is one plain file name with the right ending.
Result<std::string> check_start_script(std::string_view name, bool ssh);

// The bytes of a local server's start file, read once: what is hashed is
// exactly what runs.
Result<std::string> read_start_script(const ServerInstance& server, std::string_view name);

// SHA-256 as 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Commands.
Result<std::vector<std::string>> list_start_scripts(App& app, std::string id);
Result<> set_start_script(App& app, std::string id, std::string script);

}  // namespace ov
