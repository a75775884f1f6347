/*
 * Lists, checks, reads and hashes the shell scripts a server can be started from, and stores the
 * chosen one in the server's record. Listing and choosing both go through check_start_script, so a
 * name that is offered also passes when it is picked. Local files are read and hashed here, while
 * files on an SSH host are listed and hashed by the ssh helpers; panel servers have no start
 * files.
 */
#include "servers/start_scripts.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "servers/instance_store.hpp"
#include "ssh/files.hpp"
#include "ssh/start_checks.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The length is given because the set holds a NUL: built from the bare literal, the view would end
// before it and lose `*` and `?` as well.
constexpr std::string_view kForbidden("&|<>^%\"'$`;\n\r\0*?", 16);

// No start file is this big; a larger one (or a device) is not read whole.
constexpr off_t kMaxStartScript = 4 * 1024 * 1024;

std::string not_found(std::string_view name) {
  return "시작 파일 " + std::string(name) + "을(를) 서버 폴더에서 찾을 수 없어요.";
}

// The file names at the top of a local server folder.
Result<std::vector<std::string>> local_start_script_candidates(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec), end;
  if (ec) return fail("서버 폴더를 열 수 없어요: ", msg::failure_reason(ec.value()));
  std::vector<std::string> names;
  // An error while stepping ends the scan and the names found so far are returned; only a folder
  // that cannot be opened is a failure.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    if (it->is_directory(kind) || kind) continue;
    std::string name = it->path().filename().native();
    if (is_valid_utf8(name)) names.push_back(name);
  }
  return names;
}

}  // namespace

Result<std::string> check_start_script(std::string_view raw, bool ssh) {
  std::string name = trim(raw);
  if (name.empty()) return fail("시작 파일을 골라주세요.");
  // Refusing separators, colons and a leading dot keeps the name inside the server folder:
  // "../run.sh", "bin/run.sh" and ".sh" all fail here, while " run.sh " was trimmed to "run.sh"
  // and goes on.
  if (name.find_first_of("/\\:") != std::string::npos || name.starts_with("."))
    return fail("시작 파일은 서버 폴더 맨 위의 파일 이름 하나여야 해요.");
  if (name.find_first_of(kForbidden) != std::string::npos) return fail("시작 파일 이름에 쓸 수 없는 글자가 있어요.");
  std::string lowered = ascii_lower(name);
  // Linux runs start files with bash on this computer as on an SSH host.
  if (lowered.size() < 3 || !lowered.ends_with(".sh"))
    return fail(ssh ? "SSH 서버는 .sh 파일로 시작할 수 있어요." : "로컬 서버는 .sh 파일로 시작할 수 있어요.");
  return name;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // High half first: byte 0xAF gives 10 and 15, so "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Each failure, from a missing file to one over the limit, gives the same not-found message. A
// file of exactly 4 MiB is still accepted.
Result<std::string> read_start_script(const ServerInstance& server, std::string_view name) {
  fs::path file = fs::path(server.path) / std::string(name);
  // non-blocking: a FIFO of that name must not hang the start
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(not_found(name));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxStartScript) {
    ::close(fd);
    return fail(not_found(name));
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return fail(not_found(name));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // A file can grow after fstat gave its size, so the limit is checked again on the bytes really
    // read.
    if (bytes.size() > static_cast<size_t>(kMaxStartScript)) {
      ::close(fd);
      return fail(not_found(name));
    }
  }
  ::close(fd);
  return bytes;
}

Result<std::vector<std::string>> list_start_scripts(App&, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return std::vector<std::string>{};
  bool ssh = is_ssh_server(*server);
  std::vector<std::string> names;
  if (ssh) {
    auto rows = ssh_list_dir(server->remoteHost, server->path, "");
    if (!rows) return fail(rows.error());
    names = start_script_candidate_names(*rows);
  } else {
    auto local = local_start_script_candidates(server->path);
    if (!local) return fail(local.error());
    names = std::move(*local);
  }
  names = valid_start_scripts(std::move(names), [ssh](std::string_view n) { return bool(check_start_script(n, ssh)); });
  sort_start_scripts_by_name(names);
  return names;
}


Result<> set_start_script(App& app, std::string id, std::string script) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) return fail("패널 서버는 패널이 정한 대로 켜요.");
  // Both stay empty for a blank `script`, which is how a server stops using a start file.
  std::string name, hash;
  if (!trim(script).empty()) {
    auto checked = check_start_script(script, is_ssh_server(*server));
    if (!checked) return fail(checked.error());
    if (is_ssh_server(*server)) {
      auto remote = hash_remote_start_script(*server, *checked);
      if (!remote) return fail(remote.error());
      hash = std::move(*remote);
    } else {
      auto bytes = read_start_script(*server, *checked);
      if (!bytes) return fail(bytes.error());
      hash = sha256_hex(*bytes);
    }
    name = *checked;
  }
  // The hash was made before this change begins, so the server is looked up again by id: it may
  // have left the list meanwhile. Name and hash are stored together, since verify_start_script
  // compares the file of that name with that hash.
  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    ServerInstance* it = find_in(list, id);
    if (!it) return fail(std::string(kInstanceNotFound));
    it->startScript = name;
    it->startScriptHash = hash;
    // A chosen start file replaces the custom command; giving up the start file leaves the command
    // as it is.
    if (!name.empty()) it->customCommand.clear();
    return {};
  });
  if (!saved) return saved;
  append_audit_entry(app, id, "서버", name.empty() ? "시작 파일 안 씀" : "시작 파일로 켜기", name);
  return {};
}

}  // namespace ov
