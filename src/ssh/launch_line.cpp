#include "ssh/launch_line.hpp"

#include "base/text.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kJavaNotAbsolute = "SSH 서버의 Java는 /로 시작하는 전체 경로여야 해요.";
constexpr std::string_view kJavaBadCharacter = "Java 경로에 쓸 수 없는 글자가 있어요.";
constexpr std::string_view kJavaNotNamedJava = "Java 실행 파일은 이름이 java여야 해요(…/bin/java).";

// jvmArgs split at runs of Unicode white space.
std::vector<std::string> launch_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(i, length));
    }
    i += length;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

Result<> check_remote_java_path(std::string_view path) {
  std::string value = trim(path);
  if (value.empty() || value.front() != '/') return fail(std::string(kJavaNotAbsolute));
  for (size_t i = 0; i < value.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(value, i, length);
    if (c < 32 || (c >= 127 && c <= 159)) return fail(std::string(kJavaBadCharacter));
    i += length;
  }
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('/', start);
    if (end == std::string::npos) end = value.size();
    if (std::string_view(value).substr(start, end - start) == "..") return fail(std::string(kJavaBadCharacter));
    start = end + 1;
  }
  if (value.substr(value.rfind('/') + 1) != "java") return fail(std::string(kJavaNotNamedJava));
  return {};
}

Result<std::string> remote_java_command(std::string_view java_path) {
  std::string value = trim(java_path);
  if (value.empty() || value == "java") return std::string("java");
  if (auto checked = check_remote_java_path(value); !checked) return fail(checked.error());
  return shell_quote(value);
}

Result<std::string> remote_launch_command(std::string_view command, std::string_view java_path,
                                          const LaunchPlan& plan, uint32_t min_mib, uint32_t max_mib,
                                          std::string_view jvm_args) {
  std::string given = trim(command);
  if (!given.empty()) return given;
  std::string jar = trim(plan.jar);
  if (jar.empty() && plan.argsFile.empty()) return fail(std::string(kNothingToLaunch));
  auto java = remote_java_command(java_path);
  if (!java) return java;
  std::string line = *java;
  line += " -Dstdout.encoding=UTF-8 -Dstderr.encoding=UTF-8 -Duser.language=en -Duser.country=US";
  if (!plan.argsFile.empty() && plan.userJvmArgs) line += " @user_jvm_args.txt";
  line += " -Xms" + std::to_string(min_mib) + "M -Xmx" + std::to_string(max_mib) + "M";
  for (const std::string& word : launch_words(jvm_args)) line += " " + shell_quote(word);
  if (!plan.argsFile.empty()) line += " " + shell_quote("@" + plan.argsFile);
  else line += " -jar " + shell_quote(jar);
  line += " nogui";
  return line;
}

}  // namespace ov
