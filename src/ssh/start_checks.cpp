/*
 * Finds out, before a server on an SSH host is started, what would keep it from running, and
 * guards its start file against changes. precheck_over_ssh settles the jar and the Java command,
 * runs one script on the host and has the printed marker words read back into findings. The
 * script's writer and its reader share those words and an exit status, so the two must change
 * together. For start files, one function fetches a digest and another builds the command that
 * compares it again right before the file runs.
 */
#include "ssh/start_checks.hpp"

#include "base/text.hpp"
#include "core/java_probe.hpp"
#include "servers/instance_store.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/java_listing.hpp"
#include "ssh/launch_line.hpp"
#include "ssh/sessions.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

// Must equal the number in the "exit 3" that remote_precheck_script writes for a folder it cannot
// enter.
constexpr int kNoFolderStatus = 3;
constexpr std::string_view kJavaVersionPrefix = "javaver:";

// Trailing slashes go first: "/srv/mc//" and "start.sh" give "/srv/mc/start.sh", and the folder
// "/" gives "/start.sh".
std::string remote_script_path(std::string_view folder, std::string_view name) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return std::string(folder) + "/" + std::string(name);
}

}  // namespace

Result<std::vector<JavaRuntime>> list_remote_javas(App&, std::string id) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (!at->server) return fail(std::string(kInstanceNotFound));
  auto server = find_remote_instance(id);
  if (!server) return fail(server.error());
  if (!*server) return fail(std::string(kNotAnSshServer));
  // the server's own Java too, as it says its version over the same login
  return remote_java_runtimes((*server)->remoteHost, trim((*server)->javaPath));
}

Result<std::vector<JavaRuntime>> remote_java_runtimes(std::string_view host_id, std::string_view chosen) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, java_listing_script(chosen));
  if (!out) return fail(out.error());
  return parse_remote_javas(out->out);
}

std::string remote_precheck_script(std::string_view folder, const std::optional<std::string>& jar,
                                   std::string_view java) {
  std::string script = "cd -- " + shell_quote(folder) + " || exit 3\n";
  // A jar that was asked for but is missing prints nothing; "nojar" says that none was asked for.
  script += jar ? "[ -f " + shell_quote(*jar) + " ] && echo jar\n" : std::string("echo nojar\n");
  script += "[ -f eula.txt ] && echo eulafile\n";
  // Two words for one file, so that the reader can tell a missing eula.txt from one not agreed to.
  // The match ignores case but wants the line to begin with it: "EULA=TRUE" counts, "eula = true"
  // does not.
  script += "[ -f eula.txt ] && grep -qi '^eula=true' eula.txt 2>/dev/null && echo eula\n";
  // java -version writes to standard error, which login_shell_output merges in, and it runs with
  // the login's PATH. The java text goes in unquoted, as a piece of shell. The prefix is printed
  // even when no version is found.
  script += "echo \"javaver:$(" + login_shell_output(std::string(java) + " -version") + " | " +
            std::string(kVersionLineFilter) + ")\"\n";
  return script;
}

std::vector<Finding> read_remote_precheck(std::string_view output, int status, const ServerInstance& server,
                                          const std::optional<std::string>& jar, std::string_view java) {
  // The script stopped at its first line, so there are no markers to read, and going on would
  // report a missing Java as well.
  if (status == kNoFolderStatus)
    return {Finding::block("서버 폴더를 찾을 수 없어요",
                           "SSH 서버에 " + server.path + " 폴더가 없어요. 폴더를 옮겼다면 서버를 다시 가져와주세요.")};
  bool has_jar = false, eula_file = false, eula = false;
  std::optional<std::string> version;
  for (const std::string& line : split_lines(output)) {
    if (!version && line.starts_with(kJavaVersionPrefix)) version = line.substr(kJavaVersionPrefix.size());
    // Whole words are compared, so "nojar" does not count as "jar" nor "eulafile" as "eula".
    std::string word = trim(line);
    has_jar = has_jar || word == "jar";
    eula_file = eula_file || word == "eulafile";
    eula = eula || word == "eula";
  }
  std::vector<Finding> findings;
  if (jar && !has_jar)
    findings.push_back(Finding::block("서버 파일이 없어요",
                                      "SSH 서버의 서버 폴더에 " + *jar + "이(가) 없어요. 파일 칸에서 확인해주세요."));
  // A folder without eula.txt gets no finding; the file has to be there and lack the agreement.
  if (eula_file && !eula)
    findings.push_back(Finding::block("Minecraft EULA에 동의하지 않았어요",
                                      "서버 폴더의 eula.txt를 열어 eula=false를 eula=true로 바꿔주세요."));
  uint32_t needed = required_java_major(server.core, server.version);
  // No version line and one without a readable version both end as "not found". With 21 needed, a
  // found 17 blocks the start and 21 passes.
  auto found = parse_java_major(version.value_or(""));
  if (!found)
    findings.push_back(Finding::block(
        "SSH 서버에서 Java를 찾을 수 없어요",
        java == "java" ? "우분투에 Java가 없거나 PATH에 안 잡혀 있어요. 터미널에서 `sudo apt install "
                         "openjdk-21-jre-headless`(26.x는 25)로 설치해주세요."
                       : "고른 Java 경로에 Java가 없어요. 개요의 Java 칸에서 다시 골라주세요."));
  else if (*found < needed)
    findings.push_back(Finding::block("SSH 서버의 Java " + std::to_string(*found) + "로는 이 서버를 켤 수 없어요",
                                      "이 마인크래프트 버전은 Java " + std::to_string(needed) +
                                          " 이상이 필요해요. 우분투에 새 Java를 설치해주세요."));
  return findings;
}

Result<std::vector<Finding>> precheck_over_ssh(const ServerInstance& server) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  std::optional<std::string> jar;
  // A server with its own command or start script names no jar here: jar stays empty and the jar
  // check is skipped, while the EULA and Java are still checked.
  if (trim(server.customCommand).empty() && trim(server.startScript).empty()) {
    auto plan = probe_remote_launch_target(**conn, server);
    if (!plan) return fail(plan.error());
    jar = trim(plan->jar);
  }
  auto java = remote_java_command(server.javaPath);
  if (!java) return fail(java.error());
  auto out = ssh_run(**conn, remote_precheck_script(server.path, jar, *java));
  if (!out) return fail(out.error());
  return read_remote_precheck(out->out, out->status, server, jar, *java);
}

Result<std::string> hash_remote_start_script(const ServerInstance& server, std::string_view name) {
  auto conn = ssh_connect(server.remoteHost);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, "sha256sum -- " + shell_quote(remote_script_path(server.path, name)));
  if (!out) return fail(out.error());
  std::string_view text = out->out;
  size_t start = text.find_first_not_of(" \t\r\n");
  std::string_view word = start == std::string_view::npos ? std::string_view() : text.substr(start);
  word = word.substr(0, word.find_first_of(" \t\r\n"));
  // sha256sum prints the digest, then the name; the digest is 64 hex digits. When the file cannot
  // be read, standard output is empty, the word has length 0 and the error is returned.
  if (word.size() != 64)
    return fail("시작 파일 " + std::string(name) + "을(를) SSH 서버의 서버 폴더에서 찾을 수 없어요.");
  return std::string(word);
}

// The name is relative, so the command has to run inside the server folder; "./" also keeps a name
// such as "-x.sh" from being read as an option. "${h%% *}" cuts at the first space: "ab12
// ./start.sh" leaves "ab12". If sha256sum fails, the same message is printed and the exit status
// is 1.
std::string remote_start_file_command(std::string_view name, std::string_view hash) {
  std::string file = shell_quote("./" + std::string(name));
  // the digest compared here, not by `sha256sum -c --status`, which BusyBox's lacks
  return "h=$(sha256sum -- " + file + ") && [ \"${h%% *}\" = " + shell_quote(hash) + " ] || { echo " +
         shell_quote(kStartFileChangedOnHost) + " >&2; exit 1; }; exec bash " + file;
}

}  // namespace ov
