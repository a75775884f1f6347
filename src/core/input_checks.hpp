#pragma once
// The checks between text a user wrote and the processes the application
// starts or writes to: no line break may smuggle a second console command or
// start line in, and no JVM option may run a program or touch arbitrary files.
// Each gives the cleaned value the caller uses from then on, or the sentence
// the caller returns unchanged.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov {

// The command trimmed; refused when a line break remains inside.
Result<std::string> check_console_command(std::string_view command);

// The arguments as split by the shell's word rules; blank text gives none.
Result<std::vector<std::string>> check_jvm_args(std::string_view args);

// The first word of a Java argument file (an installer's "@file", or
// user_jvm_args.txt) that no start may hand to Java: an agent option
// (-agentpath:, -agentlib:, -javaagent:), an "@" include, an option that
// check_jvm_args denies, or a word launchers read differently. None when the
// file is fine; its other words are the installer's own.
std::optional<std::string> refused_arg_file_word(std::string_view text);

// The same as a refusal that names the file.
Result<> check_java_arg_file(std::string_view name, std::string_view text);

struct StartCommand {
  std::string program;
  std::vector<std::string> args;

  bool operator==(const StartCommand&) const = default;
};
Result<StartCommand> check_start_command(std::string_view command);

// A file named java (or javaw, any letter case, any extension) that answers
// "-version" as a Java runtime within the probe's time limit; its major.
Result<uint32_t> check_java_path(const std::filesystem::path& path);

}  // namespace ov
