#pragma once
// How a server folder on a host is started: the launch probe script and the
// reader of what it prints (jar names, Forge and NeoForge argument files,
// user_jvm_args.txt).
#include <string>
#include <string_view>

#include "ssh/launch_line.hpp"

namespace ov {

// "cd <folder>" and the probe; prints "@nofolder" when the folder cannot be
// entered, else the jars, "@args" and the argument files, "@user" and "yes"
// when user_jvm_args.txt exists.
std::string launch_probe_script(std::string_view folder);

// Never fails. `jar_name` is the server's recorded jar (empty when unset),
// `core` its recorded core ("Forge", "NeoForge", ...). An argument-file plan
// for a Forge or NeoForge server, or a folder without jars; the newest
// argument folder unless run.sh or run.bat names one. Installer jars never
// count.
LaunchPlan parse_launch_probe(std::string_view output, std::string_view jar_name, std::string_view core);

}  // namespace ov
