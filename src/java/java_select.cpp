/*
 * Picks the Java program for a server by trying sources in a fixed order and stopping at the first
 * that fits. Local choices come before the download, so the network is used only when nothing
 * installed will do.
 */
#include "java/java_select.hpp"

#include <filesystem>

#include "base/text.hpp"
#include "core/input_checks.hpp"
#include "core/java_probe.hpp"
#include "java/java_download.hpp"
#include "java/java_runtimes.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<SelectedJava> select_server_java_found(EventHub& events, std::string_view java_path, std::string_view core,
                                              std::string_view version, const JavaSearchPlaces& places) {
  std::error_code ec;
  // "java", an empty text and a path that is no longer a regular file all mean automatic choice
  // and fall through to the search below.
  if (java_path != "java" && !java_path.empty() && fs::is_regular_file(fs::path(java_path), ec)) {
    auto checked = check_java_path(fs::path(java_path));
    // A chosen file that fails its check is an error; no other Java quietly takes its place.
    if (!checked) return fail(checked.error());
    // a bare name was asked as ./name, which is not what running it finds
    std::optional<uint32_t> major;
    if (fs::path(java_path).has_parent_path()) major = *checked;
    return SelectedJava{std::string(java_path), major};
  }
  uint32_t needed = required_java_major(core, version);
  // A newer major is accepted: with 17 needed, a 21 on PATH is taken.
  if (places.path_java)
    if (auto major = probe_java_version("java"); major && *major >= needed) return SelectedJava{"java", major};
  auto dir = runtime_dir_for_major(needed);
  if (!dir) return fail(dir.error());
  // Found by its folder and not probed, so the major is left open.
  if (auto program = find_java_exe(*dir)) return SelectedJava{path_text(*program), std::nullopt};
  // The list is sorted newest first, so this takes the newest runtime that fits, not the closest:
  // with 17 needed and 25, 21 and 17 found, it is the 25.
  for (const JavaRuntime& runtime : find_java_runtimes(places))
    if (runtime.major >= needed) return SelectedJava{runtime.path, runtime.major};
  auto downloaded = download_java_runtime(events, needed);
  if (!downloaded) return fail(downloaded.error());
  return SelectedJava{downloaded->path, std::nullopt};
}

Result<std::string> select_server_java(EventHub& events, std::string_view java_path, std::string_view core,
                                       std::string_view version) {
  auto selected = select_server_java_found(events, java_path, core, version);
  if (!selected) return fail(selected.error());
  return std::move(selected->program);
}

}  // namespace ov
