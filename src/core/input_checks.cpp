#include "core/input_checks.hpp"

#include <optional>
#include <system_error>

#include "base/text.hpp"
#include "core/java_probe.hpp"
#include "core/shell_words.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

bool has_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos;
}

// Options that run another program, load native code or classes from a
// place the user names, or read or write a file the user names.
constexpr std::string_view kDeniedPrefixes[] = {
    "-xbootclasspath",         "-xrun",
    "-xx:onerror",             "-xx:onoutofmemoryerror",
    "-xx:errorfile",           "-xx:heapdumppath",
    "-xx:dumploadedclasslist", "-xx:sharedarchivefile",
    "-xx:flags",               "-xx:vmoptionsfile",
    "-xx:logfile",             "-xx:startflightrecording",
    "-xx:flightrecorderoptions", "-xx:archiveclassesatexit",
    "-xx:compilecommandfile",  "-xx:craccheckpointto",
    "-xx:+startattachlistener", "-dlog4j2.configurationfile",
    "-dlog4j.configurationfile", "-djava.system.class.loader",
    "-djava.library.path",     "-djava.ext.dirs",
    "-dloader.path",           "-dfabric.addmods",
    // logs, performance data, replay and ahead-of-time files written where the user says
    "-xloggc",                 "-xx:perfdatasavefile",
    "-xx:+perfdatasavetofile", "-xx:replaydatafile",
    "-xx:aotcache",            "-xx:aotconfiguration",
    "-xx:jvmcilibdumpjniconfig",
    // OpenJ9: its GC log, and dumps (which may also run a program)
    "-xverbosegclog",          "-xdump",
};

// Options of OpenJ9 that write a file only with one of their settings.
struct DeniedSetting {
  std::string_view prefix;
  std::string_view setting;
};
constexpr DeniedSetting kDeniedSettings[] = {
    {"-xtrace", "output"},
    {"-xjit", "vlog"},
    {"-xaot", "vlog"},
    {"-xshareclasses", "cachedir"},
};

// Whether a -Xlog option sends its output anywhere but stdout or stderr:
// -Xlog[:what[:output[:decorators[:options]]]], an output other than those
// two being a file (with or without "file="). Anything after -Xlog that is
// not such a list counts as a file, too.
bool xlog_writes_file(std::string_view word) {
  std::string_view rest = word.substr(5);
  if (rest.empty()) return false;
  if (rest.front() != ':') return true;
  rest.remove_prefix(1);
  // the second field, with quotes kept so that a quoted output is never one of the two
  size_t field = 0;
  bool quoted = false;
  std::string output;
  for (char c : rest) {
    if (c == '"') quoted = !quoted;
    if (c == ':' && !quoted) {
      if (++field > 1) break;
      continue;
    }
    if (field == 1) output += c;
  }
  if (field == 0) return false;  // no output given: stdout
  return !(output.empty() || output == "stdout" || output == "stderr");
}

bool denied(std::string_view word) {
  std::string lower = ascii_lower(word);
  for (std::string_view prefix : kDeniedPrefixes)
    if (lower.starts_with(prefix)) return true;
  for (const DeniedSetting& d : kDeniedSettings)
    if (lower.starts_with(d.prefix) && lower.find(d.setting) != std::string::npos) return true;
  return lower.starts_with("-xlog") && xlog_writes_file(word);
}

bool is_arg_file_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The words of a Java argument file as the java launcher reads them: blanks
// (space, tab, form feed, line ends) part words; a '#' that begins a word
// comments out the rest of its line; quotes group, and inside them a
// backslash takes the next character (\n, \r, \t, \f as control characters)
// or, before a line end, joins the next line without its leading blanks.
// Where launchers of different versions read a file differently (a '#'
// inside a word, a line end inside quotes), the file is refused with the
// word: what it would start cannot be told.
struct ArgFileWords {
  std::vector<std::string> words;
  std::optional<std::string> unclear;
};

ArgFileWords arg_file_words(std::string_view text) {
  ArgFileWords out;
  std::string word;
  bool in_word = false;
  char quote = 0;
  bool joining = false;  // after a backslash at a line end, inside quotes
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (joining && is_arg_file_blank(c)) continue;
      joining = false;
      if (c == '\n' || c == '\r') {
        out.unclear = word;
        return out;
      }
      if (c == '\\') {
        if (i + 1 == text.size()) break;
        char next = text[++i];
        if (next == '\n' || next == '\r') {
          joining = true;
          continue;
        }
        word += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == 'f' ? '\f' : next;
        continue;
      }
      if (c == quote) quote = 0;
      else word += c;
      continue;
    }
    if (is_arg_file_blank(c)) {
      if (in_word) out.words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '#') {
      if (in_word) {
        out.unclear = word + '#';
        return out;
      }
      while (i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') ++i;
    } else {
      in_word = true;
      if (c == '"' || c == '\'') quote = c;
      else word += c;
    }
  }
  if (in_word) out.words.push_back(std::move(word));
  return out;
}

// What no argument file may hand to Java: an agent, a further "@" file, or
// an option check_jvm_args denies.
bool refused_in_arg_file(std::string_view word) {
  std::string lower = ascii_lower(word);
  return lower.starts_with("-agentpath") || lower.starts_with("-agentlib") || lower.starts_with("-javaagent") ||
         lower.starts_with("@") || denied(word);
}

}  // namespace

Result<std::string> check_console_command(std::string_view command) {
  std::string trimmed = trim(command);
  if (has_line_break(trimmed)) return fail("콘솔 명령에는 줄바꿈을 넣을 수 없어요.");
  return trimmed;
}

Result<std::vector<std::string>> check_jvm_args(std::string_view args) {
  auto words = split_shell_words(trim(args));
  if (!words) return fail("JVM 인자의 따옴표가 안 닫혔어요.");
  for (const std::string& word : *words) {
    if (word.size() < 2 || !(word.starts_with("-X") || word.starts_with("-D")))
      return fail("JVM 인자는 -X·-XX:·-D로 시작하는 것만 넣을 수 있어요: ", word);
    if (denied(word)) return fail("보안상 넣을 수 없는 JVM 인자예요: ", word);
    if (has_line_break(word)) return fail("JVM 인자에 줄바꿈은 넣을 수 없어요.");
  }
  return std::move(*words);
}

std::optional<std::string> refused_arg_file_word(std::string_view text) {
  ArgFileWords read = arg_file_words(text);
  for (const std::string& word : read.words)
    if (refused_in_arg_file(word)) return word;
  return read.unclear;
}

Result<> check_java_arg_file(std::string_view name, std::string_view text) {
  if (auto word = refused_arg_file_word(text))
    return fail("인자 파일 " + std::string(name) + "에 보안상 넣을 수 없는 JVM 인자가 있어요: " + *word);
  return {};
}

Result<StartCommand> check_start_command(std::string_view command) {
  auto words = split_shell_words(trim(command));
  if (!words) return fail("시작 명령의 따옴표가 안 닫혔어요.");
  if (words->empty()) return fail("시작 명령이 비어 있어요. 자동으로 돌리려면 '직접 쓰기'를 끄세요.");
  StartCommand start;
  start.program = std::move(words->front());
  start.args.assign(std::make_move_iterator(words->begin() + 1), std::make_move_iterator(words->end()));
  for (const std::string& arg : start.args)
    if (has_line_break(arg)) return fail("시작 명령에 줄바꿈을 넣을 수 없어요.");
  return start;
}

Result<uint32_t> check_java_path(const fs::path& path) {
  std::string stem = path.stem().string();
  if (!is_valid_utf8(stem) || (ascii_lower(stem) != "java" && ascii_lower(stem) != "javaw"))
    return fail("Java 실행 파일은 java여야 해요.");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail("그 자리에 java가 없어요.");
  // The file just checked, never a namesake found on PATH.
  fs::path program = path.has_parent_path() ? path : fs::path(".") / path;
  auto major = probe_java_version(program);
  if (!major) return fail("그 파일은 Java가 아니에요(-version에 답하지 않아요).");
  return *major;
}

}  // namespace ov
