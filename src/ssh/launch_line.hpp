#pragma once
// The Java launch line of a server on an SSH host, and the checks on a Java
// path given for a host.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

// How a server folder on a host is launched (parse_launch_probe,
// ssh/launch_probe.hpp). Internal: never sent to the front end.
struct LaunchPlan {
  std::string jar;          // the server jar's file name; empty for an argument-file launch
  std::string argsFile;     // ".../unix_args.txt" relative to the folder; empty for a jar launch
  std::string winArgsFile;  // ".../win_args.txt" to rewrite into argsFile first; else empty
  bool userJvmArgs = false; // the folder has user_jvm_args.txt

  bool operator==(const LaunchPlan&) const = default;
};

// The refusal of a folder with neither a jar nor an argument file to launch.
inline constexpr std::string_view kNothingToLaunch =
    "서버 폴더에서 켤 것을 찾지 못했어요 — jar도, NeoForge·Forge 인자 파일(libraries/…/unix_args.txt)도 없어요. "
    "서버 폴더가 맞는지 확인해주세요.";

// A command text that is not blank is the whole line (trimmed). Otherwise:
// java, the encoding and locale options, @user_jvm_args.txt (argument-file
// launches that have it), -Xms/-Xmx in MiB, each word of `jvm_args` quoted,
// then the quoted "@" + argsFile or -jar and the quoted jar, and "nogui".
Result<std::string> remote_launch_command(std::string_view command, std::string_view java_path,
                                          const LaunchPlan& plan, uint32_t min_mib, uint32_t max_mib,
                                          std::string_view jvm_args);

// "java" (found on the host's PATH) for a blank value or "java"; otherwise
// the checked path, quoted.
Result<std::string> remote_java_command(std::string_view java_path);

// A Java path for a host: absolute, no control character, no ".." part, and
// its last part exactly "java".
Result<> check_remote_java_path(std::string_view path);

}  // namespace ov
