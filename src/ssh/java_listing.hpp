#pragma once
// The Java runtimes installed on a host: the listing script and its reader.
#include <string>
#include <string_view>
#include <vector>

#include "java/java_runtimes.hpp"

namespace ov {

// Prints one line "J<TAB>path<TAB>origin<TAB>first line of -version" per
// runtime: the login shell's java, update-alternatives, then the usual
// folders; duplicates by resolved path already dropped.
std::string java_listing_script();

// Never fails: lines it cannot read (no quoted version among them) are left out.
std::vector<JavaRuntime> parse_remote_javas(std::string_view output);

}  // namespace ov
