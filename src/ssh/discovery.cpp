#include "ssh/discovery.hpp"

#include <chrono>
#include <set>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "servers/core_detect.hpp"
#include "servers/create.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/folder_probe.hpp"
#include "ssh/host_commands.hpp"
#include "ssh/host_look.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sessions.hpp"
#include "ssh/sftp.hpp"

namespace ov {
namespace {

std::string scan_script(std::string_view root) {
  // "--" before every name: a folder may be called "-x"
  return "cd -- " + shell_quote(root) + " 2>/dev/null || { echo NOROOT; exit 0; }\nfor d in */; do\nd=${d%/}\n"
         "[ -d \"$d\" ] || continue\necho \"@@folder $d\"\n(cd -- \"$d\" || exit 0\n" +
         std::string(folder_probe_body()) + "\n)\ndone\n";
}

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool is_folder_mode(uint32_t permissions) { return (permissions & 0170000) == 0040000; }

// One form of a folder for the "already registered" check: repeated "/"
// are one, and no "/" at the end.
std::string comparable_folder(std::string_view folder) {
  std::string out;
  for (char c : folder)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  return without_trailing_slashes(out);
}

}  // namespace

Result<Detected> probe_remote_folder(std::string_view host_id, std::string_view folder) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  auto out = ssh_run(**conn, folder_probe_script(folder));
  if (!out && out.error() == kHostRunsNothing) return fail(std::string(folder) + " 폴더를 살펴볼 수 없어요: " + out.error());
  if (!out) return fail(out.error());
  if (out->out.find("MISSING") != std::string::npos) return fail(std::string(folder) + " 폴더를 열 수 없어요.");
  // the probe's last section heads its last line: without it the host never ran the probe
  if (out->out.find("@log") == std::string::npos)
    return fail(std::string(folder) + " 폴더를 살펴볼 수 없어요: " + std::string(kHostRunsNothing));
  return read_folder_probe(out->out, folder);
}

Result<std::vector<FoundFolder>> parse_folder_scan(std::string_view output, std::string_view root) {
  constexpr std::string_view kMarker = "@@folder ";
  std::vector<FoundFolder> found;
  size_t at = output.find(kMarker);
  while (at != std::string_view::npos) {
    size_t next = output.find(kMarker, at + kMarker.size());
    std::string_view block = output.substr(at + kMarker.size(), next == std::string_view::npos ? std::string_view::npos : next - at - kMarker.size());
    at = next;
    size_t eol = block.find('\n');
    std::string name = trim(block.substr(0, eol));
    if (name.empty()) continue;
    std::string_view body = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 1);
    std::string section;
    std::set<std::string> with_lines;
    for (const std::string& raw : split_lines(body)) {
      std::string line = trim(raw);
      if (line.empty()) continue;
      if (line.front() == '@') section = line;
      else with_lines.insert(section);
    }
    auto probed = read_folder_probe(body, std::string(root) + "/" + name);
    if (!probed) return fail(probed.error());
    Detected& detected = *probed;
    bool listed = with_lines.contains("@pumpkin") || with_lines.contains("@neoforge") || with_lines.contains("@forge") ||
                  (with_lines.contains("@marker") && (detected.core != kUnknownCore || !detected.jar.empty()));
    if (listed) found.push_back({name, std::string(root) + "/" + name, std::move(detected)});
  }
  return found;
}

Result<std::vector<FoundFolder>> scan_remote_servers(App&, std::string host_id) {
  auto host = get_ssh_host(host_id);
  if (!host) return fail(host.error());
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  std::string root;
  if (std::string stored = trim(host->root); !stored.empty()) {
    root = without_trailing_slashes(stored);
  } else {
    auto made = make_remote_root_folder(host_id);
    if (!made) return fail(made.error());
    root = *made;
  }
  if (root.empty()) return fail("서버 폴더 위치를 정해주세요.");
  auto out = ssh_run(**conn, scan_script(root));
  if (!out) return fail(out.error());
  if (out->out.find("NOROOT") != std::string::npos)
    return fail(root + " 폴더를 열 수 없어요. 서버 폴더 위치를 확인해주세요.");
  return parse_folder_scan(out->out, root);
}

Result<std::vector<RemoteEntry>> browse_remote_dir(App&, std::string host_id, std::string path) {
  auto conn = ssh_connect(host_id);
  if (!conn) return fail(conn.error());
  std::string folder = trim(path);
  if (folder.empty()) {
    auto home = ssh_run(**conn, "printf %s \"$HOME\"");
    if (!home) return fail(home.error());
    folder = home->out;
  }
  folder = without_trailing_slashes(folder);
  if (folder.empty()) folder = "/";
  auto sftp = ssh_session(**conn);
  if (!sftp) return fail(sftp.error());
  auto listed = (*sftp)->list_dir(folder);
  if (!listed)
    return ssh_sftp_failed<std::vector<RemoteEntry>>(**conn, fail(folder + "을(를) 열 수 없어요: " + listed.error()));
  std::vector<RemoteEntry> rows;
  for (const SftpEntry& entry : *listed) {
    if (entry.name.starts_with('.') || !is_folder_mode(entry.attributes.permissions)) continue;
    // below the root one "/", so the path matches what an import records
    std::string full = (folder == "/" ? "" : folder) + "/" + entry.name;
    bool server = (*sftp)->stat(full + "/server.properties").has_value() || (*sftp)->stat(full + "/pumpkin.toml").has_value();
    rows.push_back({entry.name, full, true, server});
  }
  sort_remote_entries_by_name(rows);
  return rows;
}

Result<InstanceView> register_remote_folder(App& app, std::string_view host_id, const std::string& folder,
                                            const std::string& name, const Detected& detected) {
  ServerInstance server;
  {
    auto held = lock_instances();
    auto list = load_instances();
    if (!list) return fail(list.error());
    std::string wanted = comparable_folder(folder);
    for (const ServerInstance& s : *list)
      if (s.remoteHost == host_id && comparable_folder(s.path) == wanted) return fail("이 폴더는 이미 등록되어 있어요.");
    server.id = new_instance_id();
    server.name = name;
    server.path = folder;
    server.core = detected.core;
    server.version = detected.version.empty() ? std::string(kUnknownVersion) : detected.version;
    server.launchMode = "jar";
    if (!detected.jar.empty()) server.serverJar = detected.jar;
    server.javaPath = "java";
    server.maxMemoryMib = 4096;
    server.minMemoryMib = 4096;
    server.port = detected.port;
    server.remoteHost = std::string(host_id);
    server.createdAt = static_cast<uint64_t>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
    if (auto settled = settle_linked(server); !settled) return fail(settled.error());
    list->push_back(server);
    if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  }
  list_ssh_server_sessions(app, server);
  return instance_view(app, server);
}

Result<InstanceView> import_remote_instance(App& app, std::string host_id, std::string folder_text) {
  auto host = get_ssh_host(host_id);
  if (!host) return fail(host.error());
  std::string folder = without_trailing_slashes(trim(folder_text));
  if (folder.empty()) return fail("서버 폴더를 골라주세요.");
  auto probed = probe_remote_folder(host_id, folder);
  if (!probed) return fail(probed.error());
  return register_remote_folder(app, host_id, folder, std::string(split_last_slash(folder).second), *probed);
}

}  // namespace ov
