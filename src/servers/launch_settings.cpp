/*
 * Checks and stores how a server's Java is started, and keeps the argument file of "script"
 * servers in step with the stored record. update_launch_settings drives this: for an SSH server
 * the host's file is written first, without the list lock; then the record is changed under that
 * lock, a local argument file is rewritten, and the list is saved last. Local and remote files
 * both get their text from user_jvm_args_text, which needs the old jvmArgs to take them out.
 * open_server_folder stands apart and only resolves and opens a directory.
 */
#include "servers/launch_settings.hpp"

#include <algorithm>
#include <set>
#include <sstream>

#include "backups/saved_copy.hpp"
#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/input_checks.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "java/java_runtimes.hpp"
#include "platform/opener.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/operation_lock.hpp"
#include "ssh/files.hpp"
#include "ssh/launch_line.hpp"
#include "ssh/start_checks.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Splits at whitespace only; quotes have no meaning here, so -Dx="a b" gives two words.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::stringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A line Java reads as arguments: neither blank nor a comment.
bool is_argument_line(std::string_view line) {
  std::string text = trim(line);
  return !text.empty() && !text.starts_with("#");
}

// The relative folder cleaned: no absolute part, no "..", no NUL or colon,
// no part ending in a blank or a dot, no encoded separators.
std::optional<fs::path> clean_relative(std::string_view raw) {
  std::string text = trim(raw);
  // Slashes at either end are dropped, not refused: "/world/region/" becomes world/region, while
  // text of slashes alone gives nothing.
  size_t first = text.find_first_not_of("/\\");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  // Lowered only for this search, so %2E is caught like %2e while the returned path keeps its
  // case.
  std::string lowered = text;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view encoded : {"%2e", "%2f", "%5c"})
    if (lowered.find(encoded) != std::string::npos) return std::nullopt;
  fs::path out;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('\0') != std::string::npos || part.find(':') != std::string::npos ||
        part.find('\\') != std::string::npos || part.back() == ' ' || part.back() == '.')
      return std::nullopt;
    out /= part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Both paths are made canonical before they are compared, so a link inside the folder that leads
// outside is refused, and a server folder that is itself reached through a link still matches.
// canonical needs an existing path, so a missing target gives nothing too.
std::optional<fs::path> resolve_inside_folder(const fs::path& base, std::string_view relative) {
  auto cleaned = clean_relative(relative);
  if (!cleaned) return std::nullopt;
  std::error_code ec;
  fs::path root = fs::canonical(base, ec);
  if (ec) return std::nullopt;
  fs::path target = fs::canonical(root / *cleaned, ec);
  if (ec || !is_within(target, root)) return std::nullopt;
  return target;
}

// The memory as it is stored: maximum 512 … 65536, minimum 0 = the maximum.
std::pair<uint32_t, uint32_t> stored_memory(const LaunchSettingsInput& input) {
  // The maximum is settled first because it bounds the minimum; being at least 512, it keeps the
  // limits of the second clamp in order, which std::clamp requires. A maximum of 300 with a
  // minimum of 100 is stored as 512 and 256; 4096 with 8000 as 4096 and 4096.
  uint32_t max_mib = std::clamp<uint32_t>(input.maxMemoryMib, 512, 65536);
  uint32_t min_mib = input.minMemoryMib == 0 ? max_mib : std::clamp<uint32_t>(input.minMemoryMib, 256, max_mib);
  return {max_mib, min_mib};
}

// A Java named from a browser or an agent for a host: one the host's own
// listing finds, never one inside a server folder of that host.
Result<> java_offered_by_host(const ServerInstance& server, const std::string& java) {
  const auto refused = fail("웹에서는 SSH 서버에서 찾은 Java만 고를 수 있어요.");
  auto list = load_instances();
  if (!list) return fail(list.error());
  // Normalised as text only, since the path belongs to the host and cannot be resolved on this
  // computer. The folders of all listed servers on that host are ruled out, not just the one being
  // changed.
  fs::path wanted = fs::path(java).lexically_normal();
  for (const ServerInstance& s : *list)
    if (s.remoteHost == server.remoteHost && is_within(wanted, fs::path(s.path).lexically_normal())) return refused;
  auto runtimes = remote_java_runtimes(server.remoteHost);
  if (!runtimes) return fail(runtimes.error());
  // The listing must hold the very text given; the normalised form serves only the folder test
  // above.
  for (const JavaRuntime& runtime : *runtimes)
    if (runtime.path == java) return {};
  return refused;
}

// The SSH part of a launch settings change: the Java path for the host and,
// for an argument-file server, its user_jvm_args.txt rewritten there.
Result<> prepare_remote_launch_settings(Road road, const ServerInstance& server, const LaunchSettingsInput& input) {
  if (auto checked = check_jvm_args(input.jvmArgs); !checked) return fail(checked.error());
  std::string java = trim(input.javaPath);
  if (!java.empty() && java != "java") {
    if (auto checked = check_remote_java_path(java); !checked) return fail(checked.error());
    // The Java already stored is let through, so changing only the memory does not depend on the
    // host's listing.
    if (road == Road::Executor && java != server.javaPath)
      if (auto offered = java_offered_by_host(server, java); !offered) return fail(offered.error());
  }
  if (server.launchMode != "script") return {};
  auto [max_mib, min_mib] = stored_memory(input);
  constexpr std::string_view kFile = "user_jvm_args.txt";
  auto current = ssh_read_file(server.remoteHost, server.path, kFile, kSshTextReadCap);
  // an unreadable file starts afresh, but one too large to read is not replaced
  if (!current && current.error().too_large) return fail("실행 메모리를 저장할 수 없어요: ", current.error().text);
  // server.jvmArgs is still the older, stored value here, and its words are what has to leave the
  // file.
  auto text = user_jvm_args_text(current ? *current : std::string(), max_mib, min_mib, trim(input.jvmArgs),
                                 server.jvmArgs);
  if (!text) return fail(text.error());
  if (auto written = ssh_write_file(server.remoteHost, server.path, kFile, *text); !written)
    return fail("실행 메모리를 저장할 수 없어요: ", written.error());
  return {};
}

}  // namespace

Result<> java_offered_by_app(const std::string& path, const std::vector<ServerInstance>& list) {
  const auto refused = fail("웹에서는 이 컴퓨터에서 찾은 Java만 고를 수 있어요.");
  std::error_code ec;
  // Links are resolved first, so a link placed elsewhere is judged by the file it leads to.
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return refused;
  std::vector<fs::path> walls;
  for (const ServerInstance& s : list)
    if (is_local_server(s)) walls.push_back(fs::weakly_canonical(s.path, ec));
  if (auto dir = app_data_dir()) walls.push_back(fs::weakly_canonical(*dir / "uploads", ec));
  // Tested before the runtimes, so a Java that the application found inside a server folder is
  // refused as well.
  for (const fs::path& wall : walls)
    if (!wall.empty() && is_within(real, wall)) return refused;
  for (const JavaRuntime& runtime : find_java_runtimes()) {
    if (runtime.path == "java") continue;
    // The same text or the same file after resolving links will do, so a link to a found Java is
    // accepted.
    if (runtime.path == path || fs::weakly_canonical(runtime.path, ec) == real) return {};
  }
  return refused;
}

// With a maximum of 4096, a minimum of 0 gives 4096, 100 gives 256 and 5000 gives 4096.
uint32_t effective_min_memory(uint32_t min_mib, uint32_t max_mib) {
  if (min_mib == 0) return max_mib;
  if (min_mib < 256) return 256;
  return std::min(min_mib, max_mib);
}

Result<std::vector<std::string>> read_user_jvm_args(const fs::path& file) {
  std::vector<std::string> args;
  // A file that cannot be read counts as empty, so the result is then an empty list, not an error.
  for (const std::string& line : split_lines(read_arg_file(file.parent_path(), file.filename()).value_or(""))) {
    if (!is_argument_line(line)) continue;
    auto checked = check_jvm_args(line);
    if (!checked) return fail(checked.error());
    args.insert(args.end(), checked->begin(), checked->end());
  }
  return args;
}

// With a maximum of 4096, a minimum of 1024, previous "-Dold=1" and new "-Dnew=1", the lines "#
// note", "-Xmx2G", "-Dold=1" become "# note", "-Xms1024M", "-Xmx4096M", "-Dnew=1".
Result<std::string> user_jvm_args_text(std::string_view current, uint32_t max_mib, uint32_t min_mib,
                                       std::string_view new_args, std::string_view previous_args) {
  std::vector<std::string> previous = words_of(previous_args);
  std::set<std::string> previous_set(previous.begin(), previous.end());
  std::vector<std::string> lines;
  for (std::string& line : split_lines(current)) {
    std::string text = trim(line);
    // Previous arguments are matched against whole lines, which fits the one argument per line
    // appended below; a handwritten line holding two of them equals no single word and stays.
    if (text.starts_with("-Xms") || text.starts_with("-Xmx") || previous_set.contains(text)) continue;
    lines.push_back(std::move(line));
  }
  lines.push_back("-Xms" + std::to_string(effective_min_memory(min_mib, max_mib)) + "M");
  lines.push_back("-Xmx" + std::to_string(max_mib) + "M");
  auto checked = check_jvm_args(new_args);
  if (!checked) return fail(checked.error());
  // An argument that already has a line of its own, kept from the file or repeated in the input,
  // is not added twice.
  for (const std::string& arg : *checked)
    if (std::find(lines.begin(), lines.end(), arg) == lines.end()) lines.push_back(arg);
  // what the file hands to Java passes the same check as jvmArgs
  for (const std::string& line : lines)
    if (is_argument_line(line))
      if (auto ok = check_jvm_args(line); !ok) return fail(ok.error());

  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // and read as Java reads it (a form feed parts words there, not here)
  if (auto ok = check_java_arg_file("user_jvm_args.txt", text); !ok) return fail(ok.error());
  return text;
}

Result<std::string> read_arg_file(const fs::path& folder, const fs::path& relative) {
  return read_file_beneath(folder, relative, kArgFileCap);
}

Result<> write_user_jvm_args(const fs::path& file, uint32_t max_mib, uint32_t min_mib, std::string_view new_args,
                             std::string_view previous_args) {
  auto text = user_jvm_args_text(read_arg_file(file.parent_path(), file.filename()).value_or(""), max_mib, min_mib, new_args,
                                 previous_args);
  if (!text) return fail(text.error());
  // replaced, never written through: a link or a FIFO of that name is not followed
  if (auto written = write_file_atomically(file, *text); !written)
    return fail("실행 메모리를 저장할 수 없어요: ", written.error());
  return {};
}

Result<InstanceView> update_launch_settings(App& app, Road road, LaunchSettingsInput input) {
  auto operation = OperationLock::take(input.id);
  if (!operation) return fail(operation.error());
  // an SSH server's checks and file ask its host, never under the list lock
  // (the operation lock keeps this server's settings from changing meanwhile)
  if (auto known = find_instance(input.id); known && is_ssh_server(*known))
    if (auto prepared = prepare_remote_launch_settings(road, *known, input); !prepared) return fail(prepared.error());
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  // Points into *list, so the changes made through it are what save_instances writes.
  ServerInstance* found = find_in(*list, input.id);
  if (found && is_panel_server(*found))
    return fail("패널 서버의 메모리·Java는 패널에서 정해요. 개요의 시작 변수에서 고쳐주세요.");
  if (!found) return fail(std::string(kInstanceNotFound));
  ServerInstance& server = *found;
  // Copied before jvmArgs is overwritten; otherwise the rewrite would look for the new arguments
  // and leave the old ones in the file.
  std::string previous_args = server.jvmArgs;

  auto [max_mib, min_mib] = stored_memory(input);
  if (auto checked = check_jvm_args(input.jvmArgs); !checked) return fail(checked.error());
  std::string jvm_args = trim(input.jvmArgs);

  std::string java = trim(input.javaPath);
  if (java.empty()) java = "java";
  // Whether the road may name this Java was settled in prepare_remote_launch_settings, before the
  // list lock; only the path check is repeated here.
  if (java != "java" && is_ssh_server(server)) {
    if (auto checked = check_remote_java_path(java); !checked) return fail(checked.error());
  } else if (java != "java") {
    if (road == Road::Executor && java != server.javaPath)
      if (auto offered = java_offered_by_app(java, *list); !offered) return fail(offered.error());
    if (auto checked = check_java_path(java); !checked) return fail(checked.error());
  }

  server.maxMemoryMib = max_mib;
  server.minMemoryMib = min_mib;
  server.jvmArgs = jvm_args;
  server.javaPath = java;
  // The file goes before the list: if it cannot be written, the stored settings stay as they were.
  // An SSH server's file has already been written on its host by now.
  if (server.launchMode == "script" && !is_ssh_server(server)) {
    // The copy has to be taken before the rewrite below replaces the file.
    if (is_local_server(server))
      if (auto kept = keep_copy_if_asked(server.id, server.path, "user_jvm_args.txt"); !kept)
        return fail(kept.error());
    if (auto written = write_user_jvm_args(fs::path(server.path) / "user_jvm_args.txt", max_mib, min_mib,
                                           jvm_args, previous_args);
        !written)
      return fail(written.error());
  }
  if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  // Only the number of JVM arguments is recorded, not their text.
  append_audit_entry(app, server.id, "설정", "실행 설정 저장",
                     "메모리 " + std::to_string(min_mib) + "~" + std::to_string(max_mib) + "MB, JVM 인자 " +
                         std::to_string(words_of(jvm_args).size()) + "개");
  return instance_view(app, server);
}

Result<> open_server_folder(std::string id, std::optional<std::string> inside_arg) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (auto here = require_local(*at, "탐색기로 폴더 열기"); !here) return here;
  if (!at->server) return fail(std::string(kInstanceNotFound));
  const auto& server = at->server;
  fs::path target = server->path;
  // Missing or blank text opens the server folder itself.
  if (inside_arg && !trim(*inside_arg).empty()) {
    auto resolved = resolve_inside_folder(server->path, *inside_arg);
    if (!resolved) return fail("그 폴더를 찾을 수 없어요.");
    target = *resolved;
  }
  std::error_code ec;
  // resolve_inside_folder also accepts a path to a file, so this test is what limits opening to
  // directories.
  if (!fs::is_directory(target, ec)) return fail("서버 폴더를 찾을 수 없어요.");
  if (auto opened = platform::open_path(target); !opened) return fail("탐색기를 열 수 없어요: ", opened.error());
  return {};
}

}  // namespace ov
