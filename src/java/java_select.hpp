#pragma once
// The Java program a local server (or a Forge installer) starts with: its
// chosen program, else the first suitable of "java" on PATH, the app's own
// runtime of the needed major, the runtimes found on this computer, and
// finally a download of that major.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "java/java_runtimes.hpp"

namespace ov {

class EventHub;

// The path or bare program name to run, or why there is none. Blocking: it
// starts Java programs to ask their versions and may download a runtime,
// with its "java-download" events.
Result<std::string> select_server_java(EventHub& events, std::string_view java_path, std::string_view core,
                                       std::string_view version);

struct SelectedJava {
  std::string program;
  std::optional<uint32_t> major;  // when the choice already knows this very program's major
};
// The same choice, with the major it learned so a caller need not ask again.
// `places` are where installed runtimes are looked for ("java" on PATH among
// them); the app's own runtimes are always asked.
Result<SelectedJava> select_server_java_found(EventHub& events, std::string_view java_path, std::string_view core,
                                              std::string_view version,
                                              const JavaSearchPlaces& places = default_java_search_places());

}  // namespace ov
