#include "ssh/shell_text.hpp"

#include <array>

#include "base/text.hpp"
#include "core/random_token.hpp"

namespace ov {

std::string shell_path(std::string_view path) {
  return shell_quote(path.starts_with('-') ? "./" + std::string(path) : std::string(path));
}

std::string host_folder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

std::string shell_quote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

std::string session_name(std::string_view server_id) {
  std::string name = "qd-";
  for (size_t i = 0; i < server_id.size();) {
    unsigned char c = static_cast<unsigned char>(server_id[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += keep ? static_cast<char>(c) : '-';
    // one "-" per character, whatever its length in bytes
    i += keep ? 1 : utf8_sequence_length(server_id, i);
  }
  return name;
}

std::string remote_log_name(std::string_view server_id) { return session_name(server_id) + ".log"; }

std::string remote_log_prepare_script(std::string_view server_id, std::string_view pending) {
  // The folder is made private by this account, or refused: a link or
  // another's folder there could hand the log, and the crash report read
  // from it, to someone else. A home that cannot hold it (gone, read-only,
  // full) gives way to a folder of the start's own that mktemp makes where
  // the system keeps temporary files: private, its name unknown beforehand.
  std::string name = shell_quote(remote_log_name(server_id)), mark = shell_quote(pending);
  return "h=$HOME\ncase $h in /*) ;; *) echo @nohome; exit 0 ;; esac\nd=${h%/}/" + std::string(kRemoteLogFolder) +
         "\nif [ -L \"$d\" ] || { [ -e \"$d\" ] && [ ! -d \"$d\" ]; }; then printf '@notours %s\\n' \"$d\"; exit 0; fi\n"
         "w=$d e=\nif [ ! -d \"$d\" ]; then e=$( (umask 077; mkdir -- \"$d\") 2>&1) || w=; fi\n"
         "if [ -n \"$w\" ]; then\n[ -O \"$d\" ] || { printf '@notours %s\\n' \"$d\"; exit 0; }\nchmod 700 -- \"$d\" 2>/dev/null\n"
         "f=$d/" + name + "\ne=$( { rm -f -- \"$f\" && (umask 077; printf '%s\\n' " + mark +
         " > \"$f\"); } 2>&1) && { printf '@log %s' \"$f\"; exit 0; }\nfi\n"
         "t=$( (umask 077; mktemp -d \"${TMPDIR:-/tmp}/ostrivelkane-XXXXXXXX\") 2>/dev/null) && [ -O \"$t\" ] && f=$t/" + name +
         " && (umask 077; printf '%s\\n' " + mark + " > \"$f\") 2>/dev/null && { printf '@own %s' \"$f\"; exit 0; }\n"
         "printf '@cannot %s\\n%s\\n' \"$d\" \"$e\"\n";
}

std::string session_start_command(Multiplexer mux, std::string_view name, std::string_view folder,
                                   std::string_view command) {
  // tmux hands one word to its default shell, which is the login's (fish,
  // tcsh...): as several words it runs them itself
  if (mux == Multiplexer::Tmux)
    return "tmux new-session -d -s " + shell_quote(name) + " -c " + shell_quote(folder) + " sh -c " + shell_quote(command);
  return "cd -- " + shell_quote(folder) + " && screen -dmS " + shell_quote(name) + " sh -c " + shell_quote(command);
}

// tmux takes a bare name for the first session it starts with when none has
// it whole: "=" asks for that one name only, so that a server's session is
// never another's whose name its own begins ("qd-t1" of "qd-t12")
static std::string exact_tmux_session(std::string_view name) { return shell_quote("=" + std::string(name)); }

std::string session_exists_command(Multiplexer mux, std::string_view name) {
  if (mux == Multiplexer::Tmux) return "tmux has-session -t " + exact_tmux_session(name) + " 2>/dev/null";
  return "screen -ls | grep -q " + shell_quote("\\." + std::string(name) + "\\s");
}

std::string session_send_command(Multiplexer mux, std::string_view name, std::string_view text) {
  if (mux == Multiplexer::Tmux) {
    // tmux takes a ";" that ends an argument as the end of its command:
    // "\;" there stands for the ";" itself
    std::string literal(text);
    if (literal.ends_with(';')) literal.insert(literal.size() - 1, "\\");
    // "--" first: a line such as "-V" is typed, not taken for a flag
    // (a pane's target: the session's, at its window and pane now)
    std::string pane = shell_quote("=" + std::string(name) + ":");
    return "tmux send-keys -t " + pane + " -l -- " + shell_quote(literal) + " && tmux send-keys -t " + pane + " Enter";
  }
  return "screen -S " + shell_quote(name) + " -X stuff " + shell_quote(std::string(text) + "\n");
}

std::string session_kill_command(Multiplexer mux, std::string_view name) {
  if (mux == Multiplexer::Tmux) return "tmux kill-session -t " + exact_tmux_session(name);
  return "screen -S " + shell_quote(name) + " -X quit";
}

std::string cannot_enter_server_folder_text(std::string_view folder) {
  return "SSH 서버의 서버 폴더(" + std::string(folder) + ")에 들어갈 수 없어서 서버를 켜지 않았어요.";
}

std::string bash_login_command(std::string_view log, std::string_view folder, std::string_view command) {
  std::string quoted_log = shell_quote(log);
  // A login file's `set -e` would end the wrapper before it waited for the
  // log's copy. The start-up files had no terminal to read (below): the
  // command has the session's own again, and the log's pending mark goes.
  std::string inner = "set +e\nexec 0</dev/tty\n: >| " + quoted_log + "\n";
  // The login's start-up files have run by now and may have left it anywhere
  // (a ~/.bashrc's cd to the one server someone keeps): the server's own
  // folder is entered here, a relative one from the home, never by CDPATH
  // nor through a function of the login's named cd. A folder that cannot be
  // entered is said through the log's copy, which the end waits for.
  std::string place = folder.starts_with('/') ? shell_quote(folder) : "\"$HOME\"/" + shell_quote(folder);
  // The command's own `exit` ends only its subshell: the wrapper still waits
  // for the copy, which the session's end would otherwise cut off.
  inner += "{ if CDPATH= builtin cd -- " + place + " 2>/dev/null; then\n(\n" + std::string(command) +
           "\n)\nelse printf '%s\\n' " + shell_quote(cannot_enter_server_folder_text(folder)) + " >&2; false; fi\n";
  inner += "} 2> >(tee -a " + quoted_log + " >&2); code=$?; wait $!; exit $code";
  // No start-up file reads the terminal: one that starts another shell
  // reading its input (`exec zsh`) ends at once, a question reads an empty
  // answer. Without bash no login file ran: the log says so instead.
  return "command -v bash >/dev/null 2>&1 || { printf '%s\\n' " + shell_quote(kHostHasNoBash) + " >| " + quoted_log +
         "; exit 127; }\nexec bash -lc " + shell_quote(inner) + " </dev/null";
}

std::string login_shell_output(std::string_view inner) {
  // Marks with a token of the call's own, put together by printf: neither
  // what the start-up files print (before: ~/.profile; after: ~/.bash_logout)
  // nor the command text ever holds one.
  std::string token = "ovk" + random_token(8);
  std::string run = "printf '%s%s\\n' " + token + " -in; " + std::string(inner) + "\nprintf '\\n%s%s\\n' " + token + " -out";
  // A host without bash (BusyBox's), or whose bash login never ran it (a
  // ~/.bash_profile that execs another shell), asks this sh, whose PATH is
  // the login's: what did not run says nothing of what is there.
  std::string q = shell_quote(run);
  return "{ o=; if command -v bash >/dev/null 2>&1; then o=$(bash -lc " + q + " 2>&1); fi; case $o in *" + token +
         "-in*) ;; *) o=$(sh -c " + q + " 2>&1) ;; esac; printf '%s\\n' \"$o\"; } | { while IFS= read -r l; do case \"$l\" in *" + token +
         "-in) break;; esac; done; unset ovk_l; while IFS= read -r l; do [ \"$l\" != " + token +
         "-out ] || break; [ -z \"${ovk_l+x}\" ] || printf '%s\\n' \"$ovk_l\"; ovk_l=$l; done; "
         // the closing mark's own line feed leaves an empty line last: it is no output's
         "[ -z \"${ovk_l:-}\" ] || printf '%s\\n' \"$ovk_l\"; cat >/dev/null; }";
}

std::string missing_tools_script(std::string_view tools) {
  std::string listed = " " + std::string(tools) + " ";
  std::string script = "m=\nfor t in " + std::string(tools) +
                       "; do command -v \"$t\" >/dev/null 2>&1 || m=\"$m $t\"; done\n";
  // a tool that is there may still lack an option the app's commands use
  auto option = [&](std::string_view tool, std::string_view check, std::string_view name) {
    std::string word = " " + std::string(tool) + " ";
    if (listed.find(word) == std::string::npos) return;
    script += "case \"$m \" in *\"" + word + "\"*) ;; *) " + std::string(check) + " >/dev/null 2>&1 || m=\"$m " +
              std::string(name) + "\" ;; esac\n";
  };
  option("stat", "stat -c %i -- /", "stat-c");
  option("tar", "tar --exclude=x -cf - /dev/null", "tar-exclude");
  return script + "[ -r /proc/$$/fdinfo/0 ] || m=\"$m /proc\"\n";
}

std::string missing_tool_shown(std::string_view name) {
  if (name == "stat-c") return "stat -c";
  if (name == "tar-exclude") return "tar --exclude";
  return std::string(name);
}

bool is_server_command(std::string_view command_line) {
  std::string lowered = ascii_lower(command_line);
  if (lowered.find("-jar") != std::string::npos) return true;
  static constexpr std::array<std::string_view, 8> kWords = {"paper", "purpur", "folia",   "fabric",
                                                             "forge", "neoforge", "spigot", "minecraft"};
  for (std::string_view word : kWords)
    if (lowered.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace ov
