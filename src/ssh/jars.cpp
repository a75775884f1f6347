#include "ssh/jars.hpp"

#include "base/text.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/path.hpp"
#include "ssh/shell_text.hpp"

namespace ov {
namespace {

// Decimal digits after one optional "+"; none on overflow.
std::optional<uint64_t> jar_size_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string remote_jar_script(std::string_view server_folder, std::string_view relative) {
  // a folder that leads out of the server folder lists nothing; only
  // regular files are hashed, and each name goes after "--"
  return host_root_script(server_folder) + host_path_script("d", relative, LastPart::Followed) +
         "\ncd -- \"$d\" 2>/dev/null || exit 0\n"
         "for f in *.jar *.jar.disabled; do\n"
         "[ -f \"$f\" ] || continue\n"
         "printf '%s\\t%s\\t%s\\n' \"$(sha512sum -- \"$f\" | cut -d' ' -f1)\" \"$(stat -c %s -- \"$f\")\" \"$f\"\n"
         "done";
}

std::vector<RemoteJarRow> parse_remote_jar_rows(std::string_view output) {
  std::vector<RemoteJarRow> rows;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    size_t first = line.find('\t');
    if (first == std::string_view::npos) continue;
    size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    auto size = jar_size_of(trim(line.substr(first + 1, second - first - 1)));
    std::string name = trim(line.substr(second + 1));
    if (!size || name.empty()) continue;
    rows.push_back({std::move(name), trim(line.substr(0, first)), *size});
  }
  return rows;
}

Result<std::vector<RemoteJarRow>> ssh_exec_in_dir(std::string_view host_id, std::string_view server_folder,
                                                  std::string_view relative) {
  auto folder = remote_relative_path(relative);
  if (!folder) return fail(folder.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, remote_jar_script(server_folder, *folder));
  if (!out) return fail(out.error());
  return parse_remote_jar_rows(out->out);
}

}  // namespace ov
