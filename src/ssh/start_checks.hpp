#pragma once
// What is looked at on an SSH host before a server there starts: the Java
// runtimes the host has, the check ahead of a start, and the start file's
// fingerprint. Each asks the host in one round trip.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "java/java_runtimes.hpp"
#include "records/console.hpp"
#include "records/instance.hpp"

namespace ov {

class App;

inline constexpr std::string_view kNotAnSshServer = "SSH 서버가 아니에요.";

// Command: the Java runtimes on the server's host, and the server's own Java
// path among them with the version it says (unless listed already).
Result<std::vector<JavaRuntime>> list_remote_javas(App& app, std::string id);
// The listing itself, for one host, with `chosen` (a Java path) looked at too.
Result<std::vector<JavaRuntime>> remote_java_runtimes(std::string_view host_id, std::string_view chosen = {});

// The check script: exit 3 when the folder cannot be entered; else "jar" or
// "nojar", "eulafile", "eula" and always "javaver:<first -version line>".
// `jar` none: no jar is looked for. `java` is remote_java_command's text.
std::string remote_precheck_script(std::string_view folder, const std::optional<std::string>& jar,
                                   std::string_view java);
// The findings of that script's output, in the order jar, EULA, Java.
std::vector<Finding> read_remote_precheck(std::string_view output, int status, const ServerInstance& server,
                                          const std::optional<std::string>& jar, std::string_view java);
// The check ahead of a start of a server on its host.
Result<std::vector<Finding>> precheck_over_ssh(const ServerInstance& server);

// SHA-256 of the start file `name` (already checked) in the server folder on
// the host.
Result<std::string> hash_remote_start_script(const ServerInstance& server, std::string_view name);

// The launch line of a start file: the host checks the file still has
// `hash` right before bash runs it, so a change after the check cannot run;
// it then says kStartFileChangedOnHost on standard error.
std::string remote_start_file_command(std::string_view name, std::string_view hash);
inline constexpr std::string_view kStartFileChangedOnHost =
    "시작 파일의 내용이 확인한 뒤에 바뀌어서 켜지 않았어요. 다시 시작해주세요.";

}  // namespace ov
