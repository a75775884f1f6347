#pragma once
// The add-on jars of a folder of a server on an SSH host, hashed on the host
// so that only one short line per jar crosses the connection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov {

struct RemoteJarRow {
  std::string name;
  std::string sha512;  // lower-case hexadecimal; empty when the host has no sha512sum
  uint64_t size = 0;

  bool operator==(const RemoteJarRow&) const = default;
};

// For each regular *.jar then each *.jar.disabled directly in `relative`
// (as remote_relative_path gives it) of the server folder, one line
// "<sha512><TAB><size><TAB><name>"; nothing for a folder that cannot be
// entered or that lies outside the server folder once links are resolved.
std::string remote_jar_script(std::string_view server_folder, std::string_view relative);

// Never fails: a line without three fields, a size that is not a decimal
// number or an empty name gives no row.
std::vector<RemoteJarRow> parse_remote_jar_rows(std::string_view output);

// The jars of `relative` ("mods", "plugins") in the server folder on the
// host, in the order the host listed them. A missing folder is an empty list.
Result<std::vector<RemoteJarRow>> ssh_exec_in_dir(std::string_view host_id, std::string_view server_folder,
                                                  std::string_view relative);

}  // namespace ov
