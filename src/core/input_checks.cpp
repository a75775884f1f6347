#include "core/input_checks.hpp"

#include <array>
#include <system_error>

#include "core/java_probe.hpp"
#include "core/shell_words.hpp"
#include "core/text.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

bool has_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos;
}

// Options that run another program, load native code or classes from a
// place the user names, or read or write a file the user names.
constexpr std::array<std::string_view, 24> kDeniedPrefixes = {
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
};

bool denied(std::string_view word) {
  std::string lower = ascii_lower(word);
  for (std::string_view prefix : kDeniedPrefixes)
    if (lower.starts_with(prefix)) return true;
  return lower.starts_with("-xlog") && lower.find("file=") != std::string::npos;
}

// The words of a Java argument file as the launcher reads them: blanks part
// words, quotes group them, and '#' at the start of a word comments out the
// rest of its line.
std::vector<std::string> arg_file_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && i + 1 < text.size()) word += text[++i];
      else word += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '#' && !in_word) {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else {
      in_word = true;
      if (c == '"' || c == '\'') quote = c;
      else word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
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

Result<> check_java_arg_file(std::string_view text) {
  for (const std::string& word : arg_file_words(text))
    if (denied(word)) return fail("보안상 넣을 수 없는 JVM 인자예요: ", word);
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
