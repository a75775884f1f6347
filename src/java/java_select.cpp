#include "java/java_select.hpp"

#include <filesystem>

#include "core/input_checks.hpp"
#include "core/java_probe.hpp"
#include "core/paths.hpp"
#include "java/java_runtimes.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<SelectedJava> select_server_java_found(std::string_view java_path, std::string_view core,
                                              std::string_view version) {
  std::error_code ec;
  if (java_path != "java" && !java_path.empty() && fs::is_regular_file(fs::path(java_path), ec)) {
    auto checked = check_java_path(fs::path(java_path));
    if (!checked) return fail(checked.error());
    // a bare name was asked as ./name, which is not what running it finds
    std::optional<uint32_t> major;
    if (fs::path(java_path).has_parent_path()) major = *checked;
    return SelectedJava{std::string(java_path), major};
  }
  uint32_t needed = required_java_major(core, version);
  if (auto major = probe_java_version("java"); major && *major >= needed) return SelectedJava{"java", major};
  if (auto dir = app_data_dir()) {
    std::vector<fs::path> found;
    collect_java_exes(*dir / "runtimes" / ("temurin-" + std::to_string(needed)), 2, found);
    if (!found.empty()) return SelectedJava{found.front().string(), std::nullopt};
  }
  for (const JavaRuntime& runtime : find_java_runtimes())
    if (runtime.major >= needed) return SelectedJava{runtime.path, runtime.major};
  // Downloading the runtime arrives with the Java download; until then the
  // start names what is missing.
  return fail("Java " + std::to_string(needed) + " 이상이 이 컴퓨터에 없어요. 설정의 Java 칸에서 Java를 설치해주세요.");
}

Result<std::string> select_server_java(std::string_view java_path, std::string_view core, std::string_view version) {
  auto selected = select_server_java_found(java_path, core, version);
  if (!selected) return fail(selected.error());
  return std::move(selected->program);
}

}  // namespace ov
