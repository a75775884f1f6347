#pragma once
// The Java runtimes installed on a host: the listing script and its reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "java/java_runtimes.hpp"

namespace ov {

// The major of a Java whose `-version` says no version that reads.
inline constexpr uint32_t kUnreadJavaMajor = 0;

// A sed that keeps, of `java -version`'s output, the line that says the
// version (a "Picked up JAVA_TOOL_OPTIONS" line may come first), else the
// first line; GNU's and BusyBox's alike.
inline constexpr std::string_view kVersionLineFilter = R"(sed -n -e '/ version "/{p;q;}' -e '1h' -e '${x;p;}')";

// Prints one line "J<TAB>path<TAB>origin<TAB>version line of -version" per
// runtime: the login shell's java, update-alternatives, the usual folders,
// then `chosen` (a server's own Java path; none for "" or "java"), each
// unless listed already by its resolved path.
std::string java_listing_script(std::string_view chosen = {});

// Never fails: lines it cannot read are left out, but for the login shell's
// Java and the chosen one, whose version unread is kUnreadJavaMajor.
std::vector<JavaRuntime> parse_remote_javas(std::string_view output);

}  // namespace ov
